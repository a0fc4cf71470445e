#include "standin/StandInForms.h"
#include "standin/StandInKeyLog.h"

namespace vantrel::standin {

TStandInToolDialog& ToolDialog() {
  static TStandInToolDialog d;
  return d;
}

void TStandInToolDialog::Open(HWND owner) {
  if (FHandle) return;
  FOwner = owner;
  FTool.clear();
  // A window of the system's dialog class, placed below the KeyPad's place.
  FHandle = CreateWindowExW(WS_EX_DLGMODALFRAME, L"#32770", L"Tool Change", WS_POPUP | WS_CAPTION | WS_SYSMENU, 460,
                            200, 300, 140, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  CreateChild(L"Static", L"Load Tool and type its number, then press Enter", 0, 12, 8, 270, 30, FHandle);
  FNumber = CreateChild(L"Static", L"Tool number:", 0, 12, 42, 270, 20, FHandle);
  CreateChild(L"Button", L"OK", BS_DEFPUSHBUTTON, 110, 70, 80, 24, FHandle);
  ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
  KeyLog().Event("tool-dialog-open");
}

void TStandInToolDialog::Key(unsigned vk, bool down) {
  if (!down || !FHandle) return;
  if (vk == VK_RETURN || vk == VK_ESCAPE) {
    HWND h = FHandle;
    FHandle = nullptr;
    DestroyWindow(h);
    KeyLog().Event("tool-dialog-closed " + std::string(FTool.begin(), FTool.end()));
    MainForm().BringToFront();
    return;
  }
  if (vk >= '0' && vk <= '9') FTool.push_back(wchar_t(vk));
  else if (vk == VK_OEM_COMMA) FTool.push_back(L',');
  SetWindowTextW(FNumber, (L"Tool number: " + FTool).c_str());
}

}  // namespace vantrel::standin
