#pragma once
// The stand-in's event log: one line per key event, "<ms> key down|up <VK as 2 hex digits>", and
// "<ms> event <what>" for what the stand-in did (keypad-open, keypad-closed, tool-dialog-open,
// command Z2, ...). Times are the system's millisecond tick. Each line is flushed at once.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantrel::standin {

class TKeyLog {
 public:
  void Open(const std::wstring& path);
  ~TKeyLog();
  void Key(uint32_t timeMs, bool down, unsigned vk);
  void Event(const std::string& what);

 private:
  FILE* FFile = nullptr;
};

TKeyLog& KeyLog();

}  // namespace vantrel::standin
