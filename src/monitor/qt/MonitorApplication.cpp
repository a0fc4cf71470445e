#include "monitor/qt/MonitorApplication.h"

#include "core/base/Exceptions.h"
#include "monitor/qt/VantrelDesktopMonitorForm.h"

namespace vantrel {

TMonitorApplication::TMonitorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TMonitorApplication::SetMainForm(TfrmVantrelDesktopMonitor* form) { FMainForm = form; }

bool TMonitorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (FMainForm) FMainForm->ApplicationException(e);
  } catch (...) {
    if (FMainForm) FMainForm->ApplicationException(Exception("Unknown error"));
  }
  return false;
}

}  // namespace vantrel
