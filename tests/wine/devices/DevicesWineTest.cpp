// The Devices window on the Windows server under Wine, with the stand-in as the control software.
// Two starts of the server on one settings file written as the current release writes it:
// 1. the file loads unchanged; the window lists both devices; a device renamed in the list;
// 2. after the restart the name is kept; a device approved meanwhile appears; a device holding a jog
//    key through the pendant shows it and is revoked: it leaves the list, its next TCP and REST calls
//    are refused; Revoke all empties the list and section Devices.
// Then, one device at a time holding X+ over TCP with a pendant socket and a REST session, Revoke and
// Revoke all after the confirmation: the key-up reaches the stand-in (its window does not have the
// keyboard then) within 0.5 s of the click on Yes, the device's connection, pendant socket and further
// calls are refused or closed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <thread>

#include "ServerClient.h"
#include "WineConsts.h"
#include "DevicesList.h"
#include "WineHarness.h"
#include "server/ServerIds.h"
#include "support/LoopbackHttp.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

const char* StandInTitle = "Vantrel Control Software";
const std::string Pendant = "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E01";   // holds X+ through the pendant
const std::string Tablet = "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E02";    // renamed, then revoked with all
const std::string Newcomer = "7C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E03";  // asks for approval
constexpr unsigned RightArrow = 0x27;                                 // X+ with the swap flag off
// The settings file as the current release leaves it.
const std::string ReleaseIni = "[Settings]\r\nV2IP=330\r\nSwapXY=0\r\nBroadcastJobProgress=1\r\n[Devices]\r\n" +
                               Pendant + "=" + Pendant + "\r\n" + Tablet + "=" + Tablet + "\r\n";

TWineSession& W() { return TWineSession::Get(); }

std::optional<int> RowNamed(const std::string& name, bool named = true) {
  auto rows = DeviceRows();
  for (int i = 0; i < int(rows.size()); ++i)
    if ((rows[i][0] == name) == named) return i;
  return std::nullopt;
}

// The error of a TCP call with the device's ID ("" when it succeeds), on a new connection or on the
// client's.
std::string TcpError(const std::unique_ptr<TClientModule1>& client, const std::string& id) {
  try {
    std::string crc;
    client->dtmdlServerMethods()->GetJobProgress(id, crc);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}
std::string TcpError(const std::string& id) { return TcpError(ServerClient(), id); }
std::string RestAnswer(const std::string& id) {
  return test::HttpOnce(8888, "GET", "/datasnap/rest/TdtmdlServerMethods/GetJobProgress/" + id + "/");
}

// A pendant page's WebSocket for a device: holding X+ (the jog message every 100 ms, as the page
// sends it while the button is held), or one press and its release (the device is known to the
// socket, no key stays down).
class TPendantHold {
 public:
  explicit TPendantHold(const std::string& id, bool keepHolding = true) {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(8888);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{0, 200000};
    setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    std::string req =
        "GET /pendant/ws HTTP/1.1\r\nHost: 127.0.0.1:8888\r\nOrigin: http://127.0.0.1:8888\r\nUpgrade: "
        "websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: "
        "13\r\n\r\n";
    send(FSocket, req.data(), req.size(), MSG_NOSIGNAL);
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(FSocket, &c, 1, 0) == 1) head += c;
    FUpgraded = head.rfind("HTTP/1.1 101", 0) == 0;
    const std::string jog = "{\"jog\":\"PosX\",\"id\":\"" + id + "\"}";
    if (!keepHolding) {  // the button up once the press is reported
      Send(jog);
      std::string replies;
      WaitUntil(
          [&] {
            char buf[256];
            ssize_t n = recv(FSocket, buf, sizeof buf, 0);
            if (n > 0) replies.append(buf, size_t(n));
            return replies.find("pressed") != std::string::npos;
          },
          5000);
      Send("{\"stop\":true}");
      return;
    }
    FSender = std::thread([this, jog] {
      while (!FStop && Send(jog)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
  }
  ~TPendantHold() {
    FStop = true;
    if (FSender.joinable()) FSender.join();
    close(FSocket);
  }
  bool Upgraded() const { return FUpgraded; }
  // Whether the server closes the socket within timeoutMs (the replies before are read and dropped).
  bool ClosedByServer(int timeoutMs) {
    return WaitUntil(
        [&] {
          char buf[256];
          ssize_t n = recv(FSocket, buf, sizeof buf, 0);
          return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        },
        timeoutMs);
  }

 private:
  bool Send(const std::string& text) {
    std::string f;
    f += char(0x81);
    f += char(0x80 | text.size());  // masked, under 126 bytes
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (size_t i = 0; i < text.size(); ++i) f += char(text[i] ^ mask[i % 4]);
    return send(FSocket, f.data(), f.size(), MSG_NOSIGNAL) == ssize_t(f.size());
  }
  int FSocket = -1;
  bool FUpgraded = false;
  std::atomic<bool> FStop{false};
  std::thread FSender;
};

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    FLog = W().StateDir() + "/devices-keys.log";
    std::filesystem::remove(FLog);
    W().ResetServerSettings();
    FIni = W().UnixPath(ServerIniPath);
    std::filesystem::create_directories(std::filesystem::path(FIni).parent_path());
    std::ofstream(FIni, std::ios::binary) << ReleaseIni;
    FStandIn = std::make_unique<TWineProcess>(W().Exe("src/standin/VantrelStandIn.exe"),
                                              std::vector<std::string>{"--log", "Z:" + FLog});
    ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", StandInTitle, 20000));
  }
  void TearDown() override {
    if (FServer && FServer->Running()) {
      W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
      FServer->Wait(15000);
    }
    W().Post("ThunderRT6FormDC", StandInTitle, WM_CLOSE_);
    FStandIn->Wait(10000);
  }

  void StartServer() {
    FServer = std::make_unique<TWineProcess>(W().Exe("src/server/VantrelProServer.exe"), std::vector<std::string>{});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330) && TcpPortOpen(8888); }, 30000));
  }
  void StopServer() {
    ASSERT_TRUE(W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId));
    EXPECT_EQ(FServer->Wait(15000), 0);
  }
  void OpenDevicesWindow() {
    ASSERT_TRUE(W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuDevicesId));
    ASSERT_TRUE(W().WaitWindow("TfrmDevices", "Devices", 10000));
  }
  void StandInToFront() {
    size_t before = Count("event foreground");
    W().Post("ThunderRT6FormDC", StandInTitle, SI_FOREGROUND);
    EXPECT_TRUE(WaitUntil([&] { return Count("event foreground") > before; }, 5000));
  }

  std::vector<std::string> Lines() const { return SplitText(ReadFile(FLog), '\n'); }
  size_t Count(const std::string& what) const {
    size_t n = 0;
    for (auto& l : Lines()) n += l.find(what) != std::string::npos;
    return n;
  }
  // The key's events in the stand-in's key log so far.
  std::vector<TStandInKey> Keys(unsigned key) const {
    std::vector<TStandInKey> out;
    for (const TStandInKey& k : StandInKeys(FLog))
      if (k.Key == key) out.push_back(k);
    return out;
  }
  // Revokes with a confirmation (Revoke, or Revoke all) while the device holds X+ through a TCP
  // connection; returns the seconds from the click on Yes to the key-up in the stand-in's key log.
  double RevokeAndTimeTheKeyUp(int button, const std::string& question) {
    const size_t before = Keys(RightArrow).size();
    StandInToFront();
    auto holder = ServerClient();
    holder->dtmdlServerMethods()->MouseDownPosX(FHolder);
    EXPECT_TRUE(WaitUntil([&] { return Keys(RightArrow).size() == before + 1; }, 5000)) << ReadFile(FLog);
    if (button == idDevicesRevoke)  // the row that shows the held key
      EXPECT_TRUE(WaitUntil(
          [] {
            auto rows = DeviceRows();
            for (int i = 0; i < int(rows.size()); ++i)
              if (rows[i][4] == "Yes")
                return W()
                    .Driver({"listselect", "TfrmDevices", "Devices", std::to_string(idDevicesList), std::to_string(i)})
                    .Ok();
            return false;
          },
          3000))
          << DeviceRowsText();
    EXPECT_TRUE(W().Post("TfrmDevices", "Devices", WM_COMMAND_, button));
    const std::string box = W().ClickBox(question, IDYES_, 10000);
    const size_t tick = box.rfind("tick ");
    EXPECT_NE(tick, std::string::npos) << box;
    const unsigned long clicked = tick == std::string::npos ? 0 : std::stoul(box.substr(tick + 5));
    EXPECT_TRUE(WaitUntil([&] { return Keys(RightArrow).size() == before + 2; }, 5000))
        << "no key-up reached the control software\n"
        << ReadFile(FLog);
    std::vector<TStandInKey> keys = Keys(RightArrow);
    EXPECT_EQ(keys.size(), before + 2) << ReadFile(FLog);
    if (keys.size() < before + 2 || keys[before + 1].Down) return 1e9;
    // Refused on a new connection once the settings file is rewritten (the key goes first), and on
    // its own, which the server has closed.
    EXPECT_TRUE(WaitUntil([&] { return TcpError(FHolder).find("Device not authorised") != std::string::npos; }, 3000));
    EXPECT_NE(TcpError(holder, FHolder), "");
    return (long(keys[before + 1].Ms) - long(clicked)) / 1000.0;
  }

  // The moment (GetTickCount) of the key's first event of this kind.
  std::optional<unsigned long> KeyEvent(bool down, unsigned key) const {
    for (auto& l : Lines()) {
      std::istringstream ls(l);
      unsigned long t;
      std::string kind, what;
      unsigned k = 0;
      ls >> t >> kind >> what >> std::hex >> k;
      if (kind == "key" && (what == "down") == down && k == key) return t;
    }
    return std::nullopt;
  }

  std::string FLog, FIni;
  std::string FHolder;  // the device RevokeAndTimeTheKeyUp holds X+ for
  std::unique_ptr<TWineProcess> FStandIn, FServer;
};

}  // namespace

TEST_F(Devices, ListRenameRevokeWhileHoldingRevokeAll) {
  // 1. The release's file loads unchanged; both devices are listed, with what a call tells.
  StartServer();
  EXPECT_EQ(ReadFile(FIni), ReleaseIni) << "the server rewrote the release's settings file at start";
  EXPECT_EQ(TcpError(Tablet), "");  // a call writes the device's facts apart from section Devices
  OpenDevicesWindow();
  ASSERT_TRUE(WaitUntil([] { return DeviceRows().size() == 2; }, 5000)) << DeviceRowsText();
  for (const auto& row : DeviceRows()) {
    ASSERT_EQ(row.size(), 5u) << DeviceRowsText();
    EXPECT_FALSE(row[0].empty()) << "a device without a name\n" << DeviceRowsText();
    EXPECT_EQ(row[4], "No") << DeviceRowsText();
  }

  // Renamed in the list (Rename opens the name for editing; Enter keeps it).
  ASSERT_TRUE(W().Driver({"listselect", "TfrmDevices", "Devices", std::to_string(idDevicesList), "0"}).Ok());
  ASSERT_TRUE(W().Driver({"editlabel", "TfrmDevices", "Devices", std::to_string(idDevicesList),
                          std::to_string(idDevicesRename), "Shop tablet"})
                  .Ok());
  ASSERT_TRUE(WaitUntil([] { return RowNamed("Shop tablet").has_value(); }, 5000)) << DeviceRowsText();
  ASSERT_EQ(DeviceRows().size(), 2u);
  StopServer();
  std::string ini = ReadFile(FIni);
  for (const auto& line : SplitText(ReleaseIni, '\n'))
    EXPECT_NE(ini.find(line), std::string::npos) << "lost: " << line << "\n" << ini;

  // 2. After a restart the name is kept.
  StartServer();
  OpenDevicesWindow();
  ASSERT_TRUE(WaitUntil([] { return DeviceRows().size() == 2 && RowNamed("Shop tablet"); }, 5000)) << DeviceRowsText();
  EXPECT_TRUE(RowNamed("Shop tablet", false)) << DeviceRowsText();

  // A device approved while the window is open appears in it.
  auto registering = std::async(std::launch::async, [] {
    try {
      ServerClient()->dtmdlServerMethods()->RegisterDevice(Newcomer);
      return std::string();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  std::string box = W().ClickBox("has requested approval", IDYES_, 20000);
  EXPECT_NE(box.find("A device with ID '" + Newcomer + "'"), std::string::npos) << box;
  EXPECT_EQ(registering.get(), "");
  EXPECT_TRUE(WaitUntil([] { return DeviceRows().size() == 3; }, 3000)) << "the window did not refresh\n"
                                                                        << DeviceRowsText();

  // The pendant's device holds X+; the list shows it.
  StandInToFront();
  TPendantHold hold(Pendant);
  ASSERT_TRUE(hold.Upgraded());
  ASSERT_TRUE(WaitUntil([&] { return KeyEvent(true, RightArrow).has_value(); }, 5000)) << ReadFile(FLog);
  std::optional<int> holding;
  ASSERT_TRUE(WaitUntil(
      [&] {
        auto rows = DeviceRows();
        for (int i = 0; i < int(rows.size()); ++i)
          if (rows[i][4] == "Yes") holding = i;
        return holding.has_value();
      },
      3000))
      << DeviceRowsText();

  // Revoked after the confirmation: gone from the list, refused on both protocols (the key-up's way
  // to the control software is timed in RevokeWhileHoldingReleasesAtOnceAndClosesEverything).
  ASSERT_TRUE(
      W().Driver({"listselect", "TfrmDevices", "Devices", std::to_string(idDevicesList), std::to_string(*holding)})
          .Ok());
  ASSERT_TRUE(W().Post("TfrmDevices", "Devices", WM_COMMAND_, idDevicesRevoke));
  ASSERT_NE(W().ClickBox("Revoke the approval", IDYES_, 10000), "");
  EXPECT_TRUE(WaitUntil(
      [] {
        for (const auto& row : DeviceRows())
          if (row[4] == "Yes") return false;
        return true;
      },
      3000))
      << DeviceRowsText();
  EXPECT_NE(TcpError(Pendant).find("Device not authorised"), std::string::npos);
  EXPECT_NE(RestAnswer(Pendant).find("Device not authorised"), std::string::npos) << RestAnswer(Pendant);
  EXPECT_TRUE(WaitUntil([] { return DeviceRows().size() == 2; }, 3000)) << DeviceRowsText();
  EXPECT_EQ(ReadFile(FIni).find(Pendant + "="), std::string::npos) << ReadFile(FIni);

  // Revoke all: the list and section Devices empty, every device refused.
  ASSERT_TRUE(W().Post("TfrmDevices", "Devices", WM_COMMAND_, idDevicesRevokeAll));
  EXPECT_NE(W().ClickBox("Revoke the approval of all", IDYES_, 10000), "");
  EXPECT_TRUE(WaitUntil([] { return DeviceRows().empty(); }, 3000)) << DeviceRowsText();
  for (const std::string& id : {Tablet, Newcomer}) {
    EXPECT_NE(TcpError(id).find("Device not authorised"), std::string::npos) << id;
    EXPECT_EQ(ReadFile(FIni).find(id + "="), std::string::npos) << ReadFile(FIni);
  }
  EXPECT_TRUE(W().Driver({"enabled", "TfrmDevices", "Devices", std::to_string(idDevicesRevokeAll)}).Out == "0\n");
  W().Post("TfrmDevices", "Devices", WM_COMMAND_, IDCANCEL_);
  EXPECT_TRUE(W().WaitGone("TfrmDevices", "Devices", 5000));
}

TEST_F(Devices, RevokeWhileHoldingReleasesAtOnceAndClosesEverything) {
  StartServer();
  OpenDevicesWindow();
  ASSERT_TRUE(WaitUntil([] { return DeviceRows().size() == 2; }, 5000)) << DeviceRowsText();
  StandInToFront();

  // Revoke: the tablet has a pendant socket and a REST session, and holds X+ over TCP.
  TPendantHold page(Tablet, false);
  ASSERT_TRUE(page.Upgraded());
  ASSERT_TRUE(WaitUntil([&] { return Keys(RightArrow).size() == 2; }, 5000)) << ReadFile(FLog);  // press, stop
  EXPECT_NE(RestAnswer(Tablet).find("\"result\""), std::string::npos) << RestAnswer(Tablet);
  FHolder = Tablet;
  double s = RevokeAndTimeTheKeyUp(idDevicesRevoke, "Revoke the approval");
  std::printf("revoke -> key-up in the control software: %.3f s\n", s);
  EXPECT_LT(s, 0.5);
  EXPECT_NE(RestAnswer(Tablet).find("Device not authorised"), std::string::npos) << RestAnswer(Tablet);
  EXPECT_TRUE(page.ClosedByServer(3000)) << "the pendant socket stayed open";
  EXPECT_TRUE(WaitUntil([] { return DeviceRows().size() == 1; }, 3000)) << DeviceRowsText();

  // Revoke all: the same for the last device.
  StandInToFront();  // the Devices window took the keyboard
  TPendantHold other(Pendant, false);
  ASSERT_TRUE(other.Upgraded());
  ASSERT_TRUE(WaitUntil([&] { return Keys(RightArrow).size() == 6; }, 5000)) << ReadFile(FLog);
  FHolder = Pendant;
  s = RevokeAndTimeTheKeyUp(idDevicesRevokeAll, "Revoke the approval of all");
  std::printf("revoke all -> key-up in the control software: %.3f s\n", s);
  EXPECT_LT(s, 0.5);
  EXPECT_TRUE(other.ClosedByServer(3000)) << "the pendant socket stayed open";
  EXPECT_TRUE(WaitUntil([] { return DeviceRows().empty(); }, 3000)) << DeviceRowsText();
  EXPECT_EQ(ReadFile(FIni).find(Pendant + "="), std::string::npos) << ReadFile(FIni);
}
