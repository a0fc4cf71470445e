#pragma once
// The stand-in's windows. The main window and the KeyPad share the control software's form class
// "ThunderRT6FormDC"; each window's own handler is passed as the creation parameter.
#include <windows.h>

#include <string>

#include "core/keys/JogAxes.h"
#include "standin/StandInOptions.h"

namespace vantrel::standin {

constexpr const wchar_t* FormClass = L"ThunderRT6FormDC";
constexpr UINT SI_FOREGROUND = WM_APP + 1;  // post to the main window: make it the foreground window

using TFormHandler = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
void RegisterFormClass(HINSTANCE instance);
HWND CreateForm(TFormHandler handler, HWND owner, const wchar_t* title, DWORD style, int x, int y, int w, int h);
HWND CreateChild(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, HWND parent);

bool IsJogKey(unsigned vk);

// Main window: position and jogging, two-letter commands, the job.
class TStandInMainForm {
 public:
  void Create(const TOptions& options);
  HWND Handle() const { return FHandle; }
  void Key(unsigned vk, bool down, DWORD timeMs);
  void Jog(unsigned vk, bool down);
  void BringToFront();

 private:
  static LRESULT Handler(HWND, UINT, WPARAM, LPARAM);
  void Command(const char* pair);
  void ShowPosition();
  void ShowStatus(const wchar_t* text);
  void JogTick();
  void JobTick();
  void NewJob();
  void OpenProgressForm();
  void CloseProgressForm();
  void RepaintJob();

  TOptions FOptions;
  HWND FHandle = nullptr, FPosition = nullptr, FStatus = nullptr, FJobStatus = nullptr, FJobProgress = nullptr;
  HWND FProgressForm = nullptr;  // --progress-closes: the form holding the progress while a job runs
  char FPending = 0;
  DWORD FPendingTime = 0;
  double FMachine[JogAxisCount] = {}, FOffset[JogAxisCount] = {};
  bool FHeld[256] = {};
};

// The KeyPad window ("ThunderRT6FormDC" titled "KeyPad"): D and J toggle its switches, Escape closes it.
class TStandInKeypadForm {
 public:
  void Open(const TOptions& options, HWND owner);
  HWND Handle() const { return FHandle; }
  void Key(unsigned vk, bool down);

 private:
  static LRESULT Handler(HWND, UINT, WPARAM, LPARAM);
  void Close();
  void Show();
  TOptions FOptions;
  HWND FHandle = nullptr, FOwner = nullptr, FFixed = nullptr, FJogMode = nullptr;
  bool FFixedOn = false, FStepJog = false;
};

// The tool dialog after "C1" (class "#32770", first Static reads "Load Tool ..."). Digits are the tool
// number; Enter or Escape closes it.
class TStandInToolDialog {
 public:
  void Open(HWND owner);
  HWND Handle() const { return FHandle; }
  void Key(unsigned vk, bool down);

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  HWND FHandle = nullptr, FOwner = nullptr, FNumber = nullptr;
  WNDPROC FDialogProc = nullptr;
  std::wstring FTool;
};

TStandInMainForm& MainForm();
TStandInKeypadForm& KeypadForm();
TStandInToolDialog& ToolDialog();

}  // namespace vantrel::standin
