#pragma once
// The Devices window's list as the Wine tests read it through the driver: one row per device with
// its columns (name, last address, approved on, last seen, jog key).
#include <sstream>
#include <string>
#include <vector>

#include "WineHarness.h"
#include "server/ServerIds.h"

namespace vantrel::wine {

inline std::vector<std::string> SplitText(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, sep)) {
    if (!part.empty() && part.back() == '\r') part.pop_back();
    out.push_back(part);
  }
  return out;
}

inline std::vector<std::vector<std::string>> DeviceRows() {
  std::vector<std::vector<std::string>> rows;
  for (const auto& line : SplitText(
           TWineSession::Get().Driver({"listview", "TfrmDevices", "Devices", std::to_string(idDevicesList)}).Out, '\n'))
    if (!line.empty()) rows.push_back(SplitText(line, '\t'));
  return rows;
}

// The rows as one text, for failure messages.
inline std::string DeviceRowsText() {
  std::string s;
  for (const auto& r : DeviceRows()) {
    for (const auto& c : r) s += c + " | ";
    s += "\n";
  }
  return s;
}

}  // namespace vantrel::wine
