#pragma once
// Shared fixtures of the packet tests: byte builders and the optional folder of real packets.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/cds/CustomCommandsPacket.h"

namespace vantrel::test {

// "96 19 E0 BD" -> bytes.
inline std::string Hex(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) out.push_back(char(std::stoi(tok, nullptr, 16)));
  return out;
}
// A length-prefixed (u8) name.
inline std::string Name(const std::string& s) { return std::string(1, char(s.size())) + s; }

// Two commands, the store's worked example.
inline TCustomCommandList WorkedExample() {
  TCustomCommandList l;
  l.Rows = {{1, "Start", "M3", false, "", 1, true}, {2, "Go To Z", "G0 Z", true, "10", 2, false}};
  l.NextID = 3;
  return l;
}

// Real packets written by the platform, read where this machine has them.
inline std::filesystem::path SamplesFolder() {
  const char* env = std::getenv("VANTREL_CDS_SAMPLES");
  return env ? env : "/work/shared/cds-samples";
}
inline bool ReadSample(const std::string& name, std::string& out) {
  std::ifstream in(SamplesFolder() / name, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace vantrel::test
