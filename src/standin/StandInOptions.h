#pragma once
// Command line of the stand-in:
//   --log PATH                 append every key event (and notable events) to PATH, one flushed line each
//   --title TEXT               main window title (default "Vantrel Control Software")
//   --keypad-close-delay MS    the KeyPad closes MS after an Escape instead of at once
//   --keypad-never-closes      Escape does not close the KeyPad
//   --tool-dialog-delay MS     the tool dialog opens MS after "C1" instead of at once
//   --no-tool-dialog           "C1" opens no tool dialog
//   --foreground               make the main window the foreground window at start
//   --progress-closes          the job's progress sits in a form of its own ("Job progress") that opens
//                              when a job starts and closes when it ends, as the real program's does;
//                              without it the progress window is always in the main window
//   --job-seconds N            a job runs N seconds (default about 71)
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
  bool ProgressCloses = false;
  unsigned JobSeconds = 0;  // 0: the default length
};

TOptions ParseOptions(int argc, wchar_t** argv);

}  // namespace vantrel::standin
