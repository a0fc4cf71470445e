#pragma once
// The main window's handler of errors that escape event handling: what it shows in its error
// panel and whether the shared connection is renewed.
#include <exception>
#include <functional>
#include <string>

#include "core/base/Exceptions.h"

namespace vantrel {

// A server that took no answer within the time the monitor waits (its machine hangs, its program is
// stuck, the link broke in the middle of a call). The message is NoAnswerText.
VANTREL_EXCEPTION_CLASS(EMonitorNoAnswer, Exception)
// A picture larger than a progress window can be (CheckPictureSize); shown in the error panel.
VANTREL_EXCEPTION_CLASS(EMonitorPictureTooLarge, Exception)
// "No answer from <address> for <n> s"
std::string NoAnswerText(const std::string& address, int waitedMs);

enum class TMonitorErrorKind { Connection, NoAnswer, AccessViolation, StringList, Other };

struct TMonitorErrorReport {
  bool Show = false;       // false: nothing is shown
  bool Reconnect = false;  // true: the shared connection is renewed
  std::string Text;        // class name, a blank and the text
};

// The kind of an error by its class name: the remote-method layer's error (TDBXError), the server
// closing the connection (EIdConnClosedGracefully), socket errors (EIdSocketError) and a read that
// ran out of time (EIdReadTimeout) are connection errors; EMonitorNoAnswer is NoAnswer, which renews
// the connection too and shows its own text (no class name) followed by " - trying to reconnect".
TMonitorErrorKind MonitorErrorKindOf(const std::string& className);

TMonitorErrorReport DescribeMonitorError(TMonitorErrorKind kind, const std::string& className,
                                         const std::string& message);
// Kind and class name from the exception (ExceptionClassName).
TMonitorErrorReport DescribeMonitorError(const std::exception& e);

// The error panel's text in a font that fits the panel: line breaks folded into ", ", the text
// wrapped at the panel's width in the largest font from kMonitorFontPx down to kErrorPanelMinFontPx
// that keeps it within the panel; when even the smallest does not, the last words give way to
// "...". fits(text, fontPx) tells whether the window's toolkit draws the text, wrapped at word
// boundaries at the panel's width in that font, within the panel (no word wider, no more lines
// than the panel's height holds).
inline constexpr int kErrorPanelMinFontPx = 8;
struct TPanelText {
  std::string Text;
  int FontPx = 0;
};
TPanelText FitPanelText(const std::string& text, const std::function<bool(const std::string&, int)>& fits);

// Runs an event handler; an error escaping it goes to onError (one that is no std::exception as
// Exception "Unknown error").
void RunGuarded(const std::function<void()>& handler, const std::function<void(const std::exception&)>& onError);

}  // namespace vantrel
