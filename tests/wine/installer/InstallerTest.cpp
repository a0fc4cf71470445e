// VantrelProServerSetup.exe in a Wine prefix of its own, as an administrator would use it: silent
// install, the installed server answering, a silent upgrade over the running server (it exits
// through its own Exit command, is replaced and runs again with its approved devices), and a
// silent uninstall that leaves the settings. Wine's netsh is a stub, so the prefix's copy is
// replaced by the probe, which records the command lines it receives; the settings folder's owner
// and access list are read back through the Windows security functions (the probe's "acl").
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "VantrelVersion.h"
#include "WineHarness.h"
#include "core/methods/ServerConnectionDM.h"

using namespace vantrel;
using namespace vantrel::wine;
namespace fs = std::filesystem;

namespace {

const std::string Device = "5A0C7E21-3B9D-4F6A-8C12-7D4E9B0A1F36";
const std::string InstallDir = "C:\\Program Files\\Vantrel Pro Server";
const std::string Program = InstallDir + "\\VantrelProServer.exe";
const std::string MakerDir = "C:\\ProgramData\\Quorvik";
const std::string SettingsDir = MakerDir + "\\VantrelQXServer";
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
    setenv("WINEDLLOVERRIDES", (std::string(overrides ? overrides : "") + ";netsh.exe=n").c_str(), 1);
    Sh("wineserver -k; rm -rf '" + FPrefix + "'");
    fs::create_directories(FPrefix);
    ASSERT_EQ(Sh("timeout 20 wineserver -p && timeout 150 wineboot -i"), 0) << "no fresh prefix";
    Sh("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f");
    fs::copy_file(W().Exe("tests/wine/installer/VantrelInstallerProbe.exe"), Unix("C:\\windows\\system32\\netsh.exe"),
                  fs::copy_options::overwrite_existing);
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

  // The owner and access list of a folder as the system reads them back (SDDL).
  std::string Access(const std::string& path) const {
    return W().RunToEnd(W().Exe("tests/wine/installer/VantrelInstallerProbe.exe"), {"acl", path}).Out;
  }
  // The settings folder and the maker's folder above it, as the system reads them back: owned by
  // Administrators (a system that keeps the owner it found, as Wine does, shows SYSTEM or the
  // installing user), and no entry gives anyone else a right to change anything: no Users, no
  // Authenticated Users, nothing inherited from ProgramData. (Wine keeps no access list of its own
  // for a folder: what it reads back is made from the folder's Unix mode.)
  void ExpectSettingsAccess() const {
    const std::regex ace("\\(([A-Z]+);([A-Z]*);([^;]*);[^;]*;[^;]*;([^)]*)\\)");
    const std::regex trusted("SY|BA|S-1-5-18|S-1-5-32-544|S-1-5-21-[0-9-]+");
    for (const std::string& dir : {MakerDir, SettingsDir}) {
      const std::string acl = Access(dir);
      std::smatch owner;
      ASSERT_TRUE(std::regex_search(acl, owner, std::regex("^O:([^D]+)D:"))) << dir << ": " << acl;
      EXPECT_TRUE(std::regex_match(owner[1].str(), trusted)) << dir << ": " << acl;
      int entries = 0;
      for (auto it = std::sregex_iterator(acl.begin(), acl.end(), ace); it != std::sregex_iterator(); ++it, ++entries) {
        const std::smatch& e = *it;
        EXPECT_EQ(e[2].str().find("ID"), std::string::npos) << "inherited: " << e[0] << " of " << dir;
        if (e[1] != "A" || std::regex_match(e[4].str(), trusted)) continue;
        const std::string rights = e[3];
        const unsigned long bits = rights.rfind("0x", 0) == 0 ? std::stoul(rights, nullptr, 16) : 0;
        const bool writes =
            (bits & 0x500D0156) != 0 || std::regex_search(rights, std::regex("FA|FW|GA|GW|WD|WO|SD|DC|CC|WP|DT"));
        EXPECT_FALSE(writes) << e[0] << " of " << dir;
      }
      EXPECT_GT(entries, 0) << dir << ": " << acl;
    }
  }

  std::string FPrefix;
};

TEST_F(Installer, SilentInstallUpgradeOverTheRunningServerAndUninstallKeepTheSettings) {
  // A per-machine setup: the manifest asks for elevation.
  EXPECT_TRUE(Contains(ReadFile(Setup()), "requireAdministrator"));

  // An older copy elsewhere starts with Windows; the install points that link at the new copy.
  fs::create_directories(Unix(StartupLink.substr(0, StartupLink.rfind('\\'))));
  ASSERT_TRUE(MakeLink(StartupLink, "C:\\Old\\VantrelProServer.exe", "diag ", "\"C:\\Old\\\""));

  // A settings folder of an earlier setup (the installing user's), with what ProgramData hands down.
  fs::create_directories(Unix(SettingsDir));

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
                "\" protocol=TCP profile=private,domain remoteip=localsubnet enable=yes description=\"Remote controls "
                "and monitors reach Vantrel QX "
                "Server (TCP 330 and 8888 by default)\"\n");
  // The settings folder is for SYSTEM, Administrators and the installing user only. Nothing is
  // written into it.
  EXPECT_TRUE(fs::is_directory(Unix(SettingsDir)) && fs::is_empty(Unix(SettingsDir))) << "install wrote settings";
  ExpectSettingsAccess();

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
  ASSERT_EQ(W().RunToEnd(Setup(), {"/S"}, 90000).ExitCode, 0);
  EXPECT_EQ(server.Wait(5000), 0) << "the old server did not end";
  EXPECT_TRUE(Contains(ReadFile(FPrefix + "/server-log.txt"), "Stopping DS Server")) << "not the Exit path";
  EXPECT_EQ(ReadFile(Unix(Program)), ReadFile(W().Exe("src/server/VantrelProServer.exe"))) << "not replaced";
  EXPECT_TRUE(WaitUntil([&] { return Answers(); }, 30000)) << "the upgraded server does not run with its devices";
  // The setup started it again through the shell (Wine's explorer runs it). Whether it runs without
  // the setup's elevation Wine cannot show: every process's token reads as elevated there.
  // The upgrade leaves the folders secured.
  ExpectSettingsAccess();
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
