#pragma once
// The KeyPad finder: the operator drags the bullseye onto the KeyPad window; the outermost window
// under the pointer is outlined and its title shown; on release the finder asks whether that is the
// KeyPad and closes with IDYES, handing back the window's class name and title. Shown modally by
// the Properties dialog and destroyed by it.
#include <memory>
#include <string>

#include "core/shell/WindowFinder.h"
#include "server/Form.h"

namespace vantrel {

class TfrmFindWindow : public TForm, public IFinderPlatform {
 public:
  TfrmFindWindow(const TFormContext& context, HWND owner);
  ~TfrmFindWindow() override;

  const std::string& ChosenWindowClass() const { return FFinder->ChosenWindowClass(); }
  const std::string& ChosenWindowText() const { return FFinder->ChosenWindowText(); }

  // Where the bullseye is, in client coordinates (tests press the mouse on its centre).
  static RECT Image1Rect();

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void Image1MouseDown();
  void Image1MouseUp();
  void tmrFindWindowTimer();
  void FormKeyDown(WPARAM key);
  void PaintBullseye(HDC dc);

  // IFinderPlatform (used by the finder logic only)
  TWindowHandle WindowAtPointer() override;
  TWindowHandle Parent(TWindowHandle w) override;
  bool IsChild(TWindowHandle parent, TWindowHandle child) override;
  void InvertFrame(TWindowHandle w) override;
  std::string Title(TWindowHandle w) override;
  std::string ClassName(TWindowHandle w) override;
  void SetStatusText(const std::string& text) override;
  void ShowFinderCursor() override;
  void RestorePreviousCursor() override;
  void StartTimer() override;
  void StopTimer() override;
  TPromptAnswer Ask(const std::string& text) override;
  void ShowMessage(const std::string& text) override;

  std::unique_ptr<TWindowFinder> FFinder;
  HCURSOR PreviousCursor = nullptr;
  HWND Label1 = nullptr, Bevel1 = nullptr, StatusBar = nullptr;
};

// The pointer shape shown while the bullseye is dragged (a cross-hair drawn at run time).
HCURSOR FindWindowCursor();

}  // namespace vantrel
