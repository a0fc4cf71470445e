// The server program under Wine: single instance, the diag switch, the settings file, the tray
// menu's Exit, and the application error handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "WineHarness.h"
#include "WineConsts.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;

namespace {

class ServerSpine : public ::testing::Test {
 protected:
  void SetUp() override {
    W().ResetServerSettings();
    FEcho = W().StateDir() + "/spine-log.txt";
    std::filesystem::remove(FEcho);
    setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + FEcho).c_str(), 1);
    setenv("VANTREL_TEST_HOOKS", "1", 1);
  }
  static TWineSession& W() { return TWineSession::Get(); }
  std::string Server() { return W().Exe("src/server/VantrelProServer.exe"); }
  bool MainWindowUp() { return W().WaitWindow("TfrmServerMain", "*", 15000); }
  std::string Log() { return ReadFile(FEcho); }
  std::string FEcho;
};

}  // namespace

TEST_F(ServerSpine, SecondStartShowsAlreadyRunningAndExitsWhileTheFirstRuns) {
  TWineProcess first(Server(), {});
  ASSERT_TRUE(MainWindowUp());
  TWineProcess second(Server(), {});
  std::string box = W().ClickBox("already running", 1, 15000);
  EXPECT_NE(box.find("Vantrel QX Server is already running"), std::string::npos) << box;
  EXPECT_EQ(second.Wait(10000), 0);
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId));
  EXPECT_EQ(first.Wait(10000), 0);
}

TEST_F(ServerSpine, DiagSwitchShowsTheDiagnosticsWindow) {
  const struct {
    const char* arg;
    bool shown;
  } cases[] = {{"-DIAG", true}, {"/diag", true}, {"diag", false}};
  for (const auto& c : cases) {
    TWineProcess server(Server(), {c.arg});
    ASSERT_TRUE(MainWindowUp()) << c.arg;
    ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 10000));
    auto r = W().Driver({"visible", "TfrmDiagnostics", "Diagnostics"});
    EXPECT_EQ(r.Out, c.shown ? "1\n" : "0\n") << c.arg;
    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
    EXPECT_EQ(server.Wait(10000), 0) << c.arg;
  }
}

TEST_F(ServerSpine, SettingsFileIsNamedAfterTheProgramAndWrittenMachineWide) {
  // The first move of the shown Diagnostics window writes its position.
  {
    TWineProcess server(Server(), {"/diag"});
    ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 15000));
    W().Post("TfrmDiagnostics", "Diagnostics", WM_EXITSIZEMOVE_);
    std::string ini = W().UnixPath(ServerIniPath);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(ini).find("Height=") != std::string::npos; }, 10000));
    std::string text = ReadFile(ini);
    for (const char* key : {"Top=", "Left=", "Width=", "Height="}) EXPECT_NE(text.find(key), std::string::npos) << key;
    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
    EXPECT_EQ(server.Wait(10000), 0);
  }
  // A renamed program uses a settings file of its own name.
  std::string renamed = W().UnixPath("C:\\OtherServer.exe");
  std::filesystem::copy_file(Server(), renamed, std::filesystem::copy_options::overwrite_existing);
  {
    TWineProcess server(renamed, {"-diag"});
    ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 15000));
    W().Post("TfrmDiagnostics", "Diagnostics", WM_EXITSIZEMOVE_);
    std::string ini = W().UnixPath(std::string(ServerSettingsFolder) + "\\OtherServer.ini");
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(ini); }, 10000));
    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
    EXPECT_EQ(server.Wait(10000), 0);
  }
}

TEST_F(ServerSpine, ExitLogsStoppingAndEndsTheProcess) {
  TWineProcess server(Server(), {});
  ASSERT_TRUE(MainWindowUp());
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(10000), 0);
  EXPECT_NE(Log().find("Stopping DS Server"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Closing tether connections"), std::string::npos);
}

TEST_F(ServerSpine, UnhandledErrorShowsClassAndMessageInABoxAndTheLog) {
  TWineProcess server(Server(), {"-diag"});
  ASSERT_TRUE(MainWindowUp());
  W().Post("TfrmServerMain", "*", VQX_TEST_RAISE, 7);
  std::string box = W().ClickBox("EStringListError", 1, 10000);
  EXPECT_NE(box.find("EStringListError List index out of bounds (7)"), std::string::npos) << box;
  EXPECT_TRUE(WaitUntil(
      [&] {
        auto lines = W().ListBoxLines("TfrmDiagnostics", "Diagnostics");
        return !lines.empty() && lines[0].find(": EStringListError List index out of bounds (7)") != std::string::npos;
      },
      5000));
  EXPECT_TRUE(server.Running());  // the program goes on
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId);
  EXPECT_EQ(server.Wait(10000), 0);
}
