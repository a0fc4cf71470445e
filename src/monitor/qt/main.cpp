// VantrelMonitor: a small always-on-top window that shows the job progress picture of a Vantrel QX
// server. Settings live in MonitorSettings.ini beside the program, or, when the program's folder is
// not writable (the packaged copy in /usr/bin), in ~/.config/Quorvik/VantrelMonitor
// ($XDG_CONFIG_HOME when set).
//
// For screenshots (tests, documentation): VANTREL_MONITOR_SNAPSHOT=<file.png> saves the window as
// soon as the first picture is shown; with VANTREL_MONITOR_SNAPSHOT_QUIT=1 the program then ends.
#include <unistd.h>

#include <cstdlib>

#include <QDir>
#include <QTimer>

#include "core/monitor/MonitorClientModule.h"
#include "core/monitor/SettingsClass.h"
#include "monitor/qt/MonitorApplication.h"
#include "core/monitor/MonitorWorkers.h"
#include "monitor/qt/VantrelDesktopMonitorForm.h"

using namespace vantrel;

namespace {

std::string SettingsFolder() {
  TMonitorSettingsPlace place;
  place.ProgramFolder = QCoreApplication::applicationDirPath().toStdString();
  place.ProgramFolderWritable = access(place.ProgramFolder.c_str(), W_OK) == 0;
  place.UserConfigFolder = UserConfigFolder(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString(),
                                            qEnvironmentVariable("HOME").toStdString());
  std::string folder = MonitorSettingsFolder(place);
  QDir().mkpath(QString::fromStdString(folder));
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  TMonitorApplication app(argc, argv);
  SetSettingsProgramFolder(SettingsFolder());

  auto* form = new TfrmVantrelDesktopMonitor(
      {.Factory = MakeServerConnectionFactory(), .Settings = []() -> TSettings& { return GetSettings(); }});
  app.SetMainForm(form);
  QObject::connect(form, &TfrmVantrelDesktopMonitor::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  const QString snapshot = qEnvironmentVariable("VANTREL_MONITOR_SNAPSHOT");
  if (!snapshot.isEmpty()) {
    const bool quit = qEnvironmentVariableIntValue("VANTREL_MONITOR_SNAPSHOT_QUIT") != 0;
    QObject::connect(form, &TfrmVantrelDesktopMonitor::PictureShown, form, [form, snapshot, quit] {
      static bool taken = false;
      if (taken) return;
      taken = true;
      form->grab().save(snapshot);
      if (quit) QTimer::singleShot(0, form, &QWidget::close);
    });
  }

  form->show();
  const int rc = app.exec();
  delete form;
  // A fetch or registration blocked in the connection layer must not hold the program open; its
  // completion is no longer delivered. std::_Exit ends at once without running destructors that a
  // blocked worker might still use (and, unlike quick_exit, exists in every macOS SDK).
  if (!TMonitorWorkers::WaitAll(2000)) std::_Exit(rc);
  return rc;
}
