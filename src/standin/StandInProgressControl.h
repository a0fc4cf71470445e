#pragma once
// The user controls inside the main window's job frame (class "ThunderRT6UserControlDC"): the first
// shows the job's state, the second paints the job's progress (bar, elapsed time, line number).
#include <windows.h>

namespace vantrel::standin {

struct TJobState {
  bool Running = false;  // started and not finished
  bool Paused = false;
  unsigned ElapsedSeconds = 0;
  unsigned Line = 0;
  unsigned TotalLines = 1200;
};

TJobState& Job();

enum class TUserControlKind { Status = 0, Progress = 1 };

void RegisterUserControlClass(HINSTANCE instance);
HWND CreateUserControl(HWND parent, TUserControlKind kind, int x, int y, int w, int h);

}  // namespace vantrel::standin
