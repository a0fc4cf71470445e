#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "BmpReader.h"
#include "ControlForms.h"
#include "ManualUiDispatcher.h"
#include "unit/TempDir.h"
#include "core/capture/BmpWriter.h"
#include "core/capture/Crc32.h"
#include "core/capture/JobProgressCapture.h"
#include "sim/SimPixelCapture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The test's own thread is the user-interface thread.
class JobProgressCaptureTest : public ::testing::Test {
 protected:
  JobProgressCaptureTest() {
    Job = AddControlForm(Windows, {100, 200, 140, 220});  // a 40 x 20 progress window
    Pixels.Fill(Job.User2, 40, 20, 0x336699);
  }

  // Runs the hand-over of the outstanding search until it has ended (a search that finds nothing
  // ends on the worker without one).
  void Settle() {
    EXPECT_TRUE(test::WaitFor([&] {
      if (Ui.Pending()) Ui.RunNext();
      return !Capture.SearchOutstanding();
    }));
  }
  void TickAndSettle() {
    Capture.Tick();
    Settle();
  }
  std::vector<uint8_t> Picture() {
    std::string crc;
    return Picture_.CopyJobProgress(crc);
  }

  TSimWindowSystem Windows;
  TSimPixelCapture Pixels;
  TManualUiDispatcher Ui;
  TRunningValues Values;
  TCurrentPicture Picture_;
  TControlForm Job;
  TJobProgressCapture Capture{Windows, Pixels, Ui, Values, Picture_};
};

}  // namespace

TEST_F(JobProgressCaptureTest, CapturesProgressWindowStretchedOntoOneMorePixelEachWay) {
  Pixels.SetPixel(Job.User2, 0, 0, 0xFF0000);
  Pixels.SetPixel(Job.User2, 39, 19, 0x00FF00);
  TickAndSettle();
  EXPECT_EQ(Capture.ImageSourceHandle(), Job.User2);
  const std::vector<uint8_t> bmp = Picture();
  ASSERT_FALSE(bmp.empty());
  const TBmpFields f = ReadBmpFields(bmp);
  EXPECT_EQ(f.Width, 41);
  EXPECT_EQ(f.Height, 21);
  EXPECT_EQ(bmp.size(), BmpFileSize(41, 21));
  EXPECT_EQ(BmpPixel(bmp, 0, 0), 0xFF0000u);
  EXPECT_EQ(BmpPixel(bmp, 40, 20), 0x00FF00u);
  EXPECT_EQ(BmpPixel(bmp, 20, 10), 0x336699u);
  EXPECT_EQ(Picture_.Crc(), CrcOfStream(bmp, ImageCrcInitial));
  EXPECT_EQ(Pixels.Captures(), 1);
}

TEST_F(JobProgressCaptureTest, IdenticalPixelsGiveIdenticalChecksums) {
  TickAndSettle();
  const std::string first = Picture_.Crc();
  ASSERT_EQ(first.size(), 8u);
  TickAndSettle();
  EXPECT_EQ(Pixels.Captures(), 2);  // captured again, same result
  EXPECT_EQ(Picture_.Crc(), first);
  Pixels.SetPixel(Job.User2, 5, 5, 0x000001);
  TickAndSettle();
  EXPECT_NE(Picture_.Crc(), first);
}

TEST_F(JobProgressCaptureTest, NoSearchWhileBroadcastOffOrKeyPadOpen) {
  Values.Set(ServerIni::BroadcastProgress, false);
  Capture.Tick();
  EXPECT_FALSE(Capture.SearchOutstanding());
  Values.Set(ServerIni::BroadcastProgress, true);

  // The KeyPad is always found by these two texts (class without case, as FindWindowW compares).
  const TWindowHandle keyPad = Windows.CreateWindow("THUNDERRT6FORMDC", "KeyPad", 0, false);
  Capture.Tick();
  EXPECT_FALSE(Capture.SearchOutstanding());
  Windows.DestroyWindow(keyPad);
  Windows.CreateWindow("ThunderRT6FormDC", "KeyPad Settings");  // another title is no KeyPad
  TickAndSettle();
  EXPECT_EQ(Pixels.Captures(), 1);
  EXPECT_TRUE(Picture_.HasPicture());
}

TEST_F(JobProgressCaptureTest, OneSearchAtATime) {
  Capture.Tick();
  Ui.WaitForWork();  // the worker has found the window and waits for the copy
  Capture.Tick();    // outstanding: no second worker
  Capture.Tick();
  Settle();
  EXPECT_EQ(Ui.Pending(), 0u);
  EXPECT_EQ(Pixels.Captures(), 1);
  TickAndSettle();  // ended: the next tick searches again
  EXPECT_EQ(Pixels.Captures(), 2);
}

TEST_F(JobProgressCaptureTest, FailedCapturesLeaveThePreviousPicture) {
  TickAndSettle();
  const std::vector<uint8_t> before = Picture();
  const std::string crc = Picture_.Crc();
  Pixels.Fill(Job.User2, 40, 20, 0xFFFFFF);  // anything new would differ

  // The window closes between the search and the copy.
  Capture.Tick();
  Ui.WaitForWork();
  Windows.DestroyWindow(Job.Form);
  Settle();
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Picture_.Crc(), crc);

  // No progress window at all; then a copy that fails with an error.
  TickAndSettle();
  Job = AddControlForm(Windows);
  Pixels.Fill(Job.User2, 40, 20, 0xFFFFFF);
  Pixels.SetOnCapture([](TWindowHandle) { throw std::runtime_error("The handle is invalid"); });
  TickAndSettle();
  EXPECT_EQ(Pixels.Captures(), 2);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Picture_.Crc(), crc);

  // A window that cannot be read; then an empty one.
  Pixels.SetOnCapture({});
  Pixels.Forget(Job.User2);
  TickAndSettle();
  Windows.SetRect(Job.User2, {10, 10, 10, 30});
  TickAndSettle();
  EXPECT_EQ(Picture_.Crc(), crc);

  // The next tick after the failures captures again.
  Windows.SetRect(Job.User2, {10, 10, 50, 30});
  Pixels.Fill(Job.User2, 40, 20, 0xFFFFFF);
  TickAndSettle();
  EXPECT_NE(Picture_.Crc(), crc);
}

TEST_F(JobProgressCaptureTest, SearchesRunOnOneLowerPriorityWorker) {
  std::atomic<int> lowered{0};
  std::thread::id worker;
  TJobProgressCapture capture(Windows, Pixels, Ui, Values, Picture_, [&] {
    worker = std::this_thread::get_id();
    ++lowered;
  });
  // Looks with and without a progress window: one worker, started once, serves them all.
  for (int look = 0; look < 4; ++look) {
    if (look == 2) Windows.DestroyWindow(Job.Form);
    capture.Tick();
    EXPECT_TRUE(test::WaitFor([&] {
      if (Ui.Pending()) Ui.RunNext();
      return !capture.SearchOutstanding();
    }));
  }
  EXPECT_EQ(lowered, 1);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(Pixels.Captures(), 2);
  EXPECT_TRUE(Picture_.HasPicture());
}

TEST_F(JobProgressCaptureTest, DestroyedWhileWorkerWaitsForTheCopy) {
  {
    TJobProgressCapture capture(Windows, Pixels, Ui, Values, Picture_);
    capture.Tick();
    Ui.WaitForWork();
  }  // must not hang; what the worker handed over is dropped
  while (Ui.Pending()) Ui.RunNext();
  EXPECT_EQ(Pixels.Captures(), 0);
  EXPECT_FALSE(Picture_.HasPicture());
}

namespace {

// Counts the questions asked of the window system (every call), and the class enumerations apart;
// both under one lock, so that a snapshot taken while the worker looks is consistent.
class TCountingWindows : public IWindowSystem {
 public:
  struct TCounts {
    int Questions = 0, ClassEnumerations = 0;
  };
  explicit TCountingWindows(IWindowSystem& inner) : FInner(inner) {}
  TCounts Counts() {
    std::lock_guard<std::mutex> g(FLock);
    return FCounts;
  }
  TWindowHandle FindTopLevel(const std::string& c, const std::string& t) override {
    Count();
    return FInner.FindTopLevel(c, t);
  }
  void EnumTopLevel(const std::function<bool(TWindowHandle)>& v) override {
    Count();
    FInner.EnumTopLevel(v);
  }
  void EnumTopLevelOfClass(const std::string& c, const std::function<bool(TWindowHandle)>& v) override {
    Count(true);
    FInner.EnumTopLevelOfClass(c, v);
  }
  bool IsVisible(TWindowHandle w) override {
    Count();
    return FInner.IsVisible(w);
  }
  std::string ClassName(TWindowHandle w) override {
    Count();
    return FInner.ClassName(w);
  }
  std::string Text(TWindowHandle w) override {
    Count();
    return FInner.Text(w);
  }
  TWindowHandle FindChild(TWindowHandle p, TWindowHandle a, const std::string& c) override {
    Count();
    return FInner.FindChild(p, a, c);
  }
  bool GetRect(TWindowHandle w, TRect& r) override {
    Count();
    return FInner.GetRect(w, r);
  }
  std::string LocaleLower(const std::string& s) override { return FInner.LocaleLower(s); }
  TWindowHandle FocusWindow() override {
    Count();
    return FInner.FocusWindow();
  }
  uint32_t WindowThread(TWindowHandle w) override {
    Count();
    return FInner.WindowThread(w);
  }

 private:
  void Count(bool classEnumeration = false) {
    std::lock_guard<std::mutex> g(FLock);
    ++FCounts.Questions;
    if (classEnumeration) ++FCounts.ClassEnumerations;
  }
  IWindowSystem& FInner;
  std::mutex FLock;
  TCounts FCounts;
};

}  // namespace

// Paced by its worker (1 ms here), the capture makes Tick's checks there: one copy outstanding at a
// time, none while the KeyPad is open, and with no form of the control software a look asks the
// window system one question and leaves the user-interface thread alone.
TEST_F(JobProgressCaptureTest, PacedLooksMakeTheTicksChecksOnTheWorker) {
  TCountingWindows counted(Windows);
  std::thread::id worker;
  auto capture = std::make_unique<TJobProgressCapture>(counted, Pixels, Ui, Values, Picture_,
                                                       [&] { worker = std::this_thread::get_id(); });
  // Several looks have run: a look asks at least one question and at most eight.
  const auto lookedAgain = [&] {
    const int from = counted.Counts().Questions;
    return test::WaitFor([&] { return counted.Counts().Questions >= from + 3 * 8; });
  };
  capture->LookEvery(1);

  for (int copy = 1; copy <= 2; ++copy) {
    Ui.WaitForWork();
    EXPECT_TRUE(capture->SearchOutstanding());
    EXPECT_EQ(Ui.Pending(), 1u);  // no second search while the copy waits
    Ui.RunNext();
    EXPECT_EQ(Pixels.Captures(), copy);
  }
  EXPECT_EQ(capture->ImageSourceHandle(), Job.User2);
  EXPECT_NE(worker, std::this_thread::get_id());

  const TWindowHandle keyPad = Windows.CreateWindow("ThunderRT6FormDC", "KeyPad", 0, false);
  ASSERT_TRUE(test::WaitFor([&] {
    if (Ui.Pending()) Ui.RunNext();  // a copy found before the KeyPad opened
    return !capture->SearchOutstanding();
  }));
  const int captures = Pixels.Captures();
  ASSERT_TRUE(lookedAgain());
  EXPECT_EQ(Ui.Pending(), 0u);
  EXPECT_EQ(Pixels.Captures(), captures);

  Windows.DestroyWindow(keyPad);
  Windows.DestroyWindow(Job.Form);
  ASSERT_TRUE(lookedAgain());  // what was under way when the forms went has ended
  while (Ui.Pending()) Ui.RunNext();
  const TCountingWindows::TCounts from = counted.Counts();
  ASSERT_TRUE(lookedAgain());
  EXPECT_EQ(capture->ImageSourceHandle(), 0u);
  capture.reset();  // no look after this
  const TCountingWindows::TCounts to = counted.Counts();
  EXPECT_EQ(to.Questions - from.Questions, to.ClassEnumerations - from.ClassEnumerations);
  EXPECT_EQ(Ui.Pending(), 0u);
}

// A hand-over whose wake-up message was lost (a dialog box's loop dropped it) stays queued until a
// later message runs everything queued. Paced looks give it up after a few periods and hand over
// again; the given-up one copies nothing when it finally runs, and the pictures go on.
TEST_F(JobProgressCaptureTest, PacedLooksGiveUpALostHandOver) {
  Capture.LookEvery(20);  // given up after 60 ms; the test runs what arrives within 10 ms
  Ui.WaitForWork();       // this one is never run in time: its message was lost
  ASSERT_TRUE(test::WaitFor([&] { return Ui.Pending() >= 2; })) << "the capture waits for the lost copy for good";
  EXPECT_TRUE(Capture.SearchOutstanding());
  Ui.RunNext();  // the lost one, run at last
  EXPECT_EQ(Pixels.Captures(), 0);
  ASSERT_TRUE(test::WaitFor([&] {
    while (Ui.Pending()) Ui.RunNext();
    return Pixels.Captures() >= 3;
  }));
  EXPECT_FALSE(Picture().empty());
}

TEST_F(JobProgressCaptureTest, EachLookIsReportedForTheJobState) {
  std::mutex lock;
  std::vector<std::string> looks;
  Capture.SetOnLook([&](bool found, const std::string& crc) {
    std::lock_guard<std::mutex> g(lock);
    looks.push_back(found ? crc : "-");
  });
  TickAndSettle();  // found and copied
  Capture.Tick();   // closes between the search and the copy
  Ui.WaitForWork();
  Windows.DestroyWindow(Job.Form);
  Settle();
  TickAndSettle();  // no progress window
  const TWindowHandle keyPad = Windows.CreateWindow("ThunderRT6FormDC", "KeyPad");
  Capture.Tick();  // KeyPad open: no look
  Windows.DestroyWindow(keyPad);
  Values.Set(ServerIni::BroadcastProgress, false);
  Capture.Tick();  // capture off: no look
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(looks, (std::vector<std::string>{Picture_.Crc(), "-", "-"}));
}
