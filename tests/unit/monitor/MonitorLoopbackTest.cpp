// The monitor against the remote-method engine over real sockets on free ports.
#include "core/monitor/MonitorClientModule.h"
#include "monitor/qt/MonitorWidgets.h"
#include "unit/monitor/LoopbackMonitorServer.h"
#include "unit/monitor/MonitorQtFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct LoopbackFixture : MonitorFixture {
  std::unique_ptr<TLoopbackMonitorServer> a = std::make_unique<TLoopbackMonitorServer>();
  std::unique_ptr<TLoopbackMonitorServer> b = std::make_unique<TLoopbackMonitorServer>();

  TfrmVantrelDesktopMonitor& OpenReal() {
    form = std::make_unique<TfrmVantrelDesktopMonitor>(TMonitorContext{
        .Factory = MakeServerConnectionFactory(), .Settings = [this]() -> TSettings& { return Settings(); }});
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return *form;
  }
  void PointAt(TLoopbackMonitorServer& s) {
    Settings().SetIPAddress("127.0.0.1");
    Settings().SetPort(s.Port());
  }
  void TearDown() override {
    a->State->Release();
    b->State->Release();
    MonitorFixture::TearDown();
    a.reset();
    b.reset();
  }
};

}  // namespace

TEST_F(LoopbackFixture, PicturesUnchangedChecksumsRefusedDevicesAndRePointing) {
  PointAt(*a);
  auto& f = OpenReal();
  const std::vector<uint8_t> bmp = MakeBmp(180, 27, QColor(0xF0, 0xF0, 0xF0), "Line 1234 of 5000  24%");
  a->State->SetPicture(bmp, "5E6F7A8B");

  // Not approved yet: silent.
  ASSERT_TRUE(TickAndWait());
  EXPECT_TRUE(f.lblConnectionPatience()->isVisible());
  EXPECT_FALSE(f.pnlError()->isVisible());

  a->State->Approve(Settings().DeviceID());
  ASSERT_TRUE(TickAndWait());
  EXPECT_FALSE(f.lblConnectionPatience()->isVisible());
  EXPECT_EQ(f.imgJobProgress()->Picture().size(), QSize(180, 27));
  EXPECT_EQ(f.RememberedCRC(), "5E6F7A8B");
  SaveArtifact(&f, "monitor-picture-loopback.png");
  ASSERT_TRUE(TickAndWait());
  EXPECT_EQ(a->State->BytesSent(), static_cast<int64_t>(bmp.size())) << "an unchanged picture travelled again";

  // Another server: the shared connection is re-pointed and the old checksum goes along.
  PointAt(*b);
  b->State->Approve(Settings().DeviceID());
  ASSERT_TRUE(TickAndWait());
  EXPECT_EQ(f.ClientModule1()->Port(), b->Port());
  const auto calls = b->State->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Crc, "5E6F7A8B");
}

TEST_F(LoopbackFixture, RegistrationOverTheWire) {
  a->State->SetName("CNC-PC");
  OpenReal();
  TfrmMonitorSettings dialog(form.get());
  dialog.show();
  const struct {
    bool approves;
    const char* message;
    const char* name;
  } steps[] = {{true, "Success", "CNC-PC"}, {false, "Registration unsuccessful: ", ""}};
  for (const auto& s : steps) {
    a->State->SetOperatorApproves(s.approves);
    bool done = false;
    auto c = QObject::connect(&dialog, &TfrmMonitorSettings::RegistrationCompleted, [&] { done = true; });
    dialog.edtIPAddress->setText("127.0.0.1");
    dialog.edtPort->setValue(a->Port());
    QTest::mouseClick(dialog.btnRegisterWithServer, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    QObject::disconnect(c);
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().second.startsWith(s.message)) << messages.back().second.toStdString();
    EXPECT_EQ(Settings().ServerName(), s.name);
  }
  EXPECT_TRUE(messages.back().second.contains("Not approved"));
}

TEST_F(LoopbackFixture, ClosingWhileAFetchIsOnTheWireIsSafe) {
  PointAt(*a);
  OpenReal();
  a->State->Approve(Settings().DeviceID());
  const std::vector<uint8_t> bmp = MakeBmp(10, 10, Qt::white, "");
  a->State->SetPicture(bmp, "0000000C");
  a->State->Hold();
  form->tmrJobProgressTimer();
  ASSERT_TRUE(WaitUntil([&] { return a->State->Waiting() == 1; }));
  form->close();
  form.reset();
  a->State->Release();
  ASSERT_TRUE(TMonitorWorkers::WaitAll(10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(a->State->BytesSent(), static_cast<int64_t>(bmp.size())) << "the fetch ran to its end";
}
