#pragma once
// Command line of the stand-in:
//   --log PATH                 append every key event (and notable events) to PATH, one flushed line each
//   --title TEXT               main window title (default "Vantrel Control Software")
//   --keypad-close-delay MS    the KeyPad closes MS after an Escape instead of at once
//   --keypad-never-closes      Escape does not close the KeyPad
//   --tool-dialog-delay MS     the tool dialog opens MS after "C1" instead of at once
//   --no-tool-dialog           "C1" opens no tool dialog
//   --foreground               make the main window the foreground window at start
#include <string>

namespace vantrel::standin {

struct TOptions {
  std::wstring LogPath;
  std::wstring Title = L"Vantrel Control Software";
  unsigned KeypadCloseDelayMs = 0;
  bool KeypadNeverCloses = false;
  unsigned ToolDialogDelayMs = 0;
  bool NoToolDialog = false;
  bool Foreground = false;
};

TOptions ParseOptions(int argc, wchar_t** argv);

}  // namespace vantrel::standin
