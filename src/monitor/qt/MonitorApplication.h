#pragma once
// The monitor's application object: errors that escape event handling on the main thread go to
// the main window's handler.
#include <QApplication>
#include <QPointer>

namespace vantrel {

class TfrmVantrelDesktopMonitor;

class TMonitorApplication : public QApplication {
  Q_OBJECT
 public:
  TMonitorApplication(int& argc, char** argv);
  void SetMainForm(TfrmVantrelDesktopMonitor* form);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QPointer<TfrmVantrelDesktopMonitor> FMainForm;
};

}  // namespace vantrel
