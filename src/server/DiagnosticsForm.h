#pragma once
// The Diagnostics window: the running log, newest line on top. Created hidden at start-up, only
// shown and hidden afterwards; lines arrive from any thread and are moved into the list on the
// user-interface thread (message $040C).
#include <memory>
#include <string>

#include "core/serverbase/DiagnosticsLog.h"
#include "server/Form.h"

namespace vantrel {

class TfrmDiagnostics : public TForm {
 public:
  explicit TfrmDiagnostics(const TFormContext& context);
  void CreateHidden();
  // Shows the window (bringing it to the front), applying its saved position first.
  void PrepareForm();

  void AddCommandMessage(const std::string& msg);
  void AddTetherMessage(const std::string& msg);
  const TDiagnosticsLog& Log() const { return *FLog; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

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
