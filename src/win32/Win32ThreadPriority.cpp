#include "win32/Win32ThreadPriority.h"

#include <windows.h>

namespace vantrel {

void LowerCurrentThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace vantrel
