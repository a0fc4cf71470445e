#pragma once
// The monitor's main window: a small always-on-top tool window that shows the job progress
// picture, polls the server on its timer, opens the settings dialog from its gear and shows errors
// in a fading red panel.
#include <exception>
#include <functional>
#include <memory>

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "core/monitor/JobProgressPoll.h"
#include "core/monitor/MonitorConnection.h"
#include "core/monitor/MonitorWindowPlace.h"
#include "core/monitor/SettingsClass.h"
#include "core/monitor/MonitorWorkers.h"

class QGraphicsOpacityEffect;
class QSequentialAnimationGroup;

namespace vantrel {

class TImageView;
class TGearButton;
class TJobProgressThread;
class TfrmMonitorSettings;

// What the window is made with: where connection modules come from and the settings object
// (made and loaded on first use).
struct TMonitorContext {
  TMonitorConnectionFactory Factory;
  std::function<TSettings&()> Settings;
};

class TfrmVantrelDesktopMonitor : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmVantrelDesktopMonitor(TMonitorContext context, QWidget* parent = nullptr);
  ~TfrmVantrelDesktopMonitor() override;

  TSettings& Settings() { return FContext.Settings(); }
  const TMonitorConnectionFactory& Factory() const { return FContext.Factory; }
  // The shared connection module, or nullptr once the window has closed.
  IMonitorConnection* ClientModule1() const;
  const TCompletionGate& Gate() const { return FGate; }

  // One registration at a time: set while an attempt runs, whichever opening of the Settings dialog
  // started it; a dialog opened meanwhile starts locked.
  bool Registering() const { return FRegistering; }
  void SetRegistering(bool registering) { FRegistering = registering; }
  // The Settings dialog open now (it tells the window as it opens and closes), or nullptr.
  TfrmMonitorSettings* SettingsDialog() const { return FSettingsDialog; }
  void SetSettingsDialog(TfrmMonitorSettings* dialog) { FSettingsDialog = dialog; }

  // Write-only interval in seconds: restarts the poll timer with the new interval.
  void SetRefreshInterval(int seconds);
  void DisplayMessage(const QString& msg);
  // The application-wide error handler.
  void ApplicationException(const std::exception& e);
  // Runs a handler; errors that escape it go to ApplicationException.
  void Guarded(const std::function<void()>& handler);

  // Controls and state, for the program's helpers and tests.
  QTimer* tmrJobProgress() const { return FTmrJobProgress; }
  TImageView* imgJobProgress() const { return FImgJobProgress; }
  TGearButton* btnMenu() const { return FBtnMenu; }
  QLabel* lblConnectionPatience() const { return FLblConnectionPatience; }
  QWidget* pnlError() const { return FPnlError; }
  QLabel* lblErrorMsg() const { return FLblErrorMsg; }
  QLabel* lblJobStrip() const { return FLblJobStrip; }
  QGraphicsOpacityEffect* pnlErrorOpacity() const { return FPnlErrorOpacity; }
  QSequentialAnimationGroup* FloatAnimation1() const { return FFloatAnimation1; }
  bool IsLoaded() const { return FPlace.Loaded(); }
  bool Fetching() const { return FPoll.Fetching(); }
  const std::string& RememberedCRC() const { return FPoll.RememberedCRC(); }

 public slots:
  void tmrJobProgressTimer();
  void btnMenuClick();

 signals:
  // A new picture is on show.
  void PictureShown();
  // A fetch has completed (with or without a picture).
  void FetchCompleted();
  // The window has closed; the program ends (a tool window does not end it by itself).
  void Closed();

 protected:
  void showEvent(QShowEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void FormShow();
  void JobProgressThreadTerminate(TJobProgressThread& thread);
  void ShowJobStrip();

  TMonitorContext FContext;
  TMonitorWindowPlace FPlace;
  std::unique_ptr<TSharedClientModule> FClientModule1;
  TJobProgressPoll FPoll;
  QTimer* FTmrJobProgress = nullptr;
  TImageView* FImgJobProgress = nullptr;
  TGearButton* FBtnMenu = nullptr;
  QLabel* FLblConnectionPatience = nullptr;
  QWidget* FPnlError = nullptr;
  QLabel* FLblErrorMsg = nullptr;
  QLabel* FLblJobStrip = nullptr;  // the job's line under the picture, shown while the server tells it
  QGraphicsOpacityEffect* FPnlErrorOpacity = nullptr;
  QSequentialAnimationGroup* FFloatAnimation1 = nullptr;
  bool FRegistering = false;
  TfrmMonitorSettings* FSettingsDialog = nullptr;
  // Last member: released first, so no completion reaches a window being released.
  TCompletionGate FGate{[this] {
    // Qt drops the queued call when the window is released before it runs.
    QMetaObject::invokeMethod(
        this, [this] { FGate.RunPending(); }, Qt::QueuedConnection);
  }};
};

}  // namespace vantrel
