#pragma once
// Fixture of the monitor's window tests: an offscreen Qt application, a settings file in a fresh
// folder, the in-process fake server and the main window bound to both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

#include "core/monitor/SettingsClass.h"
#include "core/monitor/MonitorWorkers.h"
#include "monitor/qt/SettingsForm.h"
#include "monitor/qt/VantrelDesktopMonitorForm.h"
#include "unit/TempDir.h"
#include "unit/monitor/FakeMonitorServer.h"

namespace vantrel::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_monitor_qt";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Waits, handling events, until cond holds (at most timeoutMs).
template <typename F>
bool WaitUntil(F cond, int timeoutMs = 10000) {
  return QTest::qWaitFor(cond, timeoutMs);
}

// A job progress picture as the server sends it: a BMP file.
inline std::vector<uint8_t> MakeBmp(int w, int h, QColor ground, const QString& text) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(ground);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.drawText(img.rect(), Qt::AlignCenter, text);
  p.end();
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void SaveArtifact(QWidget* w, const QString& name) {
  const QString dir = QStringLiteral(VANTREL_ARTIFACTS_DIR);
  QDir().mkpath(dir);
  w->grab().save(dir + "/" + name);
}

struct MonitorFixture : ::testing::Test {
  TTempDir dir;
  std::shared_ptr<TFakeMonitorServer> server = TFakeMonitorServer::Make("127.0.0.1", 330);
  std::unique_ptr<TSettings> settings;
  std::unique_ptr<TfrmVantrelDesktopMonitor> form;
  std::vector<std::pair<TfrmMonitorSettings::TMessageKind, QString>> messages;

  void SetUp() override {
    App();
    TfrmMonitorSettings::SetMessageShower(
        [this](QWidget*, TfrmMonitorSettings::TMessageKind k, const QString& t) { messages.emplace_back(k, t); });
  }
  void TearDown() override {
    form.reset();
    TfrmMonitorSettings::SetMessageShower(nullptr);
    server->Release();
    EXPECT_TRUE(TMonitorWorkers::WaitAll(10000));
    QCoreApplication::processEvents();
  }
  std::string iniFolder;  // empty: the fixture's folder
  std::string IniPath() const { return MonitorIniPath(iniFolder.empty() ? dir.Str() : iniFolder); }
  TSettings& Settings() {
    if (!settings) {
      settings = std::make_unique<TSettings>(IniPath());
      settings->LoadSettings();
    }
    return *settings;
  }
  TfrmVantrelDesktopMonitor& Open() {
    form = std::make_unique<TfrmVantrelDesktopMonitor>(
        TMonitorContext{.Factory = server->Factory(), .Settings = [this]() -> TSettings& { return Settings(); }});
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return *form;
  }
  // Points the monitor at the fake server with an approved device.
  void Configure() {
    Settings().SetIPAddress("127.0.0.1");
    Settings().SetPort(330);
    server->Approve(Settings().DeviceID());
  }
  // One tick of the poll timer, waiting for the fetch it starts to complete.
  bool TickAndWait() {
    bool done = false;
    auto c = QObject::connect(form.get(), &TfrmVantrelDesktopMonitor::FetchCompleted, [&] { done = true; });
    form->tmrJobProgressTimer();
    const bool started = form->Fetching();
    const bool ok = started && WaitUntil([&] { return done; });
    QObject::disconnect(c);
    return ok;
  }
};

}  // namespace vantrel::test
