#include "core/monitor/MonitorErrors.h"

#include "core/base/Exceptions.h"
#include "core/monitor/MonitorDialogRules.h"

namespace vantrel {

std::string NoAnswerText(const std::string& address, int waitedMs) {
  return "No answer from " + address + " for " + std::to_string((waitedMs + 500) / 1000) + " s";
}

TMonitorErrorKind MonitorErrorKindOf(const std::string& className) {
  static const char* const connection[] = {"TDBXError", "EIdConnClosedGracefully", "EIdSocketError", "EIdReadTimeout"};
  for (const char* c : connection)
    if (className == c) return TMonitorErrorKind::Connection;
  if (className == "EMonitorNoAnswer") return TMonitorErrorKind::NoAnswer;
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
    case TMonitorErrorKind::NoAnswer:
      report.Reconnect = true;
      report.Show = true;
      report.Text = message + " - trying to reconnect";
      return report;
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

TPanelText FitPanelText(const std::string& text, const std::function<bool(const std::string&, int)>& fits) {
  std::string folded;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      folded += ", ";
    } else {
      folded += c;
    }
  }
  auto largestFont = [&](const std::string& t) {
    for (int px = kMonitorFontPx; px >= kErrorPanelMinFontPx; --px)
      if (fits(t, px)) return px;
    return 0;
  };
  if (int px = largestFont(folded)) return {folded, px};
  // A path too long for a line loses its leading folders first: ".../VantrelMonitor/MonitorSettings.ini".
  size_t pathStart = std::string::npos, pathLength = 0;
  for (size_t start = 0; start < folded.size();) {
    size_t end = folded.find(' ', start);
    if (end == std::string::npos) end = folded.size();
    const std::string word = folded.substr(start, end - start);
    if (word.find_first_of("/\\") != std::string::npos && word.size() > pathLength) {
      pathStart = start;
      pathLength = word.size();
    }
    start = end + 1;
  }
  if (pathStart != std::string::npos) {
    const std::string path = folded.substr(pathStart, pathLength);
    for (size_t sep = path.find_first_of("/\\", 1); sep != std::string::npos && sep + 1 < path.size();
         sep = path.find_first_of("/\\", sep + 1)) {
      const std::string elided =
          folded.substr(0, pathStart) + "..." + path.substr(sep) + folded.substr(pathStart + pathLength);
      if (int px = largestFont(elided)) return {elided, px};
    }
  }
  // Even the smallest font needs more lines than the panel has: the last words give way.
  std::string shortened = folded;
  while (!shortened.empty()) {
    const size_t blank = shortened.find_last_of(' ');
    shortened.resize(blank == std::string::npos ? 0 : blank);
    while (!shortened.empty() && (shortened.back() == ',' || shortened.back() == ' ')) shortened.pop_back();
    if (fits(shortened + "...", kErrorPanelMinFontPx)) return {shortened + "...", kErrorPanelMinFontPx};
  }
  return {"...", kErrorPanelMinFontPx};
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
