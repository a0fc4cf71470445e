// The monitor against the server core on the simulated platform (VantrelServerSim), a separate
// process on free ports: registration through the server's approval prompt, then pictures.
#include <QProcess>

#include "core/monitor/MonitorClientModule.h"
#include "monitor/qt/MonitorWidgets.h"
#include "unit/monitor/MonitorQtFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct ServerSimFixture : MonitorFixture {
  QProcess sim;
  int port = 0;

  void StartSim(const QString& answer) {
    sim.setProcessChannelMode(QProcess::MergedChannels);
    sim.start(QStringLiteral(VANTREL_SERVERSIM),
              {"--port", "0", "--http-port", "0", "--root", QString::fromStdString(dir.File("server")),
               "--computer-name", "SHOP-SIM", "--answer-prompts", answer, "--quiet"});
    ASSERT_TRUE(sim.waitForStarted(10000));
    // The server takes free ports of its own and names them: "LISTENING tcp N http M".
    QByteArray out;
    ASSERT_TRUE(WaitUntil([&] {
      out += sim.readAll();
      return out.contains("LISTENING") && out.indexOf('\n', out.indexOf("LISTENING")) > 0;
    }));
    const QList<QByteArray> words = out.mid(out.indexOf("LISTENING")).split(' ');
    ASSERT_GE(words.size(), 3);
    port = words[2].toInt();
    ASSERT_GT(port, 0) << out.toStdString();
    form = std::make_unique<TfrmVantrelDesktopMonitor>(
        TMonitorContext{MakeServerConnectionFactory(), [this]() -> TSettings& { return Settings(); }});
    form->show();
  }
  void TearDown() override {
    MonitorFixture::TearDown();
    sim.terminate();
    sim.waitForFinished(10000);
  }
  void RegisterWith(TfrmMonitorSettings& dialog) {
    bool done = false;
    auto c = QObject::connect(&dialog, &TfrmMonitorSettings::RegistrationCompleted, [&] { done = true; });
    dialog.edtIPAddress->setText("127.0.0.1");
    dialog.edtPort->setValue(port);
    QTest::mouseClick(dialog.btnRegisterWithServer, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return done; }, 20000));
    QObject::disconnect(c);
  }
};

}  // namespace

TEST_F(ServerSimFixture, ApprovedRegistrationThenPictures) {
  StartSim("yes");
  {
    TfrmMonitorSettings dialog(form.get());
    dialog.show();
    RegisterWith(dialog);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "Success");
    EXPECT_EQ(dialog.lblServerName->text(), "SHOP-SIM");
  }
  EXPECT_EQ(Settings().ServerName(), "SHOP-SIM");
  bool shown = false;
  QObject::connect(form.get(), &TfrmVantrelDesktopMonitor::PictureShown, [&] { shown = true; });
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!form->Fetching()) form->tmrJobProgressTimer();
        return shown;
      },
      20000));
  EXPECT_FALSE(form->lblConnectionPatience()->isVisible());
  EXPECT_EQ(form->RememberedCRC().size(), 8u);
  SaveArtifact(form.get(), "monitor-serversim-qt.png");
}

TEST_F(ServerSimFixture, RefusedRegistrationAndSilentPolling) {
  StartSim("no");
  Settings().SetServerName("OLD");
  TfrmMonitorSettings dialog(form.get());
  dialog.show();
  RegisterWith(dialog);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].second.startsWith("Registration unsuccessful: ")) << messages[0].second.toStdString();
  EXPECT_TRUE(messages[0].second.contains("Not approved")) << messages[0].second.toStdString();
  EXPECT_EQ(Settings().ServerName(), "");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(TickAndWait());
  EXPECT_TRUE(form->lblConnectionPatience()->isVisible());
  EXPECT_FALSE(form->pnlError()->isVisible());
}
