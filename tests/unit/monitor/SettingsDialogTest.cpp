#include <fstream>

#include "core/base/DeviceCode.h"
#include "core/monitor/MonitorDialogRules.h"
#include "monitor/qt/MonitorWidgets.h"
#include "unit/monitor/MonitorQtFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct DialogFixture : MonitorFixture {
  std::unique_ptr<TfrmMonitorSettings> dialog;

  TfrmMonitorSettings& OpenDialog() {
    if (!form) Open();
    dialog = std::make_unique<TfrmMonitorSettings>(form.get());
    dialog->show();
    return *dialog;
  }
  void TearDown() override {
    dialog.reset();
    MonitorFixture::TearDown();
  }
  // While the attempt runs the controls are locked and the approval code that the server's box
  // shows is there to compare, in large type.
  bool Locked() {
    return dialog->AniIndicator1->isVisible() && !dialog->edtIPAddress->isEnabled() && !dialog->edtPort->isEnabled() &&
           !dialog->btnRegisterWithServer->isEnabled() && !dialog->btnHelp->isEnabled() &&
           !dialog->btnClose->isEnabled() && dialog->lblApprovalCode->isVisible() &&
           dialog->lblApprovalCode->text().toStdString() == DeviceCode(Settings().DeviceID()) &&
           dialog->lblApprovalCode->font().pixelSize() >= 3 * dialog->lblDeviceID->fontInfo().pixelSize() &&
           dialog->lblApprovalCodeCaption->isVisible() &&
           dialog->lblApprovalCodeCaption->text() == QString::fromUtf8(kApprovalCodeCaption);
  }
  bool Unlocked() const {
    return !dialog->AniIndicator1->isVisible() && dialog->edtIPAddress->isEnabled() && dialog->edtPort->isEnabled() &&
           dialog->btnRegisterWithServer->isEnabled() && dialog->btnHelp->isEnabled() &&
           dialog->btnClose->isEnabled() && !dialog->lblApprovalCode->isVisible() &&
           !dialog->lblApprovalCodeCaption->isVisible();
  }
  // shot: a picture of the locked dialog with the approval code, when named.
  void Register(const QString& ip, int port, const char* shot = nullptr) {
    bool done = false;
    auto c = QObject::connect(dialog.get(), &TfrmMonitorSettings::RegistrationCompleted, [&] { done = true; });
    dialog->edtIPAddress->setText(ip);
    dialog->edtPort->setValue(port);
    QTest::mouseClick(dialog->btnRegisterWithServer, Qt::LeftButton);
    EXPECT_TRUE(Locked()) << "controls are locked while the attempt runs";
    if (shot) SaveArtifact(dialog.get(), shot);
    EXPECT_TRUE(WaitUntil([&] { return done; }));
    QObject::disconnect(c);
    EXPECT_TRUE(Unlocked());
  }
};

}  // namespace

TEST_F(DialogFixture, OpeningOnAFreshFileShowsDefaultsAndStoresTheInterval) {
  auto& d = OpenDialog();
  EXPECT_EQ(d.windowTitle(), "Settings");
  EXPECT_EQ(d.size(), QSize(361, 436));
  EXPECT_EQ(d.lblDeviceID->text(), QString::fromStdString("Device ID: " + Settings().DeviceID()));
  EXPECT_EQ(d.edtIPAddress->text(), "");
  EXPECT_EQ(d.edtPort->value(), 330);
  EXPECT_EQ(d.edtPort->maximum(), 100000000);
  EXPECT_EQ(d.lblServerName->text(), "");
  EXPECT_EQ(d.lblRefreshInterval->text(), "Job refresh interval: 5 seconds");
  EXPECT_TRUE(d.chckbxJobNotifications->isChecked());
  EXPECT_TRUE(d.chckbxJobSound->isChecked());
  EXPECT_FALSE(d.AniIndicator1->isVisible());
  EXPECT_EQ(TIniFile(IniPath()).ReadSection(MonitorIni::SettingsSection),
            (std::vector<std::string>{"DeviceID", "IPAddress", "Port", "ServerName", "RefreshInterval",
                                      "JobNotifications", "JobSound"}));
  EXPECT_EQ(form->tmrJobProgress()->interval(), 5000);
  SaveArtifact(&d, "monitor-settings-dialog.png");
}

TEST_F(DialogFixture, StoredIntervalAndSliderMovesSetThePollInterval) {
  const struct {
    int stored, slider, storedAfter, pollMs;
  } cases[] = {{500, 300, 300, 300000}, {0, 2, 0, 2000}, {2, 2, 2, 2000}, {7, 7, 7, 7000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Settings().SetRefreshInterval(c.stored);
    Settings().SaveSettings();
    form.reset();
    auto& d = OpenDialog();
    EXPECT_EQ(d.trckbrRefreshInterval->value(), c.slider);
    EXPECT_EQ(d.lblRefreshInterval->text(), QString("Job refresh interval: %1 seconds").arg(c.slider));
    EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::RefreshInterval, -1), c.storedAfter);
    EXPECT_EQ(form->tmrJobProgress()->interval(), c.pollMs);
    dialog.reset();
  }
  auto& d = OpenDialog();
  d.trckbrRefreshInterval->setValue(10);
  EXPECT_EQ(d.lblRefreshInterval->text(), "Job refresh interval: 10 seconds");
  EXPECT_EQ(form->tmrJobProgress()->interval(), 10000);
  EXPECT_TRUE(form->tmrJobProgress()->isActive());
  EXPECT_EQ(Settings().RefreshInterval(), 10);
  EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::RefreshInterval, -1), 10);
}

TEST_F(DialogFixture, JobAlertSwitchesShowTheFileAndClicksStoreThemAtOnce) {
  std::ofstream(IniPath(), std::ios::binary) << "[Settings]\r\nDeviceID=ID-7\r\nJobSound=0\r\n";
  auto& d = OpenDialog();
  EXPECT_TRUE(d.chckbxJobNotifications->isChecked()) << "a file without the key: on";
  EXPECT_FALSE(d.chckbxJobSound->isChecked());
  const struct {
    QCheckBox* box;
    bool notifications, sound;
  } clicks[] = {{d.chckbxJobNotifications, false, false},
                {d.chckbxJobSound, false, true},
                {d.chckbxJobNotifications, true, true}};
  for (const auto& c : clicks) {
    QTest::mouseClick(c.box, Qt::LeftButton);
    EXPECT_EQ(Settings().JobNotifications(), c.notifications);
    EXPECT_EQ(Settings().JobSound(), c.sound);
    EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::JobNotifications), c.notifications);
    EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::JobSound), c.sound);
  }
  QTest::mouseClick(d.chckbxJobSound, Qt::LeftButton);
  dialog.reset();
  auto& again = OpenDialog();
  EXPECT_TRUE(again.chckbxJobNotifications->isChecked());
  EXPECT_FALSE(again.chckbxJobSound->isChecked()) << "opened again as last left";
}

TEST_F(DialogFixture, RegistrationSuccessStoresTheNameAndFailureEmptiesIt) {
  server->SetName("SHOPPC");
  OpenDialog();
  Register("127.0.0.1", 330, "monitor-settings-registering.png");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, TfrmMonitorSettings::TMessageKind::Information);
  EXPECT_EQ(messages[0].second, "Success");
  EXPECT_EQ(dialog->lblServerName->text(), "SHOPPC");
  EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::ServerName), "SHOPPC");
  EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::IPAddress), "127.0.0.1");
  EXPECT_EQ(form->ClientModule1()->Host(), "127.0.0.1");

  server->SetOperatorApproves(false);
  Register("127.0.0.1", 330);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].first, TfrmMonitorSettings::TMessageKind::Error);
  EXPECT_EQ(messages[1].second, "Registration unsuccessful: Not approved");
  EXPECT_EQ(dialog->lblServerName->text(), "SHOPPC") << "the label keeps its text";
  TIniFile ini(IniPath());
  EXPECT_EQ(ini.ReadString(MonitorIni::ServerName.Section, MonitorIni::ServerName.Name, "x"), "");

  Register("10.9.9.9", 70000);  // nothing there; a port above 65535 is taken as entered
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages[2].second.startsWith("Registration unsuccessful: "));
  EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::Port, -1), 70000);
}

TEST_F(DialogFixture, ClosingTheDialogDuringAnAttemptStillStoresTheOutcome) {
  Settings().SetServerName("OLD");
  OpenDialog();
  server->SetName("NEWNAME");
  server->MoveTo("127.0.0.1", 330);
  // The operator's answer is held back by holding the server's calls.
  dialog->edtIPAddress->setText("127.0.0.1");
  server->SetOperatorApproves(true);
  QTest::mouseClick(dialog->btnRegisterWithServer, Qt::LeftButton);
  dialog.reset();
  ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  ASSERT_TRUE(WaitUntil([&] { return !messages.empty(); }));
  EXPECT_EQ(messages[0].second, "Success");
  EXPECT_EQ(Settings().ServerName(), "NEWNAME");
}

// Closing the dialog while a registration runs and opening it again gives a locked dialog: the
// running attempt is the only one, and its outcome reaches the new dialog.
TEST_F(DialogFixture, OneRegistrationAtATimeAcrossOpenings) {
  server->SetName("SHOPPC");
  server->HoldRegistrations();
  OpenDialog();
  dialog->edtIPAddress->setText("127.0.0.1");
  QTest::mouseClick(dialog->btnRegisterWithServer, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return server->Waiting() == 1; }));
  dialog.reset();
  OpenDialog();
  EXPECT_TRUE(Locked()) << "opened again while the attempt runs";
  dialog->btnRegisterWithServerClick();  // a second attempt is not started
  bool done = false;
  QObject::connect(dialog.get(), &TfrmMonitorSettings::RegistrationCompleted, [&] { done = true; });
  server->Release();
  ASSERT_TRUE(WaitUntil([&] { return done; }));
  ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Unlocked());
  int registrations = 0;
  for (const auto& c : server->Calls()) registrations += c.Method == "RegisterDevice";
  EXPECT_EQ(registrations, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].second, "Success");
  EXPECT_EQ(dialog->lblServerName->text(), "SHOPPC");
  EXPECT_EQ(Settings().ServerName(), "SHOPPC");
}

TEST_F(DialogFixture, InstructionsTellTheSteps) {
  auto& d = OpenDialog();
  QTest::mouseClick(d.btnHelp, Qt::LeftButton);
  ASSERT_EQ(messages.size(), 1u);
  const QString& text = messages[0].second;
  for (const char* part : {"Download", "control software", "Register with Server", "accept the connection",
                           "as often as you like", "IP address"})
    EXPECT_TRUE(text.contains(part)) << part;
}
