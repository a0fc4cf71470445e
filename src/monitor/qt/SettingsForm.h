#pragma once
// The monitor's "Settings" dialog: device ID, server address and port, registration with the
// server, the job refresh interval, the job alerts' switches and the instructions.
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace vantrel {

class TfrmVantrelDesktopMonitor;
class TRegisterDeviceThread;
class TBusyIndicator;

class TfrmMonitorSettings : public QDialog {
  Q_OBJECT
 public:
  enum class TMessageKind { Error, Information };
  // Shows a message box; tests replace it.
  using TMessageShower = std::function<void(QWidget* parent, TMessageKind kind, const QString& text)>;

  explicit TfrmMonitorSettings(TfrmVantrelDesktopMonitor* monitor);
  ~TfrmMonitorSettings() override;

  // Creates the dialog, shows it modally and releases it when it closes.
  static void PrepareForm(TfrmVantrelDesktopMonitor* monitor);
  static void SetMessageShower(TMessageShower shower);

  void SetControlsEnabled(bool enabled);

  QLabel* Label1 = nullptr;
  QLabel* lblDeviceID = nullptr;
  QLabel* lblIPAddress = nullptr;
  QLineEdit* edtIPAddress = nullptr;
  QLabel* lblPort = nullptr;
  QSpinBox* edtPort = nullptr;
  QLabel* Label27 = nullptr;
  QLabel* lblServerName = nullptr;
  QPushButton* btnRegisterWithServer = nullptr;
  QLabel* lblRefreshInterval = nullptr;
  QSlider* trckbrRefreshInterval = nullptr;
  QLabel* lblJobAlerts = nullptr;
  QCheckBox* chckbxJobNotifications = nullptr;
  QCheckBox* chckbxJobSound = nullptr;
  QPushButton* btnHelp = nullptr;
  QPushButton* btnClose = nullptr;
  TBusyIndicator* AniIndicator1 = nullptr;
  // While a registration waits: the device's approval code in large type, and what to do with it.
  QLabel* lblApprovalCodeCaption = nullptr;
  QLabel* lblApprovalCode = nullptr;

 public slots:
  void btnRegisterWithServerClick();
  void trckbrRefreshIntervalTracking();
  void chckbxJobNotificationsClick();
  void chckbxJobSoundClick();
  void btnHelpClick();
  void btnCloseClick();

 signals:
  // A registration attempt has been completed and its outcome stored.
  void RegistrationCompleted();

 private:
  void FormCreate();
  void BuildControls();
  // Both switches as the boxes show them, written at once.
  void StoreJobAlerts();
  // Runs on the main thread after the attempt, also when the dialog has been closed meanwhile: the
  // outcome is stored either way, and shown in the dialog open now, if any.
  static void RegisterDeviceThreadTerminate(TfrmVantrelDesktopMonitor* monitor, TRegisterDeviceThread& thread);
  static void ShowMessage(QWidget* parent, TMessageKind kind, const QString& text);

  TfrmVantrelDesktopMonitor* FMonitor;
};

}  // namespace vantrel
