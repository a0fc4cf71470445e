// VantrelProServerSetup.exe in a Wine prefix of its own, as an administrator would use it: silent
// install, the installed server answering, a silent upgrade over the running server (it exits
// through its own Exit command, is replaced and runs again with its approved devices), and a
// silent uninstall that leaves the settings. Wine's netsh and icacls are stubs, so the prefix's
// copies are replaced by the probe, which records the command lines they receive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "WineHarness.h"
#include "core/methods/ServerConnectionDM.h"

using namespace vantrel;
using namespace vantrel::wine;
namespace fs = std::filesystem;

namespace {

const std::string Device = "5A0C7E21-3B9D-4F6A-8C12-7D4E9B0A1F36";
const std::string InstallDir = "C:\\Program Files\\Vantrel Pro Server";
const std::string Program = InstallDir + "\\VantrelProServer.exe";
const std::string SettingsDir = "C:\\ProgramData\\Quorvik\\VantrelQXServer";
const std::string StartMenuLink = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vantrel Pro Server.lnk";
const std::string StartupLink =
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\Vantrel Pro Server.lnk";
const std::string UninstallKey = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VantrelProServer";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Installer : public ::testing::Test {
 protected:
  static TWineSession& W() { return TWineSession::Get(); }

  // A fresh prefix with its own wineserver, on the session's display.
  void SetUp() override {
    W();
    FPrefix = W().StateDir() + "/installer-prefix";
    setenv("WINEPREFIX", FPrefix.c_str(), 1);
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    setenv("WINEDLLOVERRIDES", (std::string(overrides ? overrides : "") + ";netsh.exe=n;icacls.exe=n").c_str(), 1);
    Sh("wineserver -k; rm -rf '" + FPrefix + "'");
    fs::create_directories(FPrefix);
    ASSERT_EQ(Sh("timeout 20 wineserver -p && timeout 150 wineboot -i"), 0) << "no fresh prefix";
    Sh("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f");
    for (const char* tool : {"netsh", "icacls"})
      fs::copy_file(W().Exe("tests/wine/installer/VantrelInstallerProbe.exe"),
                    Unix(std::string("C:\\windows\\system32\\") + tool + ".exe"), fs::copy_options::overwrite_existing);
    setenv("VANTREL_DIAGNOSTICS_ECHO", ("Z:" + FPrefix + "/server-log.txt").c_str(), 1);
  }
  void TearDown() override {
    Sh("wineserver -k");
    std::error_code ec;
    fs::remove_all(FPrefix, ec);
  }

  static int Sh(const std::string& cmd) { return std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()); }
  std::string Unix(const std::string& windowsPath) const {
    std::string p = windowsPath.substr(2);
    for (char& c : p)
      if (c == '\\') c = '/';
    return FPrefix + "/drive_c" + p;
  }
  std::string Setup() const { return W().Exe("packaging/windows/VantrelProServerSetup.exe"); }
  std::string NetshCalls() const { return ReadFile(Unix("C:\\netsh-calls.txt")); }
  std::string Registry() const { return W().RunToEnd("reg", {"query", UninstallKey}).Out; }
  // Target, arguments and working folder of a shell link, one per line.
  std::string Link(const std::string& path) const {
    return W().RunToEnd(W().Exe("tests/wine/installer/VantrelInstallerProbe.exe"), {"link", path}).Out;
  }
  bool MakeLink(const std::string& path, const std::string& target, const std::string& args,
                const std::string& dir) const {
    return W()
        .RunToEnd(W().Exe("tests/wine/installer/VantrelInstallerProbe.exe"), {"mklink", path, target, args, dir})
        .Ok();
  }
  std::string Version(const std::string& path) const {
    return W().RunToEnd(W().Exe("tests/wine/installer/VantrelInstallerProbe.exe"), {"version", path}).Out;
  }
  bool Answers() const {
    try {
      TClientModule1 m;
      m.SetHost("127.0.0.1");
      m.SetPort(330);
      std::string crc;
      m.dtmdlServerMethods()->GetJobProgress(Device, crc);  // fails for devices not approved
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // The setup's calls of icacls: the Users grant removed, then one for the user who runs the setup.
  static void ExpectSettingsAccess(const std::string& calls) {
    const std::string dir = "\"" + SettingsDir + "\" ";
    const std::string removed = dir + "/remove:g *S-1-5-32-545\n", granted = dir + "/grant \"";
    ASSERT_EQ(calls.substr(0, removed.size()), removed) << calls;
    std::string grant = calls.substr(removed.size());
    EXPECT_EQ(grant.substr(0, granted.size()), granted) << calls;
    EXPECT_GT(grant.size(), granted.size() + std::string(":(OI)(CI)M\"\n").size()) << "no user name: " << calls;
    EXPECT_EQ(grant.substr(grant.size() - 12), ":(OI)(CI)M\"\n") << calls;
    EXPECT_FALSE(Contains(calls, "/grant *S-1-5-32-545")) << calls;
  }

  std::string FPrefix;
};

TEST_F(Installer, SilentInstallUpgradeOverTheRunningServerAndUninstallKeepTheSettings) {
  // A per-machine setup: the manifest asks for elevation.
  EXPECT_TRUE(Contains(ReadFile(Setup()), "requireAdministrator"));

  // An older copy elsewhere starts with Windows; the install points that link at the new copy.
  fs::create_directories(Unix(StartupLink.substr(0, StartupLink.rfind('\\'))));
  ASSERT_TRUE(MakeLink(StartupLink, "C:\\Old\\VantrelProServer.exe", "diag ", "\"C:\\Old\\\""));

  // Install.
  ASSERT_EQ(W().RunToEnd(Setup(), {"/S"}, 90000).ExitCode, 0);
  EXPECT_TRUE(fs::exists(Unix(Program)));
  EXPECT_TRUE(fs::exists(Unix(InstallDir + "\\Uninstall.exe")));
  // One version everywhere: the program's and the setup's version resources and the entry below.
  const std::string version = std::string(VANTREL_VERSION) + "\n" + VANTREL_VERSION + "\n";
  EXPECT_EQ(Version(Program), version);
  EXPECT_EQ(Version("Z:" + Setup()), version);
  EXPECT_TRUE(Contains(Link(StartMenuLink), Program + "\n"));
  // The start-up link is the one the Properties dialog makes.
  EXPECT_EQ(Link(StartupLink), Program + "\n\n\"" + InstallDir + "\\\"\n");
  std::string reg = Registry();
  for (const char* v : {"DisplayName    REG_SZ    Vantrel Pro Server", "DisplayVersion    REG_SZ    " VANTREL_VERSION,
                        "Publisher    REG_SZ    Quorvik", "EstimatedSize    REG_DWORD    0x",
                        "UninstallString    REG_SZ    \"C:\\Program Files\\Vantrel Pro Server\\Uninstall.exe\""})
    EXPECT_TRUE(Contains(reg, v)) << v << "\n" << reg;
  EXPECT_EQ(NetshCalls(),
            "advfirewall firewall delete rule name=\"Vantrel Pro Server\" dir=in\n"
            "advfirewall firewall add rule name=\"Vantrel Pro Server\" dir=in action=allow program=\"" +
                Program +
                "\" protocol=TCP profile=any enable=yes description=\"Remote controls and monitors reach Vantrel QX "
                "Server (TCP 330 and 8888 by default)\"\n");
  // The settings folder is not writable for every user of the PC: a grant to Users (an earlier setup's)
  // is taken away, the installing user may change it. Nothing is written into it.
  EXPECT_TRUE(fs::is_directory(Unix(SettingsDir)) && fs::is_empty(Unix(SettingsDir))) << "install wrote settings";
  ExpectSettingsAccess(ReadFile(Unix("C:\\icacls-calls.txt")));

  // The operator's settings: an approved device and custom commands.
  const std::string settings =
      "[Settings]\r\nV2IP=330\r\nSwapXY=1\r\nBroadcastJobProgress=0\r\n[Devices]\r\n" + Device + "=" + Device + "\r\n";
  std::ofstream(Unix(SettingsDir + "\\VantrelProServer.ini"), std::ios::binary) << settings;
  std::ofstream(Unix(SettingsDir + "\\CustomCommands.cds"), std::ios::binary)
      << std::string("\x96\x19\xe0\xbd\x01\x00", 6);
  const std::string commands = ReadFile(Unix(SettingsDir + "\\CustomCommands.cds"));

  // The installed server runs and answers. Its file is marked so that the upgrade shows a new copy.
  std::ofstream(Unix(Program), std::ios::app | std::ios::binary) << "older copy";
  TWineProcess server(Unix(Program), {});
  ASSERT_TRUE(WaitUntil([&] { return Answers(); }, 30000)) << "the installed server does not answer";

  // The operator's own start-up link to this copy (with diag) survives the upgrade untouched.
  ASSERT_TRUE(MakeLink(StartupLink, Program, "diag ", "\"" + InstallDir + "\\\""));

  // Upgrade over the running server.
  const size_t icaclsAtInstall = ReadFile(Unix("C:\\icacls-calls.txt")).size();
  ASSERT_EQ(W().RunToEnd(Setup(), {"/S"}, 90000).ExitCode, 0);
  EXPECT_EQ(server.Wait(5000), 0) << "the old server did not end";
  EXPECT_TRUE(Contains(ReadFile(FPrefix + "/server-log.txt"), "Stopping DS Server")) << "not the Exit path";
  EXPECT_EQ(ReadFile(Unix(Program)), ReadFile(W().Exe("src/server/VantrelProServer.exe"))) << "not replaced";
  EXPECT_TRUE(WaitUntil([&] { return Answers(); }, 30000)) << "the upgraded server does not run with its devices";
  // The setup started it again through the shell (Wine's explorer runs it). Whether it runs without
  // the setup's elevation Wine cannot show: every process's token reads as elevated there.
  // The upgrade took the Users grant away again (an install by the earlier setup had it).
  ExpectSettingsAccess(ReadFile(Unix("C:\\icacls-calls.txt")).substr(icaclsAtInstall));
  // Every setting kept.
  std::string ini = ReadFile(Unix(SettingsDir + "\\VantrelProServer.ini"));
  for (const std::string line :
       {"[Settings]\r\n", "V2IP=330\r\n", "SwapXY=1\r\n", "BroadcastJobProgress=0\r\n", "[Devices]\r\n"})
    EXPECT_TRUE(Contains(ini, line)) << line << ini;
  EXPECT_TRUE(Contains(ini, Device + "=" + Device + "\r\n")) << ini;
  EXPECT_EQ(ReadFile(Unix(SettingsDir + "\\CustomCommands.cds")), commands);
  EXPECT_EQ(Link(StartupLink), Program + "\ndiag \n\"" + InstallDir + "\\\"\n");

  // Uninstall while the server runs: it is asked to exit too; the uninstaller finishes from a copy.
  ASSERT_EQ(W().RunToEnd(Unix(InstallDir + "\\Uninstall.exe"), {"/S"}, 60000).ExitCode, 0);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(Unix(InstallDir)); }, 30000)) << "program folder left";
  EXPECT_TRUE(WaitUntil([] { return !TcpPortOpen(330); }, 10000)) << "server still running";
  EXPECT_FALSE(fs::exists(Unix(StartMenuLink)));
  EXPECT_FALSE(fs::exists(Unix(StartupLink)));
  EXPECT_FALSE(Contains(Registry(), "DisplayName"));
  std::string calls = NetshCalls();
  EXPECT_EQ(calls.substr(calls.rfind("advfirewall")),
            "advfirewall firewall delete rule name=\"Vantrel Pro Server\" dir=in\n");
  EXPECT_TRUE(Contains(ReadFile(Unix(SettingsDir + "\\VantrelProServer.ini")), Device + "=" + Device));
  EXPECT_EQ(ReadFile(Unix(SettingsDir + "\\CustomCommands.cds")), commands);

  // Installed again, the operator turns "Start with Windows" off (the Properties dialog deletes the
  // link): an upgrade keeps that choice. Uninstalling with /REMOVESETTINGS deletes the settings.
  ASSERT_EQ(W().RunToEnd(Setup(), {"/S"}, 90000).ExitCode, 0);
  ASSERT_TRUE(fs::remove(Unix(StartupLink)));
  ASSERT_EQ(W().RunToEnd(Setup(), {"/S"}, 90000).ExitCode, 0);
  EXPECT_TRUE(fs::exists(Unix(StartMenuLink)));
  EXPECT_FALSE(fs::exists(Unix(StartupLink))) << "the upgrade turned start with Windows on again";
  ASSERT_EQ(W().RunToEnd(Unix(InstallDir + "\\Uninstall.exe"), {"/S", "/REMOVESETTINGS"}, 60000).ExitCode, 0);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(Unix(InstallDir)) && !fs::exists(Unix(SettingsDir)); }, 30000))
      << "program or settings left";
}

}  // namespace
