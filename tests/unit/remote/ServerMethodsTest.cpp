// The remote method set over real sockets (TCP and REST) against the simulated platform.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/Exceptions.h"
#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"
#include "unit/remote/ServerFixture.h"

using namespace vantrel;
using vantrel::test::TServerFixture;
using vantrel::test::WaitFor;

namespace {

const std::string Id = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";

using TCall = std::function<void(TdtmdlServerMethodsClient&, const std::string&)>;

// The methods that run the device check, each called with an ID.
const std::vector<std::pair<const char*, TCall>>& CheckedCalls() {
  static const std::vector<std::pair<const char*, TCall>> calls = {
      {"MouseDownNegX", [](auto& c, auto& id) { c.MouseDownNegX(id); }},
      {"MouseDownNegY", [](auto& c, auto& id) { c.MouseDownNegY(id); }},
      {"MouseDownNegZ", [](auto& c, auto& id) { c.MouseDownNegZ(id); }},
      {"MouseDownPosX", [](auto& c, auto& id) { c.MouseDownPosX(id); }},
      {"MouseDownPosY", [](auto& c, auto& id) { c.MouseDownPosY(id); }},
      {"MouseDownPosZ", [](auto& c, auto& id) { c.MouseDownPosZ(id); }},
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
  ASSERT_EQ(CheckedCalls().size(), 22u);
  for (const auto& [name, call] : CheckedCalls())
    EXPECT_EQ(ErrorOf([&] { call(c, Id); }), "TDBXError: Remote error: Device not authorised") << name;
  EXPECT_TRUE(f.Keyboard.Events().empty());
  EXPECT_TRUE(f.Log.empty());

  // The seven others answer anyone.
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
