#pragma once
// The main window's handler of errors that escape event handling: what it shows in its error
// panel and whether the shared connection is renewed.
#include <exception>
#include <functional>
#include <string>

namespace vantrel {

enum class TMonitorErrorKind { Connection, AccessViolation, StringList, Other };

struct TMonitorErrorReport {
  bool Show = false;       // false: nothing is shown
  bool Reconnect = false;  // true: the shared connection is renewed
  std::string Text;        // class name, a blank and the text
};

// The kind of an error by its class name: the remote-method layer's error (TDBXError), the server
// closing the connection (EIdConnClosedGracefully) and socket errors (EIdSocketError) are connection errors.
TMonitorErrorKind MonitorErrorKindOf(const std::string& className);

TMonitorErrorReport DescribeMonitorError(TMonitorErrorKind kind, const std::string& className,
                                         const std::string& message);
// Kind and class name from the exception (ExceptionClassName).
TMonitorErrorReport DescribeMonitorError(const std::exception& e);

// Runs an event handler; an error escaping it goes to onError (one that is no std::exception as
// Exception "Unknown error").
void RunGuarded(const std::function<void()>& handler, const std::function<void(const std::exception&)>& onError);

}  // namespace vantrel
