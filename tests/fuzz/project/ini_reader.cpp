// The settings file reader: any file content, read by section and key, then one write on top of it
// (the read-modify-replace parses the whole file again).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/vantrel-fuzz-ini-" + std::to_string(getpid()) + ".ini";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  TIniFile ini(path, [](int64_t) {});
  for (const std::string& key : ini.ReadSection("Settings")) ini.ReadString("Settings", key, "");
  ini.ReadInteger("Settings", "V2IP", 330);
  ini.ReadBool("Settings", "SwapXY", false);
  ini.ReadString("Monitor", "Left", "");
  try {
    ini.WriteString("Settings", "Skin", "Carbon");
  } catch (const Exception&) {}
  return 0;
}
