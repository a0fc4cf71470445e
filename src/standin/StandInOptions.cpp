#include "standin/StandInOptions.h"

#include <cwchar>

namespace vantrel::standin {

TOptions ParseOptions(int argc, wchar_t** argv) {
  TOptions o;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    auto next = [&]() -> std::wstring { return i + 1 < argc ? std::wstring(argv[++i]) : std::wstring(); };
    if (a == L"--log") o.LogPath = next();
    else if (a == L"--title") o.Title = next();
    else if (a == L"--keypad-close-delay") o.KeypadCloseDelayMs = unsigned(_wtoi(next().c_str()));
    else if (a == L"--keypad-never-closes") o.KeypadNeverCloses = true;
    else if (a == L"--tool-dialog-delay") o.ToolDialogDelayMs = unsigned(_wtoi(next().c_str()));
    else if (a == L"--no-tool-dialog") o.NoToolDialog = true;
    else if (a == L"--foreground") o.Foreground = true;
    else if (a == L"--progress-closes") o.ProgressCloses = true;
    else if (a == L"--job-seconds") o.JobSeconds = unsigned(_wtoi(next().c_str()));
  }
  return o;
}

}  // namespace vantrel::standin
