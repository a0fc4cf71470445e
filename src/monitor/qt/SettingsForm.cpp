#include "monitor/qt/SettingsForm.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "core/monitor/MonitorDialogRules.h"
#include "core/base/DeviceCode.h"
#include "core/monitor/RegisterDeviceAttempt.h"
#include "monitor/qt/MonitorWidgets.h"
#include "core/monitor/RegisterDeviceThreadClass.h"
#include "monitor/qt/VantrelDesktopMonitorForm.h"

namespace vantrel {

namespace {
constexpr int kWidth = 361;
constexpr int kHeight = 436;
constexpr int kPad = 10;

TfrmMonitorSettings::TMessageShower& Shower() {
  static TfrmMonitorSettings::TMessageShower shower;
  return shower;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}
}  // namespace

TfrmMonitorSettings::TfrmMonitorSettings(TfrmVantrelDesktopMonitor* monitor)
    : QDialog(monitor, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      FMonitor(monitor) {
  setObjectName(QStringLiteral("frmMonitorSettings"));
  BuildControls();
  FormCreate();
  FMonitor->SetSettingsDialog(this);
}

TfrmMonitorSettings::~TfrmMonitorSettings() {
  if (FMonitor->SettingsDialog() == this) FMonitor->SetSettingsDialog(nullptr);
}

void TfrmMonitorSettings::BuildControls() {
  setWindowTitle(QString::fromUtf8(kSettingsCaption));
  setFixedSize(kWidth, kHeight);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    move(avail.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  const int inner = kWidth - 2 * kPad;

  Label1 = new QLabel(QString::fromUtf8(kSettingsHeading), this);
  QFont heading = Label1->font();
  heading.setBold(true);
  heading.setPixelSize(18);  // design sizes are device-independent pixels
  Label1->setFont(heading);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setGeometry(kPad, 8, inner, 36);

  lblDeviceID = new QLabel(this);
  lblDeviceID->setGeometry(kPad, 50, inner, 24);
  lblDeviceID->setTextInteractionFlags(Qt::TextSelectableByMouse);

  lblIPAddress = BoldLabel(QStringLiteral("IP Address:"), this);
  lblIPAddress->setGeometry(kPad, 86, 110, 30);
  edtIPAddress = new QLineEdit(this);
  edtIPAddress->setObjectName(QStringLiteral("edtIPAddress"));
  edtIPAddress->setGeometry(130, 86, 161, 30);

  lblPort = BoldLabel(QStringLiteral("Port:"), this);
  lblPort->setGeometry(kPad, 124, 110, 30);
  edtPort = new QSpinBox(this);
  edtPort->setObjectName(QStringLiteral("edtPort"));
  edtPort->setRange(kPortMin, kPortMax);
  edtPort->setGeometry(130, 124, 117, 30);

  Label27 = BoldLabel(QStringLiteral("Server name:"), this);
  Label27->setGeometry(kPad, 162, 110, 30);
  lblServerName = new QLabel(this);
  lblServerName->setObjectName(QStringLiteral("lblServerName"));
  lblServerName->setGeometry(130, 162, kWidth - kPad - 130, 30);

  btnRegisterWithServer = new QPushButton(QStringLiteral("Register with Server"), this);
  btnRegisterWithServer->setGeometry((kWidth - 153) / 2, 202, 153, 38);
  connect(btnRegisterWithServer, &QPushButton::clicked, this, &TfrmMonitorSettings::btnRegisterWithServerClick);

  lblRefreshInterval = new QLabel(this);
  lblRefreshInterval->setGeometry((kWidth - 301) / 2, 256, 301, 24);
  trckbrRefreshInterval = new QSlider(Qt::Horizontal, this);
  trckbrRefreshInterval->setObjectName(QStringLiteral("trckbrRefreshInterval"));
  trckbrRefreshInterval->setRange(kRefreshSliderMin, kRefreshSliderMax);
  trckbrRefreshInterval->setValue(kRefreshSliderInitial);
  trckbrRefreshInterval->setGeometry((kWidth - 301) / 2, 282, 301, 26);

  lblJobAlerts = BoldLabel(QString::fromUtf8(kJobAlertsLabel), this);
  lblJobAlerts->setGeometry(kPad, 316, 110, 26);
  chckbxJobNotifications = new QCheckBox(QString::fromUtf8(kJobNotificationsCaption), this);
  chckbxJobNotifications->setObjectName(QStringLiteral("chckbxJobNotifications"));
  chckbxJobNotifications->setGeometry(130, 316, 110, 26);
  chckbxJobSound = new QCheckBox(QString::fromUtf8(kJobSoundCaption), this);
  chckbxJobSound->setObjectName(QStringLiteral("chckbxJobSound"));
  chckbxJobSound->setGeometry(250, 316, kWidth - kPad - 250, 26);

  btnHelp = new QPushButton(QStringLiteral("Instructions"), this);
  btnHelp->setGeometry((kWidth - 144) / 2, 350, 144, 44);
  connect(btnHelp, &QPushButton::clicked, this, &TfrmMonitorSettings::btnHelpClick);

  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setGeometry(kWidth - kPad - 80, kHeight - kPad - 30, 80, 30);
  connect(btnClose, &QPushButton::clicked, this, &TfrmMonitorSettings::btnCloseClick);

  AniIndicator1 = new TBusyIndicator(this);
  AniIndicator1->setGeometry((kWidth - 150) / 2, (kHeight - 150) / 2, 150, 150);

  lblApprovalCodeCaption = new QLabel(QString::fromUtf8(kApprovalCodeCaption), this);
  lblApprovalCodeCaption->setObjectName(QStringLiteral("lblApprovalCodeCaption"));
  lblApprovalCodeCaption->setAlignment(Qt::AlignCenter);
  lblApprovalCodeCaption->setAutoFillBackground(true);
  lblApprovalCodeCaption->setGeometry(kPad, (kHeight - 150) / 2 - 34, inner, 30);
  lblApprovalCode = new QLabel(this);
  lblApprovalCode->setObjectName(QStringLiteral("lblApprovalCode"));
  QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  code.setBold(true);
  code.setPixelSize(44);
  code.setLetterSpacing(QFont::PercentageSpacing, 120);
  lblApprovalCode->setFont(code);
  lblApprovalCode->setAlignment(Qt::AlignCenter);
  lblApprovalCode->setAutoFillBackground(true);
  lblApprovalCode->setGeometry(kPad, (kHeight + 150) / 2 + 4, inner, 56);
}

void TfrmMonitorSettings::FormCreate() {
  AniIndicator1->hide();
  lblApprovalCodeCaption->hide();
  lblApprovalCode->hide();
  TSettings& settings = FMonitor->Settings();
  lblDeviceID->setText(QString::fromUtf8(kDeviceIDPrefix) + QString::fromStdString(settings.DeviceID()));
  edtIPAddress->setText(QString::fromStdString(settings.IPAddress()));
  edtPort->setValue(settings.Port());
  lblServerName->setText(QString::fromStdString(settings.ServerName()));

  // Putting the stored interval on the slider counts as a change only when it moves the slider.
  const TRefreshSliderOpening opening = OpenRefreshSlider(settings.RefreshInterval());
  trckbrRefreshInterval->setValue(opening.SliderValue);
  connect(trckbrRefreshInterval, &QSlider::valueChanged, this, &TfrmMonitorSettings::trckbrRefreshIntervalTracking);
  if (opening.RunChange) FMonitor->Guarded([this] { trckbrRefreshIntervalTracking(); });
  lblRefreshInterval->setText(QString::fromStdString(RefreshIntervalLabel(trckbrRefreshInterval->value())));
  chckbxJobNotifications->setChecked(settings.JobNotifications());
  chckbxJobSound->setChecked(settings.JobSound());
  connect(chckbxJobNotifications, &QCheckBox::clicked, this, &TfrmMonitorSettings::chckbxJobNotificationsClick);
  connect(chckbxJobSound, &QCheckBox::clicked, this, &TfrmMonitorSettings::chckbxJobSoundClick);
  // A registration started from an earlier opening of the dialog is still running.
  if (FMonitor->Registering()) SetControlsEnabled(false);
}

void TfrmMonitorSettings::trckbrRefreshIntervalTracking() {
  const int v = trckbrRefreshInterval->value();
  lblRefreshInterval->setText(QString::fromStdString(RefreshIntervalLabel(v)));
  FMonitor->Guarded([this, v] {
    ChangeRefreshInterval(FMonitor->Settings(), v, [this](int seconds) { FMonitor->SetRefreshInterval(seconds); });
  });
}

void TfrmMonitorSettings::chckbxJobNotificationsClick() { StoreJobAlerts(); }

void TfrmMonitorSettings::chckbxJobSoundClick() { StoreJobAlerts(); }

void TfrmMonitorSettings::StoreJobAlerts() {
  FMonitor->Guarded([this] {
    ChangeJobAlerts(FMonitor->Settings(), chckbxJobNotifications->isChecked(), chckbxJobSound->isChecked());
  });
}

void TfrmMonitorSettings::SetControlsEnabled(bool enabled) {
  AniIndicator1->setVisible(!enabled);
  if (!enabled) AniIndicator1->raise();
  lblApprovalCode->setText(QString::fromStdString(DeviceCode(FMonitor->Settings().DeviceID())));
  for (QLabel* l : {lblApprovalCodeCaption, lblApprovalCode}) {
    l->setVisible(!enabled);
    if (!enabled) l->raise();
  }
  for (QWidget* w :
       {static_cast<QWidget*>(edtIPAddress), static_cast<QWidget*>(edtPort),
        static_cast<QWidget*>(btnRegisterWithServer), static_cast<QWidget*>(btnHelp), static_cast<QWidget*>(btnClose)})
    w->setEnabled(enabled);
}

void TfrmMonitorSettings::btnRegisterWithServerClick() {
  if (FMonitor->Registering()) return;
  FMonitor->Guarded([this] {
    TSettings& settings = FMonitor->Settings();
    settings.SetIPAddress(edtIPAddress->text().toStdString());
    settings.SetPort(edtPort->value());
    settings.SaveSettings();
    SetControlsEnabled(false);
    auto thread = std::make_shared<TRegisterDeviceThread>(FMonitor->Factory(), settings.DeviceID());
    thread->SetIP(edtIPAddress->text().toStdString());
    thread->SetPort(edtPort->value());
    TfrmVantrelDesktopMonitor* monitor = FMonitor;
    monitor->SetRegistering(true);
    // The completion goes to the main window, which outlives the dialog: the outcome is stored
    // even when the dialog was closed through its close box meanwhile.
    TRegisterDeviceThread::Start(thread, monitor->Gate(),
                                 [monitor](TRegisterDeviceThread& t) { RegisterDeviceThreadTerminate(monitor, t); });
  });
}

void TfrmMonitorSettings::RegisterDeviceThreadTerminate(TfrmVantrelDesktopMonitor* monitor,
                                                        TRegisterDeviceThread& thread) {
  monitor->SetRegistering(false);
  QPointer<TfrmMonitorSettings> dialog(monitor->SettingsDialog());
  if (dialog) dialog->SetControlsEnabled(true);
  QWidget* parent = dialog ? static_cast<QWidget*>(dialog.data()) : monitor;
  monitor->Guarded([&] {
    const std::string ip = dialog ? dialog->edtIPAddress->text().toStdString() : thread.IP();
    const int port = dialog ? dialog->edtPort->value() : thread.Port();
    TRegistrationOutcome outcome =
        CompleteRegistration(thread.Attempt(), monitor->Settings(), ip, port, monitor->ClientModule1());
    if (outcome.Okay && dialog) dialog->lblServerName->setText(QString::fromStdString(outcome.ServerName));
    if (dialog) emit dialog->RegistrationCompleted();
    ShowMessage(parent, outcome.Okay ? TMessageKind::Information : TMessageKind::Error,
                QString::fromStdString(outcome.Message));
  });
}

void TfrmMonitorSettings::btnHelpClick() {
  ShowMessage(this, TMessageKind::Information, QString::fromStdString(InstructionsText()));
}

void TfrmMonitorSettings::btnCloseClick() { close(); }

void TfrmMonitorSettings::PrepareForm(TfrmVantrelDesktopMonitor* monitor) {
  TfrmMonitorSettings dialog(monitor);
  dialog.exec();
}

void TfrmMonitorSettings::SetMessageShower(TMessageShower shower) { Shower() = std::move(shower); }

void TfrmMonitorSettings::ShowMessage(QWidget* parent, TMessageKind kind, const QString& text) {
  if (Shower()) {
    Shower()(parent, kind, text);
    return;
  }
  QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromUtf8(kMonitorCaption), text, QMessageBox::Ok, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace vantrel
