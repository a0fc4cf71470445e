// The remote method set over real sockets (TCP and REST) against the simulated platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/DeviceCode.h"
#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"
#include "core/methods/ServerMethodList.h"
#include "core/remote/ClientKind.h"
#include "core/serverbase/SettingsSchema.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
using vantrel::test::TServerFixture;
using vantrel::test::WaitFor;

namespace {

const std::string Id = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";

using TCall = std::function<void(TdtmdlServerMethodsClient&, const std::string&)>;

// The methods that run the device check, each called with an ID.
const std::vector<std::pair<const char*, TCall>>& CheckedCalls() {
  static const std::vector<std::pair<const char*, TCall>> calls = {
// clang-format off
#define VANTREL_TEST_JOG_CALLS(Ctx, Letter, ...)                                     \
      {"MouseDownNeg" #Letter, [](auto& c, auto& id) { c.MouseDownNeg##Letter(id); }}, \
      {"MouseDownPos" #Letter, [](auto& c, auto& id) { c.MouseDownPos##Letter(id); }},
      VANTREL_JOG_AXES(VANTREL_TEST_JOG_CALLS, )
#undef VANTREL_TEST_JOG_CALLS
      // clang-format on
      {"MouseUp", [](auto& c, auto& id) { c.MouseUp(id); }},
      {"OpenKeypad", [](auto& c, auto& id) { c.OpenKeypad(id); }},
      {"CloseKeypad", [](auto& c, auto& id) { c.CloseKeypad(id); }},
      {"PressEnter", [](auto& c, auto& id) { c.PressEnter(id); }},
      {"Escape", [](auto& c, auto& id) { c.Escape(id); }},
      {"PressSpaceBar", [](auto& c, auto& id) { c.PressSpaceBar(id); }},
      {"ToggleKeypad", [](auto& c, auto& id) { c.ToggleKeypad(id); }},
      {"ToggleJogNext", [](auto& c, auto& id) { c.ToggleJogNext(id); }},
      {"ToggleFixed", [](auto& c, auto& id) { c.ToggleFixed(id); }},
      {"ZeroXY", [](auto& c, auto& id) { c.ZeroXY(id); }},
      {"ZeroZ", [](auto& c, auto& id) { c.ZeroZ(id); }},
      {"JogHome", [](auto& c, auto& id) { c.JogHome(id); }},
      {"HomeXY", [](auto& c, auto& id) { c.HomeXY(id); }},
      {"ZeroZPlate", [](auto& c, auto& id) { c.ZeroZPlate(id); }},
      {"ExecuteCustomCommand", [](auto& c, auto& id) { c.ExecuteCustomCommand(id, "G0"); }},
      {"GetJobState", [](auto& c, auto& id) { c.GetJobState(id); }},
      {"GetJobProgress",
       [](auto& c, auto& id) {
         std::string crc;
         c.GetJobProgress(id, crc);
       }},
  };
  return calls;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.ClassName() + ": " + e.Message();
  }
  return "";
}

}  // namespace

TEST(ServerMethods, CheckedMethodsRefuseUnapprovedDevicesAndOthersAnswer) {
  TServerFixture f;
  auto module = f.Client();
  auto& c = *module->dtmdlServerMethods();
  // Every method the list declares with the device check is called here, and no other.
  std::vector<std::string> declared, called;
#define VANTREL_TEST_CHECKED(Name, Params, Result, Check, ...) \
  if (TMethodCheck::Check == TMethodCheck::DeviceCheck) declared.push_back(#Name);
  VANTREL_SERVER_METHODS(VANTREL_TEST_CHECKED)
#undef VANTREL_TEST_CHECKED
  for (const auto& [name, call] : CheckedCalls()) called.push_back(name);
  std::sort(declared.begin(), declared.end());
  std::sort(called.begin(), called.end());
  ASSERT_EQ(called, declared);
  for (const auto& [name, call] : CheckedCalls())
    EXPECT_EQ(ErrorOf([&] { call(c, Id); }), "TDBXError: Remote error: Device not authorised") << name;
  EXPECT_TRUE(f.Keyboard.Events().empty());
  EXPECT_TRUE(f.Log.empty());

  // The others answer anyone.
  EXPECT_EQ(c.GetServerVersion(), 1);
  EXPECT_EQ(c.GetServerName(), "SHOPPC");
  EXPECT_EQ(c.GetCustomCommands(), "");  // no file saved yet
  c.KeepAlive();
  c.KeepAlive();
  c.RequestThether();
  c.ExtractDesktopMonitor(true);
  EXPECT_EQ(f.Log, (std::vector<std::string>{"NOP", "NOP"}));
  EXPECT_EQ(f.TetherRequests, 1);
  EXPECT_EQ(ErrorOf([&] { c.RegisterDevice(Id); }), "TDBXError: Remote error: Not approved");
}

TEST(ServerMethods, ApprovedDeviceCommandsReachTheKeyboard) {
  TServerFixture f;
  f.Approve(Id);
  auto module = f.Client();
  auto& c = *module->dtmdlServerMethods();
  const struct {
    const char* name;
    TCall call;
    std::vector<uint8_t> keys;
    const char* log;
  } cases[] = {
      {"ZeroXY", [](auto& c, auto& id) { c.ZeroXY(id); }, {0x5A, 0x5A, 0x32, 0x32}, "[Z2]"},
      {"HomeXY", [](auto& c, auto& id) { c.HomeXY(id); }, {0x43, 0x43, 0x33, 0x33}, "[C3]"},
      {"PressEnter", [](auto& c, auto& id) { c.PressEnter(id); }, {0x0D, 0x0D}, "<CR>"},
      {"MouseDownPosY", [](auto& c, auto& id) { c.MouseDownPosY(id); }, {0x26}, "PosY"},
      {"ExecuteCustomCommand", [](auto& c, auto& id) { c.ExecuteCustomCommand(id, "G"); }, {0x47, 0x47}, "[G]"},
  };
  for (const auto& k : cases) {
    f.Keyboard.Clear();
    f.Log.clear();
    k.call(c, Id);
    std::vector<uint8_t> got;
    for (const auto& e : f.Keyboard.Events()) got.push_back(e.VirtualKey);
    EXPECT_EQ(got, k.keys) << k.name;
    ASSERT_FALSE(f.Log.empty()) << k.name;
    EXPECT_EQ(f.Log.front(), k.log) << k.name;
    c.MouseUp(Id);  // a held jog key would refuse the next command
  }
  // Letter case of the ID does not matter.
  f.Keyboard.Clear();
  c.PressSpaceBar(AsciiLower(Id));
  EXPECT_FALSE(f.Keyboard.Events().empty());
  EXPECT_FALSE(c.ToggleKeypad(Id));  // nothing opens a KeyPad on the simulated desktop
}

TEST(ServerMethods, ConnectionEndingWithAJogHeldReleasesIt) {
  TServerFixture f;
  f.Approve(Id);
  {
    auto module = f.Client();
    module->dtmdlServerMethods()->MouseDownNegZ(Id);
    EXPECT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x22}));
  }  // the client goes away without MouseUp
  EXPECT_TRUE(WaitFor([&] { return f.Keyboard.KeysDown().empty(); }));
}

TEST(ServerMethods, ConnectionNoticesSayWhichDeviceFromWhereAndWhy) {
  std::mutex lock;  // before the server, which may still tell its listener while it ends
  std::vector<std::string> notices;
  TServerFixture f;
  f.Approve(Id);
  f.Core->AddConnectionListener([&](bool connected, const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(lock);
    notices.push_back(std::string(connected ? "+" : "-") + DSClientKindText(e.Kind) + " " +
                      e.PeerAddress.substr(0, e.PeerAddress.rfind(':')) + " " + e.ClientId + " " +
                      DSEndReasonText(e.Reason));
  });
  auto count = [&] {
    std::lock_guard<std::mutex> g(lock);
    return notices.size();
  };
  {
    auto module = f.Client();
    module->dtmdlServerMethods()->PressEnter(Id);
  }
  EXPECT_TRUE(WaitFor([&] { return count() == 2; }));
  f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetServerName");
  EXPECT_TRUE(WaitFor([&] { return count() == 3; }));
  f.Hosting->Stop();  // the REST session ends with the service
  EXPECT_TRUE(WaitFor([&] { return count() == 4; }));
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(notices, (std::vector<std::string>{"+TCP 127.0.0.1  ", "-TCP 127.0.0.1 " + Id + " client closed",
                                               "+REST 127.0.0.1  ", "-REST 127.0.0.1  server closed"}));
}

TEST(ServerMethods, RevokingADeviceReleasesItsKeysAndEndsItsConnectionsAtOnce) {
  const std::string Other = "9D8C7B6A-5F4E-4D3C-8B2A-1F0E9D8C7B6A";
  std::mutex lock;  // before the server, which may still tell its listener while it ends
  std::vector<std::string> ended;
  TServerFixture f;
  f.Approve(Id);
  f.Approve(Other);
  f.Core->AddConnectionListener([&](bool connected, const TDSConnectionEvent& e) {
    std::lock_guard<std::mutex> g(lock);
    if (!connected)
      ended.push_back(std::string(DSClientKindText(e.Kind)) + " " + e.ClientId + " " + DSEndReasonText(e.Reason));
  });
  auto endedNow = [&] {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> sorted = ended;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  auto jogger = f.Client(), other = f.Client();
  jogger->dtmdlServerMethods()->MouseDownPosX(Id);
  other->dtmdlServerMethods()->MouseDownNegZ(Other);
  EXPECT_NE(f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetJobProgress/" + Id + "/").find("200 OK"),
            std::string::npos);  // a REST session whose calls name the device
  ASSERT_EQ(f.Keyboard.KeysDown(), (std::vector<uint8_t>{0x27, 0x22}));

  f.Core->RevokeDevice(AsciiLower(Id));
  EXPECT_EQ(f.Keyboard.KeysDown(), std::vector<uint8_t>{0x22}) << "not released when the revocation returned";
  EXPECT_EQ(f.Log.back(), "Right arrow released: device revoked");
  EXPECT_TRUE(WaitFor([&] { return endedNow().size() == 2; }));
  EXPECT_EQ(endedNow(), (std::vector<std::string>{"REST " + Id + " revoked", "TCP " + Id + " revoked"}));
  EXPECT_NE(ErrorOf([&] { jogger->dtmdlServerMethods()->MouseDownPosX(Id); }), "");
  EXPECT_EQ(ErrorOf([&] { f.Client()->dtmdlServerMethods()->MouseDownPosX(Id); }),
            "TDBXError: Remote error: Device not authorised");
  EXPECT_NE(
      f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetJobProgress/" + Id + "/").find("Device not authorised"),
      std::string::npos);
  EXPECT_EQ(f.Keyboard.KeysDown(), std::vector<uint8_t>{0x22});
  std::string crc;
  other->dtmdlServerMethods()->GetJobProgress(Other, crc);  // the other device is still served on its connection

  f.Core->RevokeAllDevices();
  EXPECT_TRUE(f.Keyboard.KeysDown().empty());
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<std::string> all = endedNow();
    return std::find(all.begin(), all.end(), "TCP " + Other + " revoked") != all.end();
  }));
  EXPECT_EQ(ErrorOf([&] { f.Client()->dtmdlServerMethods()->PressEnter(Other); }),
            "TDBXError: Remote error: Device not authorised");
}

// A custom text being typed when its device is revoked gets no further key.
TEST(ServerMethods, RevokingADeviceStopsItsTextBeforeTheNextKey) {
  TServerFixture f;
  f.Approve(Id);
  f.Keyboard.SetOnKey([&](const TKeyEventRecord& e) {
    if (e.IsUp() && e.VirtualKey == 'B') f.Core->RevokeDevice(Id);
  });
  auto typist = f.Client();
  EXPECT_NE(ErrorOf([&] { typist->dtmdlServerMethods()->ExecuteCustomCommand(Id, "ABCD"); }), "");
  std::string keys;
  for (const auto& e : f.Keyboard.Events()) keys += char(e.VirtualKey);
  EXPECT_EQ(keys, "AABB");
}

// A revocation refuses first: when its keys are released the device is already refused, and its
// line leaves the settings file last. A press already past its device check when the revocation
// comes never goes down after it.
TEST(ServerMethods, ARevocationRefusesFirstAndAPressRacingItStaysUp) {
  struct TCase {
    const char* Name;
    std::function<void(TServerCore&)> Revoke;
  };
  for (const TCase& c : std::vector<TCase>{{"one", [](TServerCore& core) { core.RevokeDevice(Id); }},
                                           {"all", [](TServerCore& core) { core.RevokeAllDevices(); }}}) {
    TServerFixture f;
    f.Approve(Id);
    auto listed = [&] {
      return !TIniFile(f.Rig.SettingsFileName()).ReadString(ServerIni::DevicesSection, Id, "").empty();
    };
    std::vector<std::string> seen;  // what the revocation's key release found
    f.Core->Keys().SetLogSink([&](const std::string& line) {
      if (line == "PosX" && seen.empty()) {  // the press is past its device check
        seen.push_back("revoking");
        c.Revoke(*f.Core);
      }
      if (line == "Right arrow released: device revoked")
        seen.push_back(std::string(f.Core->Devices().IsApproved(Id) ? "approved" : "refused") +
                       (listed() ? ", listed" : ", not listed"));
    });
    EXPECT_NE(ErrorOf([&] { f.Core->Keys().MouseDownPosX(Id, 1); }), "") << c.Name;
    EXPECT_EQ(f.Keyboard.KeysDown(), std::vector<uint8_t>{}) << c.Name;
    for (const TKeyEventRecord& e : f.Keyboard.Events())
      EXPECT_NE(e.VirtualKey, 0x27) << c.Name << ": the racing press went down";
    EXPECT_FALSE(listed()) << c.Name;

    seen.clear();
    f.Approve(Id);
    f.Core->Keys().SetLogSink([&](const std::string& line) {
      if (line == "Right arrow released: device revoked")
        seen.push_back(std::string(f.Core->Devices().IsApproved(Id) ? "approved" : "refused") +
                       (listed() ? ", listed" : ", not listed"));
    });
    f.Core->Keys().MouseDownPosX(Id, 2);
    c.Revoke(*f.Core);
    EXPECT_EQ(seen, std::vector<std::string>{"refused, listed"}) << c.Name;
    EXPECT_FALSE(listed()) << c.Name;
    EXPECT_TRUE(f.Keyboard.KeysDown().empty()) << c.Name;
  }
}

TEST(ServerMethods, GetJobProgressHandsOutOnlyChangedPictures) {
  TServerFixture f;
  f.Approve(Id);
  auto module = f.Client();
  auto& c = *module->dtmdlServerMethods();
  std::string crc = "00000000";
  EXPECT_TRUE(c.GetJobProgress(Id, crc)->empty());  // no picture yet
  EXPECT_EQ(crc, "00000000");

  // A picture whose checksum holds a letter, so the letter-case check below always has something to
  // compare.
  std::vector<uint8_t> bmp(1000, 0x42);
  bmp[0] = 'B';
  bmp[1] = 'M';
  for (uint8_t b = 0;; ++b) {
    bmp[2] = b;
    f.Core->Picture().SetPicture(bmp);
    if (AsciiLower(f.Core->Picture().Crc()) != f.Core->Picture().Crc()) break;
    ASSERT_NE(b, 255) << "no checksum with a letter";
  }
  crc.clear();
  const TBytes* picture = c.GetJobProgress(Id, crc);
  EXPECT_EQ(TBytes(bmp.begin(), bmp.end()), *picture);
  ASSERT_EQ(crc, f.Core->Picture().Crc());
  ASSERT_EQ(crc.size(), 8u);
  std::string same = crc;
  EXPECT_TRUE(c.GetJobProgress(Id, same)->empty());
  EXPECT_EQ(same, crc);
  std::string lower = AsciiLower(crc);
  ASSERT_NE(lower, crc);
  EXPECT_EQ(c.GetJobProgress(Id, lower)->size(), bmp.size());  // letter case counts
  EXPECT_EQ(lower, crc);
  std::string other = crc;
  EXPECT_EQ(ErrorOf([&] { c.GetJobProgress("someone-else", other); }),
            "TDBXError: Remote error: Device not authorised");
}

TEST(ServerMethods, GetJobStateTellsTheJobAndRenewsNoHeldKey) {
  TServerFixture f;
  f.Approve(Id);
  auto module = f.Client();
  auto& c = *module->dtmdlServerMethods();
  EXPECT_NE(c.GetJobState(Id).find(R"("state":"none")"), std::string::npos);
  f.Core->Jobs().Look(true, "A");
  f.Clock.Advance(1000);
  f.Core->Jobs().Look(true, "B");
  f.Clock.Advance(42000);
  const std::string running = c.GetJobState(Id);
  EXPECT_NE(running.find(R"("state":"running")"), std::string::npos) << running;
  EXPECT_NE(running.find(R"("for":42)"), std::string::npos) << running;

  // A poll beside a held jog says nothing of the hand on the button.
  c.MouseDownPosX(Id);
  f.Clock.Advance(4000);
  c.GetJobState(Id);
  f.Clock.Advance(1000);
  EXPECT_FALSE(f.Core->Keys().ReleaseIdleKeys().empty());
  EXPECT_EQ(ErrorOf([&] { c.GetJobState("someone-else"); }), "TDBXError: Remote error: Device not authorised");
}

TEST(ServerMethods, RegisterDeviceAsksTheOperatorAndStoresTheAnswer) {
  TServerFixture f;
  auto module = f.Client();
  auto& c = *module->dtmdlServerMethods();
  f.Prompts.QueueAnswer(TPromptAnswer::Yes);
  c.RegisterDevice(Id);
  ASSERT_EQ(f.Prompts.Questions().size(), 1u);
  EXPECT_NE(f.Prompts.Questions()[0].find("A device with ID '" + Id + "'"), std::string::npos);
  c.PressEnter(Id);  // obeyed now
  f.Prompts.QueueAnswer(TPromptAnswer::No);
  EXPECT_EQ(ErrorOf([&] { c.RegisterDevice(Id); }), "TDBXError: Remote error: Not approved");
  EXPECT_EQ(ErrorOf([&] { c.PressEnter(Id); }), "TDBXError: Remote error: Device not authorised");
}

TEST(ServerMethods, CallsNoteWhereTheDeviceIsAndWhatKindOfClient) {
  TServerFixture f;
  const std::string chrome =
      "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile "
      "Safari/537.36";
  const std::string ids[] = {"dev-tcp", "dev-monitor", "dev-monitor-commanding", "dev-browser", "dev-rest"};
  for (const std::string& id : ids) f.Approve(id);
  auto tcp = f.Client();
  tcp->dtmdlServerMethods()->ZeroXY("dev-tcp");
  auto monitor = f.Client();
  std::string crc;
  monitor->dtmdlServerMethods()->GetServerName();
  monitor->dtmdlServerMethods()->GetJobProgress("dev-monitor", crc);
  auto commanding = f.Client();
  commanding->dtmdlServerMethods()->GetJobProgress("dev-monitor-commanding", crc);
  commanding->dtmdlServerMethods()->PressEnter("dev-monitor-commanding");  // not the monitor's calls
  commanding->dtmdlServerMethods()->GetJobProgress("dev-monitor-commanding", crc);
  EXPECT_NE(f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/ZeroZ/dev-browser", "User-Agent: " + chrome + "\r\n")
                .find("200 OK"),
            std::string::npos);
  EXPECT_NE(
      f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/ZeroZ/dev-rest", "User-Agent: curl/8.5.0\r\n").find("200 OK"),
      std::string::npos);
  f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/ZeroZ/never-approved");

  struct TExpected {
    std::string Id, Name;
  };
  const TExpected expected[] = {{"dev-tcp", "TCP client"},
                                {"dev-monitor", "Desktop monitor"},
                                {"dev-monitor-commanding", "TCP client"},
                                {"dev-browser", "Browser pendant (Android, Chrome)"},
                                {"dev-rest", "REST client"}};
  const std::vector<TDeviceFacts> list = f.Core->DeviceList();
  ASSERT_EQ(list.size(), 5u);  // the unapproved caller is not among them
  for (const TExpected& e : expected) {
    const TDeviceFacts facts = f.Core->DeviceBook().Facts(e.Id);
    EXPECT_EQ(facts.Name, e.Name) << e.Id;
    EXPECT_EQ(facts.LastAddress, "127.0.0.1") << e.Id;  // without the port
    EXPECT_FALSE(facts.LastSeen.empty()) << e.Id;
  }
}

TEST(ClientKind, AddressWithoutThePortAndKindOfClient) {
  for (const auto& [address, host] : std::vector<std::pair<std::string, std::string>>{
           {"192.168.1.20:51234", "192.168.1.20"}, {"[::1]:330", "::1"}, {"10.0.0.7", "10.0.0.7"}, {"", ""}})
    EXPECT_EQ(PeerHost(address), host) << address;
  struct TCase {
    TDSClientKind Kind;
    std::string UserAgent;
    bool MonitorCalls;
    std::string Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {TDSClientKind::Tcp, "", false, "TCP client"},
           {TDSClientKind::Tcp, "", true, "Desktop monitor"},
           {TDSClientKind::Tunnel, "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0", true, "Desktop monitor"},
           {TDSClientKind::Rest, "Mozilla/5.0 (Linux; Android 14) Chrome/120.0", true,
            "Browser pendant (Android, Chrome)"},
           {TDSClientKind::Rest, "python-requests/2.31", false, "REST client"},
           {TDSClientKind::Rest, "", true, "REST client"},
           {TDSClientKind::Upgraded, "", false, "Browser pendant"},
       })
    EXPECT_EQ(ClientKindOf(TDSPeer{c.Kind, "1.2.3.4:5", c.UserAgent}, c.MonitorCalls), c.Expected) << c.UserAgent;
}

TEST(ServerMethods, ApprovalBoxSaysWhereTheRequestComesFrom) {
  TServerFixture f;
  auto module = f.Client();
  f.Prompts.QueueAnswer(TPromptAnswer::Yes);
  module->dtmdlServerMethods()->RegisterDevice(Id);
  f.Prompts.QueueAnswer(TPromptAnswer::Yes);
  f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/RegisterDevice/browser-device",
         "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Safari/604.1\r\n");
  const std::vector<std::string> questions = f.Prompts.Questions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "A device with ID '" + Id +
                              "'\rhas requested approval to communicate with your vantrel.\rFrom 127.0.0.1 (TCP "
                              "client)\rCode shown on the device: " +
                              DeviceCode(Id) + "\r\rDo you approve?");
  EXPECT_NE(questions[1].find("\rFrom 127.0.0.1 (Browser pendant (iOS, Safari))\rCode shown on the device: " +
                              DeviceCode("browser-device") + "\r\r"),
            std::string::npos)
      << questions[1];
  const TDeviceFacts facts = f.Core->DeviceBook().Facts(Id);  // approved with where it came from
  EXPECT_EQ(facts.Name, "TCP client");
  EXPECT_EQ(facts.LastAddress, "127.0.0.1");
  EXPECT_FALSE(facts.ApprovedOn.empty());
  EXPECT_EQ(f.Core->DeviceBook().Facts("browser-device").Name, "Browser pendant (iOS, Safari)");
}

TEST(ServerMethods, RestCarriesTheSameCalls) {
  TServerFixture f;
  f.Approve(Id);
  std::string r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetServerVersion");
  EXPECT_NE(r.find("200"), std::string::npos) << r;
  EXPECT_NE(r.find("{\"result\":[1]}"), std::string::npos) << r;
  r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/GetServerName");
  EXPECT_NE(r.find("{\"result\":[\"SHOPPC\"]}"), std::string::npos) << r;
  r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/ZeroXY/nobody");
  EXPECT_NE(r.find("500"), std::string::npos) << r;
  EXPECT_NE(r.find("Device not authorised"), std::string::npos) << r;
  r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/ZeroXY/" + Id);
  EXPECT_NE(r.find("200"), std::string::npos) << r;
  EXPECT_EQ(f.Keyboard.Events().size(), 4u);
  r = f.Http("GET", "/datasnap/rest/TdtmdlServerMethods/KeepAlive");
  EXPECT_EQ(f.Log.back(), "NOP");
}
