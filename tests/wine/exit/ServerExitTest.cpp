// Exit while calls run, repeated: an approval box open and a 20-character custom command typing
// into the stand-in, or (a few rounds more; no command types while a jog key is held) a jog key
// held. Every round the program ends on its own with code 0, the typing stops early, every key
// that went down came up again (the stand-in's key log), the device approved earlier keeps its
// line, and the log ends with "Stopping DS Server".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "ServerClient.h"
#include "WineHarness.h"
#include "WineConsts.h"
#include "core/base/Exceptions.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

constexpr int Rounds = 20;     // typing at the exit
constexpr int HeldRounds = 4;  // then a jog key held at the exit
const std::string Device = "9E3B1C2D-4A5F-4B6C-8D7E-0F1A2B3C4D5E";
const std::string Returning = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
// 20 letters that are no command of the control software (no C, D, J, K or Z).
const std::string Text = "ABEFGHILMNOPQRSTUVWX";

TWineSession& W() { return TWineSession::Get(); }

bool Fails(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

struct TKeyLog {
  std::map<std::string, int> Open;  // key -> downs minus ups
  int Letters = 0;                  // letter presses
};

TKeyLog ReadKeyLog(const std::string& path) {
  TKeyLog k;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string time, kind, dir, vk;
    l >> time >> kind >> dir >> vk;
    if (kind != "key") continue;
    k.Open[vk] += dir == "down" ? 1 : -1;
    if (dir == "down" && vk.size() == 2 && vk >= "41" && vk <= "5A") ++k.Letters;
  }
  return k;
}

}  // namespace

TEST(ServerExit, ExitWhileTypingJoggingAndAskingEndsEveryCallAndReleasesEveryKey) {
  const std::string keyLog = W().StateDir() + "/exit-keys.log";
  std::filesystem::remove(keyLog);
  TWineProcess standIn(W().Exe("src/standin/VantrelStandIn.exe"), {"--log", "Z:" + keyLog});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 20000));
  const std::string echo = W().StateDir() + "/exit-log.txt";
  setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + echo).c_str(), 1);
  const std::string ini = W().UnixPath(ServerIniPath);

  for (int round = 1; round <= Rounds + HeldRounds; ++round) {
    const bool typingAtExit = round <= Rounds;
    SCOPED_TRACE("round " + std::to_string(round) + (typingAtExit ? ", typing" : ", jog key held"));
    W().ResetServerSettings();
    std::filesystem::create_directories(std::filesystem::path(ini).parent_path());
    const std::string settings =
        "[Devices]\r\n" + Device + "=" + Device + "\r\n" + Returning + "=" + Returning + "\r\n";
    std::ofstream(ini, std::ios::binary) << settings;
    std::filesystem::remove(echo);
    std::filesystem::resize_file(keyLog, 0);

    TWineProcess server(W().Exe("src/server/VantrelProServer.exe"), {"-diag"});
    ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(330); }, 30000));
    auto jogger = ServerClient();
    auto asking = ServerClient();
    auto typist = ServerClient();
    auto registering = std::async(
        std::launch::async, [&] { return Fails([&] { asking->dtmdlServerMethods()->RegisterDevice(Returning); }); });
    ASSERT_TRUE(W().WaitWindow("#32770", "Confirm", 15000));
    W().Driver({"foreground", "ThunderRT6FormDC", "Vantrel Control Software"});
    std::future<bool> typing;
    if (typingAtExit) {
      typing = std::async(std::launch::async, [&] {
        return Fails([&] { typist->dtmdlServerMethods()->ExecuteCustomCommand(Device, Text); });
      });
      ASSERT_TRUE(WaitUntil([&] { return ReadKeyLog(keyLog).Letters >= 3; }, 15000)) << ReadFile(keyLog);
    } else {
      jogger->dtmdlServerMethods()->MouseDownNegX(Device);
      ASSERT_TRUE(WaitUntil([&] { return ReadKeyLog(keyLog).Open["25"] == 1; }, 15000)) << ReadFile(keyLog);
    }

    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
    EXPECT_EQ(server.Wait(15000), 0);
    if (typingAtExit) EXPECT_TRUE(typing.get()) << "the custom command was typed to its end";
    EXPECT_TRUE(registering.get()) << "the device was approved by the exit";
    TKeyLog keys = ReadKeyLog(keyLog);
    EXPECT_LT(keys.Letters, int(Text.size()));
    for (const auto& [key, open] : keys.Open) EXPECT_EQ(open, 0) << "key " << key << " left down\n" << ReadFile(keyLog);
    EXPECT_EQ(LastLine(ReadFile(echo)), "Stopping DS Server") << ReadFile(echo);
    // The approved devices are as before; the devices' facts (where they were seen) may have been added.
    EXPECT_EQ(IniSectionText(ReadFile(ini), "Devices"), settings)
        << "the closed question changed the approved devices\n"
        << ReadFile(ini);
    if (HasFailure()) break;
  }
  standIn.Kill();
}
