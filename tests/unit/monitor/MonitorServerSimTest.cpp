// The monitor against the server core on the simulated platform (VantrelServerSim), a separate
// process on free ports: registration through the server's approval prompt, then pictures.
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QProcess>

#include <signal.h>

#include <cstdio>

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
    form = std::make_unique<TfrmVantrelDesktopMonitor>(TMonitorContext{
        .Factory = MakeServerConnectionFactory(), .Settings = [this]() -> TSettings& { return Settings(); }});
    form->show();
  }
  void TearDown() override {
    MonitorFixture::TearDown();
    if (sim.processId() > 0) kill(pid_t(sim.processId()), SIGCONT);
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

// The server process stops (SIGSTOP: the system still accepts its connections, nothing answers):
// with the 2 s interval the error panel says so once a fetch has waited 7 s (the interval + 5 s),
// stays while the server is stopped, and the picture is back within one interval once it goes on.
TEST_F(ServerSimFixture, AStoppedServerShowsTheNoAnswerPanelWithinTheBoundAndThePictureComesBack) {
  StartSim("yes");
  {
    TfrmMonitorSettings dialog(form.get());
    dialog.show();
    RegisterWith(dialog);
  }
  form->SetRefreshInterval(2);  // the dialog put the stored 5 s on the timer
  int pictures = 0;
  QObject::connect(form.get(), &TfrmVantrelDesktopMonitor::PictureShown, [&] { ++pictures; });
  ASSERT_TRUE(WaitUntil([&] { return pictures > 0; }, 20000));

  ASSERT_EQ(kill(pid_t(sim.processId()), SIGSTOP), 0);
  QElapsedTimer stopped;
  stopped.start();
  const QString noAnswer = QStringLiteral("No answer from 127.0.0.1 for 7 s - trying to reconnect");
  auto panelShown = [&] { return form->pnlError()->isVisible() && form->lblErrorMsg()->text() == noAnswer; };
  ASSERT_TRUE(WaitUntil(panelShown, 2000 + 7000 + 3000)) << form->lblErrorMsg()->text().toStdString();
  const double toPanel = stopped.elapsed() / 1000.0;
  std::printf("error panel %.1f s after the server stopped (bound 7 s after the first unanswered poll)\n", toPanel);
  EXPECT_GE(toPanel, 7.0 - 0.5) << "shown before a fetch could have waited 7 s";
  EXPECT_LE(toPanel, 2.0 + 7.0 + 1.0) << "an interval for the next poll, then the bound";
  QTest::qWait(3500);
  EXPECT_TRUE(panelShown()) << "the panel stays while the server does not answer";
  EXPECT_DOUBLE_EQ(form->pnlErrorOpacity()->opacity(), 0.7);
  SaveArtifact(form.get(), "monitor-serversim-no-answer.png");

  const int before = pictures;
  ASSERT_EQ(kill(pid_t(sim.processId()), SIGCONT), 0);
  QElapsedTimer resumed;
  resumed.start();
  ASSERT_TRUE(WaitUntil([&] { return pictures > before && form->pnlErrorOpacity()->opacity() == 0.0; }, 10000));
  const double toPicture = resumed.elapsed() / 1000.0;
  std::printf("picture again %.1f s after the server went on (interval 2 s)\n", toPicture);
  EXPECT_LE(toPicture, 2.0 + 1.0);
}
