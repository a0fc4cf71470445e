#include "core/monitor/MonitorErrors.h"

#include "core/base/Exceptions.h"

namespace vantrel {

TMonitorErrorKind MonitorErrorKindOf(const std::string& className) {
  static const char* const connection[] = {"TDBXError", "EIdConnClosedGracefully", "EIdSocketError"};
  for (const char* c : connection)
    if (className == c) return TMonitorErrorKind::Connection;
  if (className == "EAccessViolation") return TMonitorErrorKind::AccessViolation;
  if (className == "EStringListError") return TMonitorErrorKind::StringList;
  return TMonitorErrorKind::Other;
}

TMonitorErrorReport DescribeMonitorError(TMonitorErrorKind kind, const std::string& className,
                                         const std::string& message) {
  TMonitorErrorReport report;
  std::string text;
  switch (kind) {
    case TMonitorErrorKind::Connection:
      report.Reconnect = true;
      text = message + " - trying to reconnect";
      break;
    case TMonitorErrorKind::AccessViolation: text = "General error accessing server"; break;
    case TMonitorErrorKind::StringList:
    case TMonitorErrorKind::Other:
      for (char c : message) {
        if (c == '\r') text += ", ";
        else if (c != '\n') text += c;
      }
      break;
  }
  report.Show = kind != TMonitorErrorKind::StringList;
  if (report.Show) report.Text = className + " " + text;
  return report;
}

TMonitorErrorReport DescribeMonitorError(const std::exception& e) {
  std::string name = ExceptionClassName(e);
  return DescribeMonitorError(MonitorErrorKindOf(name), name, e.what());
}

void RunGuarded(const std::function<void()>& handler, const std::function<void(const std::exception&)>& onError) {
  try {
    handler();
  } catch (const std::exception& e) {
    onError(e);
  } catch (...) {
    onError(Exception("Unknown error"));
  }
}

}  // namespace vantrel
