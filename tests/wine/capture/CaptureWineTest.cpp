// The job progress capture under Wine against the stand-in control software: the probe captures
// like the server (1000 ms tick, search worker, copy on the user-interface thread).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "WineHarness.h"
#include "WineConsts.h"

using namespace vantrel::wine;

namespace {

const char* FormClass = "ThunderRT6FormDC";
const char* FormTitle = "Vantrel Control Software";
// The stand-in's progress window: 390 x 74, white, a black-framed bar in its upper half that fills
// with blue (0, 90, 200) from the left as the job runs.
constexpr int ProgressW = 390, ProgressH = 74;
constexpr uint32_t White = 0xFFFFFF, Black = 0x000000, Blue = 0x005AC8;

struct TProbeLog {
  struct TTick {
    long ms;
    int captures;
    std::string crc;
  };
  struct TPicture {
    int n;
    long ms;
    std::string crc;
  };
  std::vector<TTick> ticks;
  std::vector<TPicture> pictures;
};

TProbeLog ReadProbeLog(const std::string& path) {
  TProbeLog log;
  std::istringstream in(ReadFile(path));
  std::string kind;
  while (in >> kind) {
    if (kind == "tick") {
      TProbeLog::TTick t;
      in >> t.ms >> t.captures >> t.crc;
      log.ticks.push_back(t);
    } else if (kind == "picture") {
      TProbeLog::TPicture p;
      in >> p.n >> p.ms >> p.crc;
      log.pictures.push_back(p);
    } else {
      std::string rest;
      std::getline(in, rest);
    }
  }
  return log;
}

struct TBmp {
  std::vector<uint8_t> bytes;
  uint32_t U32(size_t at) const {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  }
  int Width() const { return int(U32(18)); }
  int Height() const { return int(U32(22)); }
  int Bits() const { return bytes[28] | bytes[29] << 8; }
  uint32_t Pixel(int x, int y) const {  // y from the top; 24-bit bottom-up rows
    const size_t row = (size_t(Width()) * 3 + 3) & ~size_t(3);
    const size_t at = U32(10) + size_t(Height() - 1 - y) * row + size_t(x) * 3;
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16;
  }
};

TBmp ReadBmp(const std::string& path) {
  const std::string s = ReadFile(path);
  return TBmp{std::vector<uint8_t>(s.begin(), s.end())};
}

class CaptureWine : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::string(std::getenv("VANTREL_ARTIFACTS") ? std::getenv("VANTREL_ARTIFACTS") : "/tmp") + "/capture";
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  static TWineSession& W() { return TWineSession::Get(); }
  bool Key(unsigned vk) { return W().Post(FormClass, FormTitle, WM_KEYDOWN_, vk, 0); }
  TProbeLog Log() { return ReadProbeLog(FDir + "/captures.txt"); }
  std::string FDir;
};

}  // namespace

TEST_F(CaptureWine, RunningJobIsCapturedAndPausedJobStopsChanging) {
  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {}, FDir + "/standin.log");
  ASSERT_TRUE(W().WaitWindow(FormClass, FormTitle, 15000));
  ASSERT_TRUE(Key(VK_RETURN_));  // start the job

  const auto started = std::chrono::steady_clock::now();
  TWineProcess probe(W().Exe("tests/wine/capture/VantrelCaptureProbe.exe"), {"Z:" + FDir, "40"}, FDir + "/probe.log");
  ASSERT_TRUE(WaitUntil([&] { return !Log().pictures.empty(); }, 2500)) << "no picture within about two seconds";
  const double firstAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("first_picture_seconds", std::to_string(firstAfter));

  // The picture: one pixel wider and higher than the progress window, the stand-in's pixels.
  {
    const TBmp bmp = ReadBmp(FDir + "/picture-1.bmp");
    ASSERT_GE(bmp.bytes.size(), 54u);
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.Width(), ProgressW + 1);
    EXPECT_EQ(bmp.Height(), ProgressH + 1);
    EXPECT_EQ(bmp.Bits(), 24);
    EXPECT_EQ(bmp.Pixel(1, 1), White);
    EXPECT_EQ(bmp.Pixel(ProgressW - 1, 2), White);
    EXPECT_EQ(bmp.Pixel(1, ProgressH), White);
    bool frame = false;  // the bar's left edge near x = 4
    for (int x = 3; x <= 6; ++x) frame = frame || bmp.Pixel(x, 20) == Black;
    EXPECT_TRUE(frame);
  }

  // Running: the checksum changes from tick to tick; the bar fills with blue.
  ASSERT_TRUE(WaitUntil([&] { return Log().pictures.size() >= 4; }, 6000))
      << "the running job's picture did not change";
  {
    const TProbeLog log = Log();
    const TBmp bmp = ReadBmp(FDir + "/picture-" + std::to_string(log.pictures.back().n) + ".bmp");
    EXPECT_EQ(bmp.Pixel(8, 20), Blue);
    std::set<std::string> crcs;
    for (const auto& p : log.pictures) {
      EXPECT_EQ(p.crc.size(), 8u);
      EXPECT_EQ(p.crc.find_first_not_of("0123456789ABCDEF"), std::string::npos) << p.crc;
      crcs.insert(p.crc);
    }
    EXPECT_EQ(crcs.size(), log.pictures.size());
  }

  // Paused: captures go on, the checksum stays.
  ASSERT_TRUE(Key(VK_SPACE_));
  const size_t settleTick = Log().ticks.size() + 2;  // a capture under way may still show the last second
  ASSERT_TRUE(WaitUntil([&] { return Log().ticks.size() >= settleTick + 4; }, 8000));
  const TProbeLog log = Log();
  const auto& from = log.ticks[settleTick];
  const auto& to = log.ticks.back();
  EXPECT_GE(to.captures - from.captures, 3) << "the probe stopped capturing";
  for (size_t i = settleTick; i < log.ticks.size(); ++i) EXPECT_EQ(log.ticks[i].crc, from.crc) << "tick " << i;

  probe.Kill();
  standIn.Kill();
}

TEST_F(CaptureWine, NoCapturesWhileTheKeyPadIsOpen) {
  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {}, FDir + "/standin.log");
  ASSERT_TRUE(W().WaitWindow(FormClass, FormTitle, 15000));
  ASSERT_TRUE(Key(VK_RETURN_));
  TWineProcess probe(W().Exe("tests/wine/capture/VantrelCaptureProbe.exe"), {"Z:" + FDir, "40"}, FDir + "/probe.log");
  ASSERT_TRUE(WaitUntil([&] { return !Log().pictures.empty(); }, 2500));

  ASSERT_TRUE(Key('K'));  // the stand-in opens its KeyPad ("ThunderRT6FormDC", "KeyPad")
  ASSERT_TRUE(W().WaitWindow(FormClass, "KeyPad", 5000));
  const size_t settleTick = Log().ticks.size() + 1;  // a capture already under way may still finish
  ASSERT_TRUE(WaitUntil([&] { return Log().ticks.size() >= settleTick + 3; }, 6000));
  TProbeLog log = Log();
  EXPECT_EQ(log.ticks.back().captures, log.ticks[settleTick].captures) << "captured while the KeyPad was open";
  const size_t picturesWhileOpen = log.pictures.size();

  ASSERT_TRUE(W().Post(FormClass, "KeyPad", WM_KEYDOWN_, VK_ESCAPE_, 0));
  ASSERT_TRUE(W().WaitGone(FormClass, "KeyPad", 5000));
  ASSERT_TRUE(WaitUntil([&] { return Log().pictures.size() > picturesWhileOpen; }, 3000)) << "captures did not resume";

  probe.Kill();
  standIn.Kill();
}

// The capture's copy is handed to the user-interface thread by a posted message; a message box
// answered by a sent click (the approval question, answered by automation) drops such a message
// unseen. The work it was to run must still run with the next hand-over, in order, or the capture
// waits for it for good and the picture freezes.
TEST_F(CaptureWine, WorkWhoseWakeUpABoxDroppedRunsWithTheNextHandOver) {
  TWineProcess probe(W().Exe("tests/wine/capture/VantrelHandOverProbe.exe"), {}, FDir + "/handover.log");
  const int code = probe.Wait(30000);
  const std::string out = ReadFile(FDir + "/handover.log");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("ran AB"), std::string::npos) << out;
}
