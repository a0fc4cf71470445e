#pragma once
// The one way a window of the tray is opened, kept single and closed. A window class T derives from
// TTrayWindow<T> and makes its window and controls in its constructor, whose first parameter is the
// TFormContext; its tray-menu row (or a button of another window) calls the class operation
// T::PrepareForm. At most one T exists: opening it again brings the open one to the front. How it
// lives is T's Shape:
//   Modeless (the default)  made at its first opening, shown without disabling anything, destroyed
//                           when closed (so every opening starts afresh, from the settings file);
//   Modal                   made for each opening and shown modally (every other window of the
//                           program disabled until it closes), destroyed at its end; opened again
//                           meanwhile, the modal windows come to the front instead;
//   Kept                    made once by the program, hidden, and only shown and hidden afterwards.
// A T of another shape says so with `static constexpr TTrayShape Shape = TTrayShape::Modal;`.
#include <utility>

#include "server/Form.h"
#include "server/ServerApp.h"

namespace vantrel {

enum class TTrayShape { Modeless, Modal, Kept };

template <class T>
class TTrayWindow : public TForm {
 public:
  static constexpr TTrayShape Shape = TTrayShape::Modeless;

  // Opens the window with the program's context (T's constructor gets it); answers the window
  // shown, or null when there is none left to show (a modal window has already closed).
  static TForm* PrepareForm() { return PrepareForm(TServerApp::Get().FormContext()); }
  // The same with a context of the caller's own and further arguments for T's constructor.
  template <class... TArgs>
  static TForm* PrepareForm(const TFormContext& context, TArgs&&... args) {
    if (FInstance) {
      if constexpr (T::Shape == TTrayShape::Modal) {
        ShowModalForms();
        return nullptr;
      } else {
        FInstance->BringForward();
        return FInstance;
      }
    } else if constexpr (T::Shape == TTrayShape::Modal) {
      T window(context, std::forward<TArgs>(args)...);
      TTrayWindow& self = window;
      self.Opening();
      self.ShowModal();
      return nullptr;
    } else if constexpr (T::Shape == TTrayShape::Modeless) {
      // A constructor that throws leaves nothing behind: the base's destructor clears FInstance.
      TTrayWindow* window = new T(context, std::forward<TArgs>(args)...);
      window->BringForward();
      return window;
    } else {
      return nullptr;  // Kept: the program makes it at start
    }
  }
  // The open window, or null.
  static T* Instance() { return static_cast<T*>(FInstance); }

 protected:
  explicit TTrayWindow(const TFormContext& context) : TForm(context) { FInstance = this; }
  ~TTrayWindow() override {
    if (FInstance == this) FInstance = nullptr;
  }
  // Runs at each opening, before the window is shown (and brought to the front).
  virtual void Opening() {}

  bool FormClose() override {
    if constexpr (T::Shape == TTrayShape::Kept) {
      Hide();
      return true;
    } else if constexpr (T::Shape == TTrayShape::Modeless) {
      delete this;  // nothing may touch the window after this
      return true;
    } else {
      return false;
    }
  }

 private:
  void BringForward() {
    Opening();
    Show();
  }

  static inline TTrayWindow* FInstance = nullptr;
};

}  // namespace vantrel
