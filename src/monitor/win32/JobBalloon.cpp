#include "monitor/win32/JobBalloon.h"

#include <shellapi.h>

#include "core/monitor/MonitorDialogRules.h"
#include "win32/Win32Text.h"

namespace vantrel {

namespace {
constexpr UINT kIconId = 1;

NOTIFYICONDATAW IconData(HWND owner) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = owner;
  nid.uID = kIconId;
  return nid;
}

// Copies text into a fixed field, cut to fit.
template <size_t N>
void CopyField(wchar_t (&field)[N], const std::string& text) {
  lstrcpynW(field, ToWide(text).c_str(), int(N));
}
}  // namespace

bool TJobBalloon::Show(const std::string& title, const std::string& text) {
  NOTIFYICONDATAW nid = IconData(FOwner);
  if (!FAdded) {
    nid.uFlags = NIF_ICON | NIF_TIP;
    nid.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(FOwner, GCLP_HICONSM));
    CopyField(nid.szTip, kMonitorCaption);
    FAdded = Shell_NotifyIconW(NIM_ADD, &nid);
    if (!FAdded) return false;
  }
  nid.uFlags = NIF_INFO;
  nid.dwInfoFlags = NIIF_INFO;
  CopyField(nid.szInfoTitle, title);
  CopyField(nid.szInfo, text);
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

void TJobBalloon::Remove() {
  if (!FAdded) return;
  NOTIFYICONDATAW nid = IconData(FOwner);
  Shell_NotifyIconW(NIM_DELETE, &nid);
  FAdded = false;
}

}  // namespace vantrel
