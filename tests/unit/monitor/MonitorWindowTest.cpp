#include <fstream>
#include <sstream>

#include <QGraphicsOpacityEffect>
#include <QSequentialAnimationGroup>

#include "core/base/Exceptions.h"
#include "core/datasnap/DSErrors.h"
#include "core/monitor/MonitorDialogRules.h"
#include "core/monitor/MonitorErrors.h"
#include "monitor/qt/MonitorWidgets.h"
#include "unit/monitor/MonitorQtFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TEST_F(MonitorFixture, FirstStartShowsThePatienceTextInASmallRedToolWindow) {
  auto& f = Open();
  EXPECT_EQ(f.windowTitle(), "Vantrel Monitor");
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ((f.windowFlags() & Qt::WindowType_Mask), Qt::Tool);
  EXPECT_EQ(f.size(), QSize(204, 31));
  EXPECT_EQ(f.palette().color(QPalette::Window), QColor::fromRgba(0xFFC10300));
  EXPECT_TRUE(f.lblConnectionPatience()->isVisible());
  EXPECT_FALSE(f.pnlError()->isVisible());
  EXPECT_EQ(f.tmrJobProgress()->interval(), 2000);
  EXPECT_TRUE(f.tmrJobProgress()->isActive());
  EXPECT_EQ(f.btnMenu()->geometry(), QRect(175, 2, 27, 27));
  // No place of its own: a window moved before the system has placed it is pinned there instead.
  EXPECT_FALSE(f.testAttribute(Qt::WA_Moved)) << "the system places a new window";
  // Only the new device ID is written; the window's place is not.
  EXPECT_EQ(Slurp(IniPath()), "[Settings]\r\nDeviceID=" + Settings().DeviceID() + "\r\n");
  // No address: the tick starts nothing.
  f.tmrJobProgressTimer();
  EXPECT_FALSE(f.Fetching());
  EXPECT_TRUE(server->Calls().empty());
}

TEST_F(MonitorFixture, FirstPictureHidesThePatienceTextAndAnUnchangedPictureTransfersNothing) {
  Configure();
  auto& f = Open();
  const std::vector<uint8_t> bmp = MakeBmp(160, 24, QColor(0xE0, 0xF0, 0xFF), "Job 42%  00:12:31");
  server->SetPicture(bmp, "1A2B3C4D");

  ASSERT_TRUE(TickAndWait());
  EXPECT_FALSE(f.lblConnectionPatience()->isVisible());
  EXPECT_EQ(f.imgJobProgress()->Picture().size(), QSize(160, 24));
  EXPECT_EQ(f.RememberedCRC(), "1A2B3C4D");
  EXPECT_EQ(server->BytesSent(), static_cast<int64_t>(bmp.size()));
  SaveArtifact(&f, "monitor-picture.png");

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(TickAndWait());
  EXPECT_EQ(server->BytesSent(), static_cast<int64_t>(bmp.size())) << "unchanged picture sent again";
  const auto calls = server->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Crc, "");
  EXPECT_EQ(calls[3].Crc, "1A2B3C4D");
  EXPECT_EQ(server->LiveModules(), 1) << "every fetch released its private module";

  // Undecodable bytes are dropped: the picture on show stays.
  server->SetPicture({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}, "99999999");
  ASSERT_TRUE(TickAndWait());
  EXPECT_EQ(f.imgJobProgress()->Picture().size(), QSize(160, 24));
}

TEST_F(MonitorFixture, RefusedDeviceAndUnreachableServerStaySilent) {
  Settings().SetIPAddress("127.0.0.1");  // device not approved
  auto& f = Open();
  server->SetPicture(MakeBmp(10, 10, Qt::white, ""), "00000001");
  ASSERT_TRUE(TickAndWait());
  Settings().SetIPAddress("10.1.1.1");  // nothing listens there
  ASSERT_TRUE(TickAndWait());
  EXPECT_TRUE(f.lblConnectionPatience()->isVisible());
  EXPECT_FALSE(f.pnlError()->isVisible());
  EXPECT_EQ(server->BytesSent(), 0);
}

TEST_F(MonitorFixture, AServerThatGoesAwayShowsInTheErrorPanelUntilItIsBack) {
  Configure();
  auto& f = Open();
  server->SetPicture(MakeBmp(10, 10, Qt::white, ""), "0000000C");
  ASSERT_TRUE(TickAndWait());
  EXPECT_FALSE(f.pnlError()->isVisible());
  server->MoveTo("127.0.0.9", 330);  // the server at the stored address is gone
  ASSERT_TRUE(TickAndWait());
  EXPECT_TRUE(f.pnlError()->isVisible());
  EXPECT_EQ(f.lblErrorMsg()->text().toStdString(),
            "EIdSocketError Socket Error # 10061, Connection refused. - trying to reconnect");
  EXPECT_EQ(f.ClientModule1()->Host(), "") << "the shared connection was renewed";
  server->MoveTo("127.0.0.1", 330);
  ASSERT_TRUE(TickAndWait());
  EXPECT_TRUE(WaitUntil([&] { return f.pnlErrorOpacity()->opacity() == 0.0; }, 6000)) << "the panel did not fade";
  EXPECT_EQ(f.RememberedCRC(), "0000000C");
}

// A server that accepts connections and never answers (its process stopped): every fetch runs out
// its bound (the interval plus 5 s); the panel says so and stays until the server answers again,
// then fades at once.
TEST_F(MonitorFixture, AServerThatStopsAnsweringHoldsThePanelUntilItAnswers) {
  Configure();
  auto& f = Open();
  server->SetPicture(MakeBmp(10, 10, Qt::white, ""), "0000000D");
  ASSERT_TRUE(TickAndWait());
  server->SetSilent(true);
  const struct {
    int intervalSeconds;
    const char* text;
  } steps[] = {{2, "No answer from 127.0.0.1 for 7 s - trying to reconnect"},
               {10, "No answer from 127.0.0.1 for 15 s - trying to reconnect"}};
  for (const auto& s : steps) {
    if (s.intervalSeconds != 2) f.SetRefreshInterval(s.intervalSeconds);
    ASSERT_TRUE(TickAndWait());
    EXPECT_TRUE(f.pnlError()->isVisible());
    EXPECT_EQ(f.lblErrorMsg()->text().toStdString(), s.text);
    EXPECT_NE(f.FloatAnimation1()->state(), QAbstractAnimation::Running) << "held, not fading";
    EXPECT_DOUBLE_EQ(f.pnlErrorOpacity()->opacity(), 0.7);
    EXPECT_EQ(f.ClientModule1()->Host(), "") << "the shared connection was renewed";
  }
  EXPECT_EQ(server->Timeouts().back(), (std::pair<int, int>{15000, 15000}));
  server->SetSilent(false);
  ASSERT_TRUE(TickAndWait());
  EXPECT_TRUE(WaitUntil([&] { return f.pnlErrorOpacity()->opacity() == 0.0; }, 1000)) << "the panel did not fade";
  EXPECT_EQ(f.RememberedCRC(), "0000000D");
}

// Every text the panel shows fits it: no line cut at its foot, no word wider than the panel.
TEST_F(MonitorFixture, ErrorTextsFitThePanel) {
  auto& f = Open();
  const std::string longPath = "/home/operator/.config/Quorvik/VantrelMonitor/MonitorSettings.ini";
  const std::vector<std::pair<std::string, std::string>> errors = {
      {"EIdSocketError", "Socket Error # 10061\nConnection refused."},
      {"EIdSocketError", "Socket Error # 10060\nConnection timed out."},
      {"EIdSocketError", "Socket Error # 11001\nHost not found."},
      {"EMonitorNoAnswer", "No answer from shop-pc-in-the-workshop.local for 305 s"},
      {"TDBXError", "Remote error: Device not authorised"},
      {"EIniFileException", "Unable to write to " + longPath},
  };
  int smallest = 99;
  for (const auto& [cls, message] : errors) {
    TMonitorErrorReport report = DescribeMonitorError(MonitorErrorKindOf(cls), cls, message);
    f.DisplayMessage(QString::fromStdString(report.Text));
    QLabel* l = f.lblErrorMsg();
    const QRect area = l->contentsRect();
    const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, area.width(), 1000), Qt::TextWordWrap, l->text());
    EXPECT_LE(need.height(), area.height()) << l->text().toStdString();
    EXPECT_LE(need.width(), area.width()) << l->text().toStdString();
    smallest = std::min(smallest, l->font().pixelSize());
  }
  EXPECT_LT(smallest, 10) << "some text needed smaller type";
  SaveArtifact(&f, "monitor-error-panel-long.png");
}

TEST_F(MonitorFixture, OneFetchAtATimeAndChangingTheAddressRePoints) {
  Configure();
  auto& f = Open();
  server->SetPicture(MakeBmp(10, 10, Qt::white, ""), "0000000A");
  server->Hold();
  f.tmrJobProgressTimer();
  ASSERT_TRUE(WaitUntil([&] { return server->Waiting() == 1; }));
  for (int i = 0; i < 3; ++i) f.tmrJobProgressTimer();  // skipped, not queued
  server->Release();
  ASSERT_TRUE(WaitUntil([&] { return !f.Fetching(); }));
  EXPECT_EQ(server->Calls().size(), 1u);
  EXPECT_EQ(f.ClientModule1()->Host(), "127.0.0.1");

  server->MoveTo("127.0.0.2", 331);
  Settings().SetIPAddress("127.0.0.2");
  Settings().SetPort(331);
  ASSERT_TRUE(TickAndWait());
  EXPECT_EQ(f.ClientModule1()->Host(), "127.0.0.2");
  EXPECT_EQ(f.ClientModule1()->Port(), 331);
  const auto calls = server->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Host, "127.0.0.2");
  EXPECT_EQ(calls[1].Crc, "0000000A") << "the checksum from the old server goes along";
}

TEST_F(MonitorFixture, ClosingWhileAFetchRunsIsSafe) {
  Configure();
  Open();
  server->SetPicture(MakeBmp(10, 10, Qt::white, ""), "0000000B");
  server->Hold();
  form->tmrJobProgressTimer();
  ASSERT_TRUE(WaitUntil([&] { return server->Waiting() == 1; }));
  form->close();
  EXPECT_EQ(form->ClientModule1(), nullptr);
  form->tmrJobProgressTimer();  // a late tick finds no shared module
  form.reset();
  server->Release();
  ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(server->LiveModules(), 0);
  EXPECT_EQ(server->Calls().size(), 1u);
}

TEST_F(MonitorFixture, ErrorPanelTextsReconnectAndFade) {
  auto& f = Open();
  RePoint(*f.ClientModule1(), "127.0.0.1", 330);

  f.ApplicationException(EStringListError("List index out of bounds (3)"));
  EXPECT_FALSE(f.pnlError()->isVisible());

  f.ApplicationException(Exception("first line\r\nsecond line"));
  EXPECT_TRUE(f.pnlError()->isVisible());
  EXPECT_EQ(f.lblErrorMsg()->text(), "Exception first line, second line");
  EXPECT_EQ(f.pnlError()->geometry(), QRect(2, 2, 200, 27));
  EXPECT_TRUE(f.pnlError()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_DOUBLE_EQ(f.pnlErrorOpacity()->opacity(), 0.7);
  EXPECT_EQ(f.FloatAnimation1()->state(), QAbstractAnimation::Running);
  EXPECT_EQ(f.FloatAnimation1()->duration(), 3200);

  // A second message within the hold replaces the text and restarts the hold.
  f.FloatAnimation1()->setCurrentTime(2500);
  f.ApplicationException(EIdSocketError("Connection refused"));
  EXPECT_EQ(f.lblErrorMsg()->text(), "EIdSocketError Connection refused - trying to reconnect");
  EXPECT_EQ(f.FloatAnimation1()->currentTime(), 0);
  EXPECT_EQ(f.ClientModule1()->Host(), "") << "the shared connection is renewed";
  EXPECT_EQ(f.ClientModule1()->Port(), 9120);
  SaveArtifact(&f, "monitor-error-panel.png");

  f.FloatAnimation1()->setCurrentTime(3100);
  EXPECT_NEAR(f.pnlErrorOpacity()->opacity(), 0.35, 0.01);
  f.FloatAnimation1()->setCurrentTime(3200);
  EXPECT_NEAR(f.pnlErrorOpacity()->opacity(), 0.0, 0.001);
}

TEST_F(MonitorFixture, GearOpensTheSettingsDialogWhileAMessageIsShown) {
  auto& f = Open();
  f.DisplayMessage("Exception something");
  QString seen;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal) {
      seen = modal->windowTitle();
      modal->close();
    }
  });
  QTest::mouseClick(f.btnMenu(), Qt::LeftButton, {}, QPoint(13, 13));
  EXPECT_EQ(seen, "Settings");
}

TEST_F(MonitorFixture, WindowPositionIsSavedOnMovesAndRestoredAtTheNextStart) {
  auto& f = Open();
  f.move(120, 80);
  ASSERT_TRUE(WaitUntil([&] { return ReadValue(TIniFile(IniPath()), MonitorIni::WindowLeft, -1) == 120; }));
  EXPECT_EQ(ReadValue(TIniFile(IniPath()), MonitorIni::WindowTop, -1), 80);
  form.reset();

  const std::string before = Slurp(IniPath());
  auto& again = Open();
  EXPECT_EQ(again.pos(), QPoint(120, 80));
  QCoreApplication::processEvents();
  EXPECT_EQ(Slurp(IniPath()), before) << "restoring does not write the position back";
}

TEST_F(MonitorFixture, AnUnwritableSettingsFileIsShownInTheErrorPanel) {
  iniFolder = dir.File("no-such-folder");
  auto& f = Open();
  EXPECT_TRUE(f.pnlError()->isVisible());
  // The path is too long for the panel: its leading folders give way.
  const std::string shown = f.lblErrorMsg()->text().toStdString();
  EXPECT_EQ(shown.rfind("EIniFileException Unable to write to ", 0), 0u) << shown;
  EXPECT_NE(shown.find(".../"), std::string::npos) << shown;
  EXPECT_NE(shown.find("/no-such-folder/MonitorSettings.ini"), std::string::npos) << shown;
  EXPECT_TRUE(f.IsLoaded()) << "the window goes on";
  EXPECT_EQ(Settings().DeviceID().size(), 36u) << "the new device ID is kept in memory";
}

TEST_F(MonitorFixture, TheJobLineShowsUnderThePictureOnlyWhileTheServerTellsIt) {
  Configure();
  auto& f = Open();
  server->SetPicture(MakeBmp(160, 24, QColor(0xE0, 0xF0, 0xFF), "Job 42%  00:42:10"), "1A2B3C4D");
  ASSERT_TRUE(TickAndWait());  // a server without GetJobState: the window as it always was
  EXPECT_FALSE(f.lblJobStrip()->isVisible());
  EXPECT_EQ(f.height(), kMonitorClientHeight);

  const struct {
    const char* Json;
    const char* Text;
    const char* Shot;
  } states[] = {
      {R"({"state":"running","elapsed":2530})", "Running 0:42:10", "monitor-job-running.png"},
      {R"({"state":"still","for":180})", "Still for 3 min", "monitor-job-still.png"},
      {R"({"state":"ended","lastEnd":"2026-12-14T14:32:05","lastDuration":4320})", "Ended 14:32 after 1 h 12 min",
       "monitor-job-ended.png"},
  };
  server->MoveTo("127.0.0.1", 331);  // a server that tells it
  Settings().SetPort(331);
  for (const auto& s : states) {
    server->SetJobState(s.Json);
    ASSERT_TRUE(TickAndWait());
    EXPECT_TRUE(f.lblJobStrip()->isVisible()) << s.Json;
    EXPECT_EQ(f.lblJobStrip()->text().toStdString(), s.Text);
    EXPECT_EQ(f.height(), kMonitorClientHeight + kJobStripHeight);
    SaveArtifact(&f, s.Shot);
  }
}
