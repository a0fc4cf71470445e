// The Windows monitor as a user gets it: VantrelMonitor.exe written by ExtractDesktopMonitor (called
// over TCP) starts without a settings file, makes one with a new device ID, registers through the
// server's approval box and shows the stand-in's job picture fetched from the Windows server
// (checked pixel by pixel on the screen). Its polls go through a counting relay, so an unchanged
// picture is seen to cost no picture bytes and the poll interval is seen to follow the slider.
// A server that stops answering (the relay stops forwarding) shows the error panel within the
// bound; stopping the server shows it too; it goes when the server answers again. The server tells
// the job's state: the window grows by a line under the picture, which says how the job goes while
// it runs, stands still and ends; on still and ended the monitor asks Windows for a balloon and a
// beep (recorded through VANTREL_MONITOR_ALERT_ECHO), as the switches in Settings say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "ByteCountingProxy.h"
#include "ServerClient.h"
#include "WineConsts.h"
#include "WineHarness.h"
#include "core/base/DeviceCode.h"
#include "WineScreen.h"
#include "core/base/Exceptions.h"
#include "monitor/win32/MonitorIds.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;
using namespace vantrel::monitorids;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const std::string Main = kMainClass, MainTitle = "Vantrel Monitor";
const std::string Dialog = kSettingsClass, DialogTitle = "Settings";

void Pause(int ms) {
  WaitUntil([] { return false; }, ms);
}

std::string Artifacts() {
  const char* a = std::getenv("VANTREL_ARTIFACTS");
  std::string dir = a ? a : "/tmp";
  fs::create_directories(dir);
  return dir;
}

struct TRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

class MonitorWindows : public ::testing::Test {
 protected:
  static TWineSession& W() { return TWineSession::Get(); }

  void SetUp() override {
    W().ResetServerSettings();
    // A job stands still after a few seconds without a change, not two minutes.
    fs::create_directories(W().UnixPath(ServerSettingsFolder));
    std::ofstream(W().UnixPath(ServerSettingsFolder) + "/VantrelProServer.ini", std::ios::binary)
        << "[Settings]\r\nJobStillSeconds=" << kStillSeconds << "\r\n";
    // What the monitor asks Windows for on a job alert.
    FAlerts = W().StateDir() + "/monitor-alerts.txt";
    fs::remove(FAlerts);
    setenv("VANTREL_MONITOR_ALERT_ECHO", ("Z:" + FAlerts).c_str(), 1);
    // The prefix links the Desktop to the user's home; the test gets a Desktop of its own.
    for (const auto& user : fs::directory_iterator(W().Prefix() + "/drive_c/users")) {
      if (user.path().filename() == "Public") continue;
      const fs::path desktop = user.path() / "Desktop";
      if (fs::is_symlink(desktop)) fs::remove(desktop);
      fs::remove_all(desktop / "VantrelMonitor Windows");
      fs::create_directories(desktop);
      FDesktop = desktop.string();
    }
  }

  void StartServer() {
    FServer = std::make_unique<TWineProcess>(W().Exe("src/server/VantrelProServer.exe"), std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000)) << "server not listening on 330";
  }
  void StopServer() {
    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
    EXPECT_EQ(FServer->Wait(15000), 0);
    FServer.reset();
  }

  TRect Client(const std::string& cls, const std::string& title) {
    std::istringstream in(W().Driver({"client", cls, title}).Out);
    TRect r;
    in >> r.X >> r.Y >> r.W >> r.H;
    return r;
  }
  TRect WindowRect(const std::string& cls, const std::string& title) {
    std::istringstream in(W().Driver({"rect", cls, title}).Out);
    TRect r;
    int right = 0, bottom = 0;
    in >> r.X >> r.Y >> right >> bottom;
    r.W = right - r.X;
    r.H = bottom - r.Y;
    return r;
  }
  TRgbImage Screen(const std::string& name = "monitor-windows-screen.bmp") {
    FLastShot = W().StateDir() + "/" + name;
    W().Driver({"screenshot", "Z:" + FLastShot});
    return ReadBmpFile(FLastShot);
  }
  std::string Controls() { return W().Driver({"controls", Dialog, DialogTitle}).Out; }
  // A driver run under load now and then comes back without output: a control that is not listed
  // is asked for again for a few seconds before it counts as missing.
  std::string ControlText(int id) {
    std::smatch m;
    const std::regex line("(^|\n)" + std::to_string(id) + " [^ ]+ \"([^\"]*)\"");
    std::string text = "<none>";
    WaitUntil(
        [&] {
          const std::string all = Controls();
          if (!std::regex_search(all, m, line)) return false;
          text = m[2].str();
          return true;
        },
        5000);
    return text;
  }
  // Whether control id of the dialog takes input (a control that is not found fails the test).
  bool Enabled(int id) {
    const TDriverResult r = W().Driver({"enabled", Dialog, DialogTitle, std::to_string(id)});
    EXPECT_TRUE(r.Ok()) << "no control " << id;
    return r.Out == "1\n";
  }

  // The server's current picture, fetched with the monitor's (approved) device ID.
  TRgbImage ServerPicture(const std::string& device, size_t* bytes = nullptr) {
    auto c = ServerClient();
    std::string crc;
    const TBytes* p = c->dtmdlServerMethods()->GetJobProgress(device, crc);
    if (bytes) *bytes = p ? p->size() : 0;
    return p ? ReadBmp(*p) : TRgbImage{};
  }
  // Share of the monitor's picture area (the top 31 rows, above the job's line when it shows) that
  // differs from the picture drawn at its own size, centred and cut (1 when the monitor is not found).
  double PictureMismatch(const TRgbImage& picture) {
    const TRect c = Client(Main, MainTitle);
    const TRgbImage screen = Screen();
    if (screen.Empty() || c.W != 204 || (c.H != 31 && c.H != 31 + 14) || picture.Empty()) return 1;
    const int ax = c.X + 2, ay = c.Y + 2, aw = c.W - 2 - 27 - 2 - 2, ah = 31 - 4;
    const int px = ax + (aw - picture.Width) / 2, py = ay + (ah - picture.Height) / 2;
    int differ = 0;
    for (int y = ay; y < ay + ah; ++y)
      for (int x = ax; x < ax + aw; ++x) {
        const int sx = x - px, sy = y - py;
        const uint32_t want =
            sx >= 0 && sy >= 0 && sx < picture.Width && sy < picture.Height ? picture.At(sx, sy) : 0xC10300;
        if (screen.At(x, y) != want) ++differ;
      }
    return double(differ) / (aw * ah);
  }
  // The error panel: the left edge of the client area (inside the 2-pixel padding, left of the
  // text) shows the panel's red at 0.7 over the picture.
  bool ErrorPanelShown(const TRgbImage& picture) {
    const TRect c = Client(Main, MainTitle);
    const TRgbImage screen = Screen();
    if (screen.Empty() || picture.Empty()) return false;
    const int ax = c.X + 2, ay = c.Y + 2, aw = c.W - 2 - 27 - 2 - 2, ah = 31 - 4;
    const int px = ax + (aw - picture.Width) / 2, py = ay + (ah - picture.Height) / 2;
    int match = 0, total = 0;
    for (int y = ay + 1; y < ay + ah - 1; ++y) {
      const int x = ax + 1;
      const uint32_t under = picture.At(x - px, y - py), got = screen.At(x, y);
      bool ok = true;
      for (int shift : {16, 8, 0}) {
        const int panel = (0xEB1A1A >> shift) & 0xFF, base = (under >> shift) & 0xFF;
        const int want = int(panel * 0.7 + base * 0.3 + 0.5);
        if (std::abs(int((got >> shift) & 0xFF) - want) > 6) ok = false;
      }
      match += ok;
      ++total;
    }
    return total > 0 && match == total;
  }
  // The job's line: the window is 14 rows taller and the line holds white text on the red ground.
  bool JobLineShown() {
    const TRect c = Client(Main, MainTitle);
    const TRgbImage screen = Screen();
    if (screen.Empty() || c.H != 31 + 14) return false;
    int white = 0;
    for (int y = c.Y + 31; y < c.Y + c.H; ++y)
      for (int x = c.X + 2; x < c.X + c.W - 2; ++x) {
        const uint32_t p = screen.At(x, y);
        white += (p >> 16) >= 0xE0 && ((p >> 8) & 0xFF) >= 0xE0 && (p & 0xFF) >= 0xE0;
      }
    return white > 20;
  }
  void SaveShot(const std::string& png, const TRect& r, int margin = 0) {
    EXPECT_TRUE(
        CropToPng(FLastShot, r.X - margin, r.Y - margin, r.W + 2 * margin, r.H + 2 * margin, Artifacts() + "/" + png));
  }
  // A real mouse click on the gear.
  void ClickGear() {
    const TRect c = Client(Main, MainTitle);
    W().Driver({"mouse", "move", std::to_string(c.X + c.W - 2 - 13), std::to_string(c.Y + c.H / 2)});
    W().Driver({"mouse", "down"});
    W().Driver({"mouse", "up"});
  }
  // Through the window's system menu entry "Settings...".
  void OpenSettings() {
    W().Post(Main, MainTitle, WM_SYSCOMMAND_, 0x0010);
    ASSERT_TRUE(W().WaitWindow(Dialog, DialogTitle, 10000));
  }
  void CloseSettings() {
    W().Post(Dialog, DialogTitle, WM_COMMAND_, idClose);
    ASSERT_TRUE(W().WaitGone(Dialog, DialogTitle, 10000));
  }
  void Slider(int seconds) {
    ASSERT_TRUE(
        W().Driver({"slider", Dialog, DialogTitle, std::to_string(idRefreshInterval), std::to_string(seconds)}).Ok());
    EXPECT_EQ(ControlText(idRefreshIntervalLabel), "Job refresh interval: " + std::to_string(seconds) + " seconds");
  }
  // Register in the open dialog: the controls lock, the operator approves, "Success" comes.
  // shot: a picture of the dialog beside the server's approval box while it waits, when named.
  void Register(const std::string& ip, int port, const char* shot = nullptr) {
    W().Driver({"settext", Dialog, DialogTitle, std::to_string(idIPAddress), ip});
    W().Driver({"settext", Dialog, DialogTitle, std::to_string(idPort), std::to_string(port)});
    W().Post(Dialog, DialogTitle, WM_COMMAND_, idRegisterWithServer);
    // The server holds the call until the operator answers: the dialog is locked meanwhile.
    const std::string box = W().Driver({"box", "has requested approval", "20000"}).Out;
    EXPECT_NE(box.find("Do you approve?"), std::string::npos) << box;
    // The box and the monitor show the same approval code, the monitor in large type.
    const std::string code = DeviceCode(ControlText(idDeviceID).substr(std::string("Device ID: ").size()));
    EXPECT_NE(box.find("\n" + code + "\n"), std::string::npos) << box;
    EXPECT_NE(Controls().find(std::to_string(idApprovalCode) + " Static \"" + code + "\" 1"), std::string::npos)
        << Controls();
    if (shot) {
      W().Driver({"move", Dialog, DialogTitle, "16", "16"});
      Screen();
      const TRect d = WindowRect(Dialog, DialogTitle), b = WindowRect("#32770", "Confirm");
      const int x = std::min(d.X, b.X), y = std::min(d.Y, b.Y);
      SaveShot(shot, {x, y, std::max(d.X + d.W, b.X + b.W) - x, std::max(d.Y + d.H, b.Y + b.H) - y});
    }
    for (int id : {idIPAddress, idPort, idRegisterWithServer, idHelp, idClose}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_NE(Controls().find(std::to_string(idAniIndicator) + " TAniIndicator \"\" 1"), std::string::npos);
    W().ClickBox("has requested approval", IDYES_, 5000);
    EXPECT_NE(W().ClickBox("Success", IDOK_, 20000), "") << "no Success box";
    for (int id : {idIPAddress, idPort, idRegisterWithServer, idHelp, idClose}) EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_NE(Controls().find(std::to_string(idAniIndicator) + " TAniIndicator \"\" 0"), std::string::npos);
    EXPECT_NE(Controls().find(std::to_string(idApprovalCode) + " Static \"" + code + "\" 0"), std::string::npos);
  }
  // Connections the relay saw from index on, once count of them have ended.
  std::vector<TByteCountingProxy::TConnection> WaitConnections(const TByteCountingProxy& proxy, size_t from,
                                                               size_t count, int timeoutMs) {
    std::vector<TByteCountingProxy::TConnection> seen;
    WaitUntil(
        [&] {
          auto all = proxy.Connections();
          seen.assign(all.begin() + long(std::min(from, all.size())), all.end());
          size_t ended = 0;
          for (const auto& c : seen) ended += c.Ended;
          return ended >= count;
        },
        timeoutMs);
    return seen;
  }

  // The alerts the monitor asked for, one line each ("balloon 1 <title>: <line>", "beep 1").
  std::vector<std::string> Alerts() {
    std::vector<std::string> lines = FileLines(FAlerts);
    for (std::string& l : lines)
      if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
  }
  // Visible balloon tooltips on the screen (Wine's notification area shows a balloon as one).
  int VisibleBalloons() {
    int n = 0;
    std::istringstream in(W().Driver({"windows"}).Out);
    for (std::string l; std::getline(in, l);) n += l.find(" 1 tooltips_class32 ") != std::string::npos;
    return n;
  }
  // The pixels of the job's line under the picture (empty when it does not show).
  std::vector<uint32_t> JobLinePixels() {
    const TRect c = Client(Main, MainTitle);
    const TRgbImage screen = Screen();
    std::vector<uint32_t> line;
    if (screen.Empty() || c.H != 31 + 14) return line;
    for (int y = c.Y + 31; y < c.Y + c.H; ++y)
      for (int x = c.X + 2; x < c.X + c.W - 2; ++x) line.push_back(screen.At(x, y));
    return line;
  }
  // The check column of a control in the dialog's list ("<id> Button \"<text>\" <visible> <checked>").
  bool Checked(int id) {
    std::smatch m;
    const std::string all = Controls();
    return std::regex_search(all, m, std::regex("(^|\n)" + std::to_string(id) + " Button \"[^\"]*\" [01] ([01])")) &&
           m[2] == "1";
  }

  static constexpr int kStillSeconds = 4;
  std::string FDesktop, FLastShot, FAlerts;
  std::unique_ptr<TWineProcess> FServer;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST_F(MonitorWindows, TheExtractedMonitorRegistersShowsThePictureAndFollowsTheServer) {
  ASSERT_FALSE(FDesktop.empty());
  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 20000));
  // Out of the way of the tray and its balloons at the top-left, and of the dialogs: a window laid
  // over the progress window changes its captured picture, which would count as the job moving.
  W().Driver({"move", "ThunderRT6FormDC", "Vantrel Control Software", "0", "690"});
  StartServer();
  const std::string serverName = ServerClient()->dtmdlServerMethods()->GetServerName();

  // ExtractDesktopMonitor over TCP writes the program and its note.
  ServerClient()->dtmdlServerMethods()->ExtractDesktopMonitor(true);
  const std::string folder = FDesktop + "/VantrelMonitor Windows";
  const std::string exe = folder + "/VantrelMonitor.exe", ini = folder + "/MonitorSettings.ini";
  ASSERT_TRUE(fs::exists(exe));
  EXPECT_EQ(ReadFile(exe).substr(0, 2), "MZ");
  EXPECT_EQ(ReadFile(folder + "/VantrelMonitor.txt"),
            "Copy the executable to any Windows machine in a convenient folder.\r\n\r\n"
            "When launched for the first time, configure it to use the IP address\r\nof the Vantrel server.\r\n");
  ASSERT_FALSE(fs::exists(ini));

  // First start: a settings file with a new device ID beside the program; the patience text shows.
  auto monitor = std::make_unique<TWineProcess>(exe, std::vector<std::string>{});
  ASSERT_TRUE(W().WaitWindow(Main, MainTitle, 20000));
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(ini).find("DeviceID=") != std::string::npos; }, 10000));
  std::smatch id;
  const std::string iniText = ReadFile(ini);
  ASSERT_TRUE(std::regex_search(
      iniText, id, std::regex("DeviceID=([0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12})\r\n")))
      << iniText;
  const std::string device = id[1].str();
  // Moved where nothing covers it; the place is saved at once.
  W().Driver({"move", Main, MainTitle, "700", "300"});
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(ini).find("Top=300\r\nLeft=700") != std::string::npos; }, 5000))
      << ReadFile(ini);
  {
    const TRect c = Client(Main, MainTitle);
    EXPECT_EQ(c.W, 204);
    EXPECT_EQ(c.H, 31);
    const TRgbImage screen = Screen();
    int yellow = 0;
    for (int y = c.Y; y < c.Y + c.H; ++y)
      for (int x = c.X; x < c.X + c.W; ++x) {
        const uint32_t p = screen.At(x, y);
        yellow += (p >> 16) >= 0xD8 && ((p >> 8) & 0xFF) >= 0xD0 && (p & 0xFF) >= 0x90 && (p & 0xFF) <= 0xD0;
      }
    EXPECT_GT(yellow, 10) << "patience text";
  }

  // The gear (a real click) opens Settings, as the file left it: opening moved the slider to 5.
  ClickGear();
  ASSERT_TRUE(W().WaitWindow(Dialog, DialogTitle, 10000));
  EXPECT_EQ(ControlText(idDeviceID), "Device ID: " + device);
  EXPECT_EQ(ControlText(idIPAddress), "");
  EXPECT_EQ(ControlText(idPort), "330");
  EXPECT_EQ(ControlText(idRefreshIntervalLabel), "Job refresh interval: 5 seconds");
  EXPECT_NE(ReadFile(ini).find("RefreshInterval=5"), std::string::npos);
  EXPECT_EQ(ControlText(idJobNotifications), "Notification");
  EXPECT_EQ(ControlText(idJobSound), "Sound");
  EXPECT_TRUE(Checked(idJobNotifications));
  EXPECT_TRUE(Checked(idJobSound));

  // Instructions, and a port beyond 65535: taken as entered, the registration fails and says why.
  W().Post(Dialog, DialogTitle, WM_COMMAND_, idHelp);
  EXPECT_NE(W().ClickBox("IP address entered above must match", IDOK_, 10000), "") << "no instructions";
  W().Driver({"settext", Dialog, DialogTitle, std::to_string(idIPAddress), "127.0.0.1"});
  W().Driver({"settext", Dialog, DialogTitle, std::to_string(idPort), "70000"});
  W().Post(Dialog, DialogTitle, WM_COMMAND_, idRegisterWithServer);
  const std::string failed = W().ClickBox("Registration unsuccessful: ", IDOK_, 20000);
  EXPECT_NE(failed, "") << "no failure box";
  EXPECT_NE(ReadFile(ini).find("Port=70000\r\n"), std::string::npos) << ReadFile(ini);
  EXPECT_NE(ReadFile(ini).find("ServerName=\r\n"), std::string::npos) << ReadFile(ini);
  EXPECT_TRUE(Enabled(idRegisterWithServer));

  // Registering through a relay that counts what comes back.
  TByteCountingProxy proxy(330);
  Register("127.0.0.1", proxy.Port());
  EXPECT_EQ(ControlText(idServerName), serverName);
  EXPECT_NE(ReadFile(ini).find("ServerName=" + serverName + "\r\n"), std::string::npos);
  Slider(2);
  EXPECT_NE(ReadFile(ini).find("RefreshInterval=2"), std::string::npos);
  CloseSettings();

  // The stand-in's job picture, fetched from the Windows server, is on the screen.
  size_t pictureBytes = 0;
  const TRgbImage picture = ServerPicture(device, &pictureBytes);
  ASSERT_FALSE(picture.Empty());
  double mismatch = 1;
  EXPECT_TRUE(WaitUntil([&] { return (mismatch = PictureMismatch(picture)) < 0.01; }, 20000)) << mismatch;

  // Unchanged picture: every poll comes back without picture bytes; polls every 2 s.
  const size_t mark = proxy.Connections().size();
  auto polls = WaitConnections(proxy, mark, 3, 15000);
  ASSERT_GE(polls.size(), 3u);
  bool pictureCame = false;
  for (const auto& p : proxy.Connections()) pictureCame |= p.BytesDown >= (long long)pictureBytes;
  EXPECT_TRUE(pictureCame) << "the first fetch brought the picture (" << pictureBytes << " bytes)";
  // A poll asks two things on one connection: the picture, which does not come while it is
  // unchanged, and the job's state for the line under it. Its budget counts both: an unchanged
  // picture's call alone (on a connection of its own) stays within the first part, and the job's
  // state adds at most the second.
  constexpr long long kUnchangedPictureBudget = 1000, kJobStateBudget = 500;
  std::string crc;
  ServerClient()->dtmdlServerMethods()->GetJobProgress(device, crc);
  const size_t markPicture = proxy.Connections().size();
  ServerClient("127.0.0.1", proxy.Port())->dtmdlServerMethods()->GetJobProgress(device, crc);
  const auto pictureCall = WaitConnections(proxy, markPicture, 1, 5000);
  ASSERT_FALSE(pictureCall.empty());
  const long long pictureAlone = pictureCall[0].BytesDown;
  std::printf("an unchanged picture's call alone: %lld bytes down (budget %lld)\n", pictureAlone,
              kUnchangedPictureBudget);
  EXPECT_LT(pictureAlone, kUnchangedPictureBudget);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(polls[i].Reached);
    EXPECT_LT(polls[i].BytesDown, kUnchangedPictureBudget + kJobStateBudget)
        << "poll " << i << " of an unchanged " << pictureBytes << "-byte picture, with the job's state";
    std::printf(
        "poll %zu of an unchanged picture: %lld bytes down, %lld of them for the job's state (budget %lld + "
        "%lld)\n",
        i, polls[i].BytesDown, polls[i].BytesDown - pictureAlone, kUnchangedPictureBudget, kJobStateBudget);
  }
  // A tick that finds the previous fetch still running is skipped, so a slow moment gives 4 s.
  double shortest = 100;
  for (size_t i = 1; i < 3; ++i) {
    const double gap = Seconds(polls[i].Opened - polls[i - 1].Opened);
    EXPECT_GT(gap, 1.5);
    EXPECT_LT(gap, 4.5);
    shortest = std::min(shortest, gap);
  }
  EXPECT_LT(shortest, 3.0);

  // The server stops answering but still accepts connections (the relay stops forwarding): the
  // error panel shows within the bound (the 2 s interval + 5 s) of the first unanswered poll and
  // stays; once answers come again the picture is back within one interval.
  proxy.SetForwarding(false);
  const auto silent = Clock::now();
  const size_t markSilent = proxy.Connections().size();
  // Each look is a screenshot through the driver (up to a second or two under load): the panel came
  // after the start of the last look without it and before the end of the first look with it.
  Clock::time_point lastWithout = silent;
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto look = Clock::now();
        if (ErrorPanelShown(picture)) return true;
        lastWithout = look;
        return false;
      },
      2000 + 7000 + 4000))
      << "no error panel";
  const auto panel = Clock::now();
  const auto afterSilent = proxy.Connections();
  ASSERT_GT(afterSilent.size(), markSilent) << "no poll after the relay went silent";
  const auto firstUnanswered = afterSilent[markSilent].Opened;
  const double earliest = Seconds(lastWithout - firstUnanswered), latest = Seconds(panel - firstUnanswered);
  std::printf(
      "error panel between %.1f and %.1f s after the first unanswered poll, %.1f s after the server went "
      "silent (bound 7 s)\n",
      earliest, latest, Seconds(panel - silent));
  EXPECT_LT(earliest, 7.0 + 1.0) << "the panel came well after the bound";
  EXPECT_GT(latest, 7.0 - 0.5) << "the panel came before the bound ran out";
  SaveShot("monitor-windows-no-answer.png", WindowRect(Main, MainTitle));
  Pause(4000);
  EXPECT_TRUE(ErrorPanelShown(picture)) << "the panel stays while the server does not answer";
  proxy.SetForwarding(true);
  const auto answering = Clock::now();
  EXPECT_TRUE(WaitUntil([&] { return PictureMismatch(picture) < 0.01; }, 6000)) << "the panel did not go";
  const double back = Seconds(Clock::now() - answering);
  std::printf("picture again %.1f s after the server answered again (interval 2 s)\n", back);
  EXPECT_LT(back, 2.0 + 1.5);

  // The slider acts at once: 5 s between polls.
  OpenSettings();
  Slider(5);
  CloseSettings();
  const size_t mark5 = proxy.Connections().size();
  polls = WaitConnections(proxy, mark5, 3, 20000);
  ASSERT_GE(polls.size(), 3u);
  for (size_t i = 2; i < 3; ++i) EXPECT_GT(Seconds(polls[i].Opened - polls[i - 1].Opened), 4.2);

  // Another port, live: registered there, polls leave the relay.
  OpenSettings();
  Slider(2);
  Register("127.0.0.1", 330, "monitor-windows-registering.png");
  Screen();
  SaveShot("monitor-windows-settings.png", WindowRect(Dialog, DialogTitle));
  CloseSettings();
  Pause(1000);
  const size_t left = proxy.Connections().size();
  Pause(4500);
  EXPECT_EQ(proxy.Connections().size(), left) << "still polling through the relay";
  EXPECT_LT(PictureMismatch(picture), 0.01);

  // The server stops: the error panel shows while it is away and goes when it is back.
  StopServer();
  EXPECT_TRUE(WaitUntil([&] { return ErrorPanelShown(picture); }, 10000)) << "no error panel";
  SaveShot("monitor-windows-error.png", WindowRect(Main, MainTitle));
  // The panel takes no mouse input: the gear under it still opens Settings.
  ClickGear();
  ASSERT_TRUE(W().WaitWindow(Dialog, DialogTitle, 10000));
  CloseSettings();
  Pause(4000);
  EXPECT_TRUE(WaitUntil([&] { return ErrorPanelShown(picture); }, 3000)) << "the panel stays while the server is away";
  StartServer();
  EXPECT_TRUE(WaitUntil([&] { return PictureMismatch(picture) < 0.01; }, 15000)) << "the panel did not go";

  // No job yet: the line under the picture says so.
  EXPECT_TRUE(WaitUntil([&] { return JobLineShown(); }, 10000)) << "no job line";
  const std::vector<uint32_t> noJob = JobLinePixels();

  // A running job: the server tells it and the line says it. No alert came before.
  EXPECT_TRUE(Alerts().empty()) << ReadFile(FAlerts);
  W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"});
  ServerClient()->dtmdlServerMethods()->PressEnter(device);
  std::string jobState;
  EXPECT_TRUE(WaitUntil(
      [&] {
        jobState = ServerClient()->dtmdlServerMethods()->GetJobState(device);
        return jobState.find("\"running\"") != std::string::npos;
      },
      10000))
      << jobState;
  EXPECT_TRUE(WaitUntil([&] { return JobLineShown() && JobLinePixels() != noJob; }, 10000)) << "no running line";
  Pause(2500);
  EXPECT_TRUE(JobLineShown());
  SaveShot("monitor-windows-job.png", WindowRect(Main, MainTitle));

  // Each changed picture travels and is shown (compared once the job is paused).
  W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"});
  ServerClient()->dtmdlServerMethods()->PressSpaceBar(device);
  Pause(1500);
  TRgbImage running;
  EXPECT_TRUE(WaitUntil(
      [&] {
        running = ServerPicture(device);
        return running.Pixels != picture.Pixels && PictureMismatch(running) < 0.01;
      },
      15000))
      << "the running job's picture is not shown";
  EXPECT_TRUE(Alerts().empty()) << "an alert before the job stood still: " << ReadFile(FAlerts);

  // Paused longer than the still time: the line says so, and the monitor asks once for a balloon
  // and a beep.
  EXPECT_TRUE(WaitUntil([&] { return Alerts().size() >= 2; }, (kStillSeconds + 2 + 5) * 1000)) << ReadFile(FAlerts);
  Pause(500);
  EXPECT_TRUE(JobLineShown());
  SaveShot("monitor-windows-job-still.png", WindowRect(Main, MainTitle));
  std::printf("alerts on still:\n%s", ReadFile(FAlerts).c_str());
  ASSERT_EQ(Alerts().size(), 2u) << ReadFile(FAlerts);
  EXPECT_EQ(Alerts()[0].rfind("balloon 1 Job not moving: Still for ", 0), 0u) << Alerts()[0];
  EXPECT_EQ(Alerts()[1], "beep 1");
  // The balloon comes up on the screen (Wine shows it a moment after the request, at its tray).
  EXPECT_TRUE(WaitUntil([&] { return VisibleBalloons() > 0; }, 8000)) << W().Driver({"windows"}).Out;
  Screen();
  SaveShot("monitor-windows-balloon.png", WindowRect("tooltips_class32", "*"));

  // The sound switched off in Settings: stored at once.
  OpenSettings();
  W().Driver({"setcheck", Dialog, DialogTitle, std::to_string(idJobSound), "0"});
  W().Post(Dialog, DialogTitle, WM_COMMAND_, idJobSound);
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(ini).find("JobSound=0\r\n") != std::string::npos; }, 5000))
      << ReadFile(ini);
  EXPECT_NE(ReadFile(ini).find("JobNotifications=1\r\n"), std::string::npos) << ReadFile(ini);
  EXPECT_TRUE(Checked(idJobNotifications));
  EXPECT_FALSE(Checked(idJobSound));
  CloseSettings();

  // The job's window goes (the control software ends): the line says the job ended, and the
  // monitor asks for the balloon only.
  W().Driver({"terminate", "ThunderRT6FormDC", "Vantrel Control Software"});
  EXPECT_TRUE(WaitUntil([&] { return Alerts().size() >= 3; }, (3 + 2 + 5) * 1000)) << ReadFile(FAlerts);
  Pause(500);
  EXPECT_TRUE(JobLineShown());
  SaveShot("monitor-windows-job-ended.png", WindowRect(Main, MainTitle));
  Pause(2500);  // a further poll alerts nothing more
  std::printf("alerts after the end:\n%s", ReadFile(FAlerts).c_str());
  ASSERT_EQ(Alerts().size(), 3u) << ReadFile(FAlerts);
  EXPECT_EQ(Alerts()[2].rfind("balloon 1 Job ended: Ended ", 0), 0u) << Alerts()[2];
  EXPECT_NE(Alerts()[2].find(" after "), std::string::npos) << Alerts()[2];

  // Escape closes Settings also while a registration runs; the outcome still arrives.
  OpenSettings();
  W().Post(Dialog, DialogTitle, WM_COMMAND_, idRegisterWithServer);
  ASSERT_NE(W().Driver({"box", "has requested approval", "20000"}).Out, "");
  W().Post(Dialog, DialogTitle, 0x0100 /* WM_KEYDOWN */, 0x1B /* VK_ESCAPE */);
  EXPECT_TRUE(W().WaitGone(Dialog, DialogTitle, 10000)) << "Escape did not close Settings while registering";
  W().ClickBox("has requested approval", IDYES_, 5000);
  EXPECT_NE(W().ClickBox("Success", IDOK_, 20000), "") << "no Success box";

  // Closing ends the program; the next start puts the window back where it was.
  W().Post(Main, MainTitle, WM_CLOSE_, 0);
  EXPECT_EQ(monitor->Wait(10000), 0);
  monitor = std::make_unique<TWineProcess>(exe, std::vector<std::string>{});
  ASSERT_TRUE(W().WaitWindow(Main, MainTitle, 20000));
  const TRect again = WindowRect(Main, MainTitle);
  EXPECT_EQ(again.X, 700);
  EXPECT_EQ(again.Y, 300);
  W().Post(Main, MainTitle, WM_CLOSE_, 0);
  EXPECT_EQ(monitor->Wait(10000), 0);
  StopServer();
}
