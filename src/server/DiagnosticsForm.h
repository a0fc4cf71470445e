#pragma once
// The Diagnostics window: the running log, newest line on top. A tray window (TTrayWindow) of shape
// Kept: created hidden at start-up, only shown and hidden afterwards; lines arrive from any thread
// and are moved into the list on the user-interface thread (message $040C).
#include <memory>
#include <string>

#include "core/serverbase/DiagnosticsLog.h"
#include "server/TrayWindow.h"

namespace vantrel {

class TfrmDiagnostics : public TTrayWindow<TfrmDiagnostics> {
 public:
  static constexpr TTrayShape Shape = TTrayShape::Kept;

  explicit TfrmDiagnostics(const TFormContext& context);
  void CreateHidden();

  void AddCommandMessage(const std::string& msg);
  void AddTetherMessage(const std::string& msg);
  const TDiagnosticsLog& Log() const { return *FLog; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Each opening applies the saved position first.
  void Opening() override;

 private:
  void LoadPosition();
  void SavePosition();
  void MovePendingLines();
  void LayoutControls();
  void btnCloseClick();

  std::unique_ptr<TDiagnosticsLog> FLog;
  bool IsLoaded = false;
  HWND Panel1 = nullptr, btnClose = nullptr, Label1 = nullptr, lstbxCommands = nullptr;
};

}  // namespace vantrel
