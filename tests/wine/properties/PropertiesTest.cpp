// The Properties dialog and the KeyPad finder under Wine: defaults, OK and Cancel, the start-up
// shortcut, the port move of the remote-method service, the skin change, and identifying a KeyPad
// window by dragging the bullseye with synthesized mouse input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "WineHarness.h"
#include "WineConsts.h"
#include "wine/monitor/WineScreen.h"
#include "core/shell/PropertiesSettings.h"
#include "core/shell/StyleCatalog.h"
#include "server/ServerIds.h"

using namespace vantrel;
using namespace vantrel::wine;
namespace fs = std::filesystem;

namespace {

void Pause(int ms) {
  WaitUntil([] { return false; }, ms);
}

const char* DlgClass = "TfrmVantrelQXProperties";
const char* DlgTitle = "Vantrel QX Server Properties";

struct TControl {
  std::string Class, Text;
  bool Visible = false;
  int Checked = 0;
};

class Properties : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTREL_TEST_HOOKS", "1", 1);
    W().ResetServerSettings();
    RemoveStartupLink();
    Artifacts = std::getenv("VANTREL_ARTIFACTS") ? std::getenv("VANTREL_ARTIFACTS") : "/tmp";
    fs::create_directories(Artifacts);
  }
  static TWineSession& W() { return TWineSession::Get(); }
  std::string Server() { return W().Exe("src/server/VantrelProServer.exe"); }
  std::string Ini() { return ReadFile(W().UnixPath(ServerIniPath)); }
  void WriteIni(const std::string& text) {
    fs::path p = W().UnixPath(ServerIniPath);
    fs::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The link in the all-users start-up folder, wherever the prefix keeps it.
  static fs::path StartupLink() {
    fs::path root = W().UnixPath("C:\\ProgramData\\Microsoft");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().filename() == "Vantrel Pro Server.lnk") return it->path();
    return {};
  }
  static void RemoveStartupLink() {
    for (fs::path p = StartupLink(); !p.empty(); p = StartupLink()) fs::remove(p);
  }

  void StartServer(TWineProcess*& out, std::vector<std::string> args = {}) {
    out = new TWineProcess(Server(), args);
    Procs.emplace_back(out);
    ASSERT_TRUE(W().WaitWindow("TfrmServerMain", "*", 15000));
  }
  void ExitServer(TWineProcess* p) {
    ASSERT_TRUE(W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuExitId));
    const int code = p->Wait(15000);
    EXPECT_EQ(code, 0);
    if (code != 0) std::printf("windows:\n%s\n", W().Driver({"windows"}).Out.c_str());
  }
  // Waits for a window; a driver run that fails on its own is retried, and on failure the
  // top-level windows are printed.
  bool Appears(const char* cls, const char* title, int timeoutMs = 10000) {
    if (WaitUntil([&] { return W().WaitWindow(cls, title, 1000); }, timeoutMs)) return true;
    std::printf("windows:\n%s\n", W().Driver({"windows"}).Out.c_str());
    return false;
  }
  bool OpenDialog() {
    W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuPropertiesId);
    return WaitUntil([] { return W().Driver({"visible", DlgClass, DlgTitle}).Out == "1\n"; }, 10000);
  }
  bool DialogVisible() { return W().Driver({"visible", DlgClass, DlgTitle}).Out == "1\n"; }
  void Press(int id) { W().Post(DlgClass, DlgTitle, WM_COMMAND_, id); }
  // Controls by id; all of them, unnamed ones included, under id 0 and below in creation order.
  std::map<int, TControl> Controls(const char* cls = DlgClass, const char* title = DlgTitle) {
    std::map<int, TControl> m;
    int unnamed = 0;
    std::istringstream in(W().Driver({"controls", cls, title}).Out);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t q1 = line.find('"'), q2 = line.rfind('"');
      if (q1 == std::string::npos || q2 == q1) continue;
      TControl c;
      std::istringstream head(line.substr(0, q1));
      int id = 0;
      head >> id >> c.Class;
      c.Text = line.substr(q1 + 1, q2 - q1 - 1);
      std::istringstream tail(line.substr(q2 + 1));
      tail >> c.Visible >> c.Checked;
      m[id ? id : unnamed--] = c;
    }
    return m;
  }
  // Screen x y w h of a window's client area.
  std::vector<int> Client(const char* cls, const char* title) {
    std::istringstream in(W().Driver({"client", cls, title}).Out);
    std::vector<int> v(4, 0);
    for (int& x : v) in >> x;
    return v;
  }
  std::string Pixel(int x, int y) {
    std::string s = W().Driver({"pixel", std::to_string(x), std::to_string(y)}).Out;
    return s.substr(0, 6);
  }
  void Screenshot(const std::string& name) { W().Driver({"screenshot", "Z:" + Artifacts + "/" + name}); }
  void Mouse(const std::vector<std::string>& a) {
    std::vector<std::string> args{"mouse"};
    args.insert(args.end(), a.begin(), a.end());
    ASSERT_TRUE(W().Driver(args).Ok());
  }
  void MoveTo(int x, int y) { Mouse({"move", std::to_string(x), std::to_string(y)}); }

  std::string Artifacts;
  std::vector<std::unique_ptr<TWineProcess>> Procs;
};

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

}  // namespace

TEST_F(Properties, WithoutSettingsTheDialogShowsDefaultsAndOkWritesTheKeysAndTheStartupShortcut) {
  TWineProcess* server;
  StartServer(server, {"-diag"});
  ASSERT_TRUE(OpenDialog());
  auto c = Controls();
  EXPECT_EQ(c[idPropPort].Text, "330");
  EXPECT_EQ(c[idPropStartWithWindows].Checked, 1);
  EXPECT_EQ(c[idPropSwapXY].Checked, 0);
  EXPECT_EQ(c[idPropBroadcast].Checked, 1);
  EXPECT_EQ(c[idPropSkin].Text, "Cobalt XEMedia");
  EXPECT_EQ(c[IDOK_].Text, "OK");
  EXPECT_EQ(c[idPropFindKeypad].Text, "Find Keypad Window");
  if (!c[idPropAddresses].Text.empty()) EXPECT_NE(c[idPropAddresses].Text.find("  (port 330)"), std::string::npos);
  // Each setting whose row names a control has one, with the row's default.
  for (int row : PropertiesRows()) {
    const TSettingRow& r = ServerIni::Rows[row];
    SCOPED_TRACE(r.Key.Name);
    ASSERT_EQ(c.count(PropertiesControlId(row)), 1u);
    const TControl& control = c[PropertiesControlId(row)];
    std::string cls = control.Class;
    for (char& ch : cls) ch = char(std::tolower((unsigned char)ch));
    EXPECT_TRUE(control.Visible);
    if (r.Control == TSettingControl::CheckBox) {
      EXPECT_EQ(cls, "button");
      EXPECT_EQ(control.Text, r.Label);
      EXPECT_EQ(control.Checked, r.IntDefault);
    } else {
      EXPECT_EQ(cls, "edit");
      EXPECT_EQ(control.Text, r.Type == TSettingRow::Int ? std::to_string(r.IntDefault) : std::string(r.TextDefault));
    }
  }
  auto client = Client(DlgClass, DlgTitle);
  EXPECT_EQ(client[2], 367);
  EXPECT_GE(client[3], 402);
  // A second "Properties" brings the same dialog to the front.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuPropertiesId);
  auto windows = W().Driver({"windows"}).Out;
  std::size_t count = 0;
  for (std::size_t at = windows.find(DlgClass); at != std::string::npos; at = windows.find(DlgClass, at + 1)) ++count;
  EXPECT_EQ(count, 1u);

  EXPECT_TRUE(StartupLink().empty());
  Press(IDOK_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  std::string ini = Ini();
  for (const char* key : {"V2IP=330", "Start with Windows=1", "Swap XY=0", "BroadcastProgress=1"})
    EXPECT_NE(ini.find(key), std::string::npos) << key << "\n" << ini;
  fs::path link = StartupLink();
  ASSERT_FALSE(link.empty());
  // The link starts this program with its arguments, each followed by a space.
  std::string bytes = ReadFile(link);
  EXPECT_NE(bytes.find(Utf16("-diag ")), std::string::npos);
  EXPECT_NE(bytes.find(Utf16("VantrelProServer.exe")), std::string::npos);

  // An existing shortcut is not touched.
  std::string older = bytes + "older copy";
  {
    FILE* f = std::fopen(link.c_str(), "wb");
    std::fwrite(older.data(), 1, older.size(), f);
    std::fclose(f);
  }
  ASSERT_TRUE(OpenDialog());
  Press(IDOK_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  EXPECT_EQ(ReadFile(link), older);

  // Unchecking deletes the shortcut; Cancel writes nothing.
  ASSERT_TRUE(OpenDialog());
  W().Driver({"setcheck", DlgClass, DlgTitle, std::to_string(idPropStartWithWindows), "0"});
  W().Driver({"setcheck", DlgClass, DlgTitle, std::to_string(idPropSwapXY), "1"});
  Press(IDCANCEL_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  EXPECT_EQ(Ini(), ini);
  EXPECT_FALSE(StartupLink().empty());
  ASSERT_TRUE(OpenDialog());
  EXPECT_EQ(Controls()[idPropSwapXY].Checked, 0);  // every opening starts from the settings file
  W().Driver({"setcheck", DlgClass, DlgTitle, std::to_string(idPropStartWithWindows), "0"});
  Press(IDOK_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  EXPECT_TRUE(StartupLink().empty());
  EXPECT_NE(Ini().find("Start with Windows=0"), std::string::npos);
  ExitServer(server);
}

// The hosting's state as the server reports it: its port when started, minus it when stopped.
long long HostingState() {
  std::string out = TWineSession::Get().Driver({"send", "TfrmServerMain", "*", std::to_string(VQX_TEST_HOSTING)}).Out;
  return std::atoll(out.c_str());
}

TEST_F(Properties, AChangedPortIsServedAtOnceAndTheOldPortCloses) {
  WriteIni("[Settings]\r\nV2IP=4330\r\nStart with Windows=0\r\n");
  TWineProcess* server;
  StartServer(server);
  ASSERT_EQ(HostingState(), 4330);
  ASSERT_TRUE(WaitUntil([] { return TcpPortOpen(4330); }, 10000));

  // An unchanged port keeps the service and its connections.
  int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(4330);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_TRUE(OpenDialog());
  Press(IDOK_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  EXPECT_EQ(HostingState(), 4330);
  {
    timeval tv{0, 300000};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    EXPECT_LT(recv(client, &byte, 1, 0), 0) << "the connection was closed";
  }
  close(client);

  // A changed port is served at once; the old one closes.
  ASSERT_TRUE(OpenDialog());
  W().Driver({"settext", DlgClass, DlgTitle, std::to_string(idPropPort), "4331"});
  Press(IDOK_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  EXPECT_EQ(HostingState(), 4331);
  {
    EXPECT_TRUE(WaitUntil([] { return TcpPortOpen(4331); }, 10000));
    EXPECT_TRUE(WaitUntil([] { return !TcpPortOpen(4330); }, 10000));
  }
  EXPECT_NE(Ini().find("V2IP=4331"), std::string::npos);

  {
    // A port that cannot be listened on: the error box, the dialog stays, the service stays stopped
    // and the port stays written; OK again with the same port does not retry.
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_port = htons(4332);
    b.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    listen(blocker, 1);
    ASSERT_TRUE(OpenDialog());
    W().Driver({"settext", DlgClass, DlgTitle, std::to_string(idPropPort), "4332"});
    Press(IDOK_);
    std::string box = W().Driver({"click", "", "1", "10000"}).Out;
    EXPECT_FALSE(box.empty());
    EXPECT_TRUE(DialogVisible());
    EXPECT_EQ(HostingState(), -4332);
    EXPECT_NE(Ini().find("V2IP=4332"), std::string::npos);
    Press(IDOK_);
    ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
    EXPECT_EQ(HostingState(), -4332);
    close(blocker);
  }
  ExitServer(server);
}

TEST_F(Properties, ASkinChangeHidesTheWindowsRestylesThemAndShowsTheDialogAgain) {
  TWineProcess* server;
  StartServer(server, {"-diag"});
  ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 10000));
  ASSERT_TRUE(OpenDialog());
  auto origin = Client(DlgClass, DlgTitle);
  int px = origin[0] + 3, py = origin[1] + 300;  // plain dialog background left of the frames
  std::string before = Pixel(px, py);
  Screenshot("properties-skin-before.bmp");

  const std::string skin = "Emerald Light Slate";
  ASSERT_TRUE(W().Driver({"select", DlgClass, DlgTitle, std::to_string(idPropSkin), skin}).Ok());
  ASSERT_TRUE(WaitUntil([&] { return Ini().find("Skin=" + skin) != std::string::npos; }, 10000)) << Ini();
  ASSERT_TRUE(WaitUntil([&] { return DialogVisible(); }, 10000));
  // The other windows stay hidden until opened again.
  EXPECT_EQ(W().Driver({"visible", "TfrmDiagnostics", "Diagnostics"}).Out, "0\n");
  char expected[8];
  std::snprintf(expected, sizeof expected, "%06X", vantrel::TStyleCatalog::Find(skin)->Colors.Window);
  EXPECT_TRUE(WaitUntil([&] { return Pixel(px, py) == expected; }, 5000)) << before << " -> " << Pixel(px, py);
  EXPECT_NE(before, expected);
  Screenshot("properties-skin-after.bmp");

  // The Diagnostics window, opened again, wears the new style too; Cancel does not undo it.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuDiagnosticsId);
  EXPECT_TRUE(WaitUntil([] { return W().Driver({"visible", "TfrmDiagnostics", "Diagnostics"}).Out == "1\n"; }, 5000));
  Press(IDCANCEL_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  ASSERT_TRUE(OpenDialog());
  EXPECT_EQ(Controls()[idPropSkin].Text, skin);
  Press(IDCANCEL_);
  ExitServer(server);
}

// While the Custom commands window is open the other windows of the server take no input, as with
// any modal window; a skin change meanwhile brings it back over them in the new style.
TEST_F(Properties, CustomCommandsIsModalToEveryWindowAndTakesPartInASkinChange) {
  const char* CmdClass = "TfrmExtraCommands";
  const char* CmdTitle = "Custom commands";
  auto flag = [](const char* what, const char* cls, const char* title) { return W().Driver({what, cls, title}).Out; };
  TWineProcess* server;
  StartServer(server, {"-diag"});
  ASSERT_TRUE(W().WaitWindow("TfrmDiagnostics", "Diagnostics", 10000));
  ASSERT_TRUE(OpenDialog());
  EXPECT_EQ(flag("enabled", DlgClass, DlgTitle), "1\n");
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuCustomCommandsId);
  ASSERT_TRUE(Appears(CmdClass, CmdTitle));
  ASSERT_TRUE(WaitUntil([&] { return flag("visible", CmdClass, CmdTitle) == "1\n"; }, 10000));
  EXPECT_EQ(flag("enabled", DlgClass, DlgTitle), "0\n");
  EXPECT_EQ(flag("enabled", "TfrmDiagnostics", "Diagnostics"), "0\n");

  // A click on the Diagnostics window's Close button does not close it.
  auto diag = Client("TfrmDiagnostics", "Diagnostics");
  auto cmd = Client(CmdClass, CmdTitle);
  int cx = diag[0] + diag[2] - 50, cy = diag[1] + 28;
  bool covered = cx >= cmd[0] - 8 && cx < cmd[0] + cmd[2] + 8 && cy >= cmd[1] - 40 && cy < cmd[1] + cmd[3] + 8;
  if (!covered) {
    MoveTo(cx, cy);
    Mouse({"down"});
    Mouse({"up"});
    EXPECT_FALSE(WaitUntil([&] { return flag("visible", "TfrmDiagnostics", "Diagnostics") == "0\n"; }, 1000));
  }

  // A skin change (driven through the dialog's messages) hides every window, then the dialog and
  // the Custom commands window come back, the latter in the new style and still modal.
  const std::string skin = "Emerald Light Slate";
  const auto style = vantrel::TStyleCatalog::Find(skin);
  ASSERT_TRUE(style);
  ASSERT_TRUE(W().Driver({"select", DlgClass, DlgTitle, std::to_string(idPropSkin), skin}).Ok());
  ASSERT_TRUE(WaitUntil([&] { return Ini().find("Skin=" + skin) != std::string::npos; }, 10000)) << Ini();
  ASSERT_TRUE(WaitUntil([&] { return flag("visible", CmdClass, CmdTitle) == "1\n"; }, 10000));
  cmd = Client(CmdClass, CmdTitle);
  char window[8], list[8];
  std::snprintf(window, sizeof window, "%06X", style->Colors.Window);
  std::snprintf(list, sizeof list, "%06X", style->Colors.ListBack);
  int bx = cmd[0] + 596, by = cmd[1] + 300;  // background below the arrow buttons
  int gx = cmd[0] + 270, gy = cmd[1] + 390;  // the grid below its rows
  EXPECT_TRUE(WaitUntil([&] { return Pixel(bx, by) == window; }, 5000)) << Pixel(bx, by) << " != " << window;
  EXPECT_TRUE(WaitUntil([&] { return Pixel(gx, gy) == list; }, 5000)) << Pixel(gx, gy) << " != " << list;
  Screenshot("custom-commands-new-skin.bmp");
  EXPECT_EQ(flag("enabled", DlgClass, DlgTitle), "0\n");

  // Closing it gives the other windows their input back.
  W().Post(CmdClass, CmdTitle, WM_COMMAND_, IDCANCEL_);
  ASSERT_TRUE(W().WaitGone(CmdClass, CmdTitle, 10000));
  EXPECT_EQ(flag("enabled", DlgClass, DlgTitle), "1\n");
  EXPECT_EQ(flag("enabled", "TfrmDiagnostics", "Diagnostics"), "1\n");
  Press(IDCANCEL_);
  ExitServer(server);
}

// A window chosen from the tray while a modal one is open: the Diagnostics log opens and takes
// input; the others would open disabled behind the modal window, so the modal window comes to the
// front instead, and a second Custom commands window never opens.
TEST_F(Properties, TrayWindowsWhileAModalWindowIsOpen) {
  const char* CmdClass = "TfrmExtraCommands";
  const char* CmdTitle = "Custom commands";
  auto flag = [](const char* what, const char* cls, const char* title) { return W().Driver({what, cls, title}).Out; };
  auto count = [](const std::string& cls) {
    const std::string windows = W().Driver({"windows"}).Out;
    std::size_t n = 0;
    for (std::size_t at = windows.find(" " + cls + " "); at != std::string::npos;
         at = windows.find(" " + cls + " ", at + 1))
      ++n;
    return n;
  };
  TWineProcess* server;
  StartServer(server);
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuCustomCommandsId);
  ASSERT_TRUE(Appears(CmdClass, CmdTitle));
  ASSERT_TRUE(WaitUntil([&] { return flag("visible", CmdClass, CmdTitle) == "1\n"; }, 10000));
  for (int id : {mnuCustomCommandsId, mnuPropertiesId, mnuDiagnosticsId})
    W().Post("TfrmServerMain", "*", WM_COMMAND_, id);
  ASSERT_TRUE(WaitUntil([&] { return flag("visible", "TfrmDiagnostics", "Diagnostics") == "1\n"; }, 10000));
  EXPECT_EQ(flag("enabled", "TfrmDiagnostics", "Diagnostics"), "1\n") << "opened from the tray: usable";
  EXPECT_EQ(count(CmdClass), 1u) << "one Custom commands window at a time";
  EXPECT_EQ(count(DlgClass), 0u) << "Properties did not open behind the modal window";
  EXPECT_EQ(flag("enabled", CmdClass, CmdTitle), "1\n");

  // The modal window still is: closing it gives the tray's windows back.
  W().Post(CmdClass, CmdTitle, WM_COMMAND_, IDCANCEL_);
  ASSERT_TRUE(W().WaitGone(CmdClass, CmdTitle, 10000));
  ASSERT_TRUE(OpenDialog());
  EXPECT_EQ(flag("enabled", DlgClass, DlgTitle), "1\n");
  Press(IDCANCEL_);
  ExitServer(server);
}

// Check box labels in the skin's text colour with visual styles on (Wine's own "Light" theme
// switched on for this test). On Windows a themed check box draws its text in the theme's colour,
// whatever its parent answers to WM_CTLCOLORSTATIC, so on a dark skin it would read black on dark;
// Wine's themed check box takes the parent's colour all the same, so this shows the result but not
// the fault. What each check box is asked to draw (no theme while a skin is active) is checked by
// CustomCommandsWine.CheckBoxesAreDrawnWithoutTheThemeInASkin.
TEST_F(Properties, CheckBoxLabelsTakeTheSkinsTextColourUnderVisualStyles) {
  TVisualStylesOn theme;

  const auto style = vantrel::TStyleCatalog::Find("Cobalt XEMedia");  // the default skin, dark
  ASSERT_TRUE(style);
  const uint32_t text = style->Colors.Text;
  // Pixels of the label's text colour right of the box (the box itself is 13 pixels wide).
  auto labelPixels = [&](const TRgbImage& shot, const std::vector<int>& client, int x, int y, int w, int h) {
    int n = 0;
    for (int yy = client[1] + y; yy < client[1] + y + h; ++yy)
      for (int xx = client[0] + x + 16; xx < client[0] + x + w; ++xx) n += shot.At(xx, yy) == text;
    return n;
  };
  auto shot = [&](const std::string& name) {
    const std::string path = Artifacts + "/" + name;
    W().Driver({"screenshot", "Z:" + path});
    return ReadBmpFile(path);
  };

  TWineProcess* server;
  StartServer(server);
  ASSERT_TRUE(OpenDialog());
  Pause(500);
  TRgbImage screen = shot("properties-checkboxes-themed.bmp");
  ASSERT_FALSE(screen.Empty());
  auto client = Client(DlgClass, DlgTitle);
  const struct {
    const char* label;
    int x, y, w, h;
  } boxes[] = {{"Start with Windows", 20, 102, 220, 20},
               {"Swap X and Y Axes", 20, 124, 220, 20},
               {"Broadcast job progress", 20, 146, 220, 20}};
  for (const auto& b : boxes)
    EXPECT_GT(labelPixels(screen, client, b.x, b.y, b.w, b.h), 15) << b.label << ": not in the skin's text colour";
  Press(IDCANCEL_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));

  // The Add/edit command dialog, over Custom commands.
  W().Post("TfrmServerMain", "*", WM_COMMAND_, mnuCustomCommandsId);
  ASSERT_TRUE(Appears("TfrmExtraCommands", "Custom commands"));
  W().Post("TfrmExtraCommands", "Custom commands", WM_COMMAND_, idBtnAdd);
  ASSERT_TRUE(Appears("TfrmAddEditCommand", "Add/edit command"));
  Pause(500);
  screen = shot("add-edit-command-checkboxes-themed.bmp");
  client = Client("TfrmAddEditCommand", "Add/edit command");
  const struct {
    const char* label;
    int x, y, w, h;
  } more[] = {{"Requires input", 120, 130, 226, 22}, {"Confirm command", 120, 196, 226, 22}};
  for (const auto& b : more)
    EXPECT_GT(labelPixels(screen, client, b.x, b.y, b.w, b.h), 15) << b.label << ": not in the skin's text colour";
  W().Post("TfrmAddEditCommand", "Add/edit command", WM_COMMAND_, IDCANCEL_);
  ASSERT_TRUE(W().WaitGone("TfrmAddEditCommand", "Add/edit command", 10000));
  W().Post("TfrmExtraCommands", "Custom commands", WM_COMMAND_, IDCANCEL_);
  ASSERT_TRUE(W().WaitGone("TfrmExtraCommands", "Custom commands", 10000));
  ExitServer(server);
}

TEST_F(Properties, TheFinderIdentifiesTheKeyPadByDraggingTheBullseyeAndTheNextSearchUsesIt) {
  const char* keypadTitle = "Shop KeyPad";
  TWineProcess probe(W().Exe("tests/wine/properties/VantrelKeypadProbe.exe"), {keypadTitle, "40", "40"});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", keypadTitle, 10000));
  TWineProcess* server;
  StartServer(server);
  ASSERT_TRUE(OpenDialog());

  // No known KeyPad is open: the finder comes at once.
  Press(idPropFindKeypad);
  ASSERT_TRUE(Appears("TfrmFindWindow", "Find KeyPad"));
  auto finder = Client("TfrmFindWindow", "Find KeyPad");
  EXPECT_EQ(finder[2], 200);
  EXPECT_EQ(finder[3], 142);
  auto pad = Client("ThunderRT6FormDC", keypadTitle);
  std::string padPixel = Pixel(pad[0] + 150, pad[1] - 1);  // on the KeyPad's outer frame

  auto statusShows = [&](const std::string& text) {
    return WaitUntil(
        [&] {
          for (auto& [id, c] : Controls("TfrmFindWindow", "Find KeyPad"))
            if (c.Class == "msctls_statusbar32" && c.Text == text) return true;
          return false;
        },
        5000);
  };
  // Escape cancels a drag: a release afterwards asks nothing and the finder stays open.
  MoveTo(finder[0] + 100, finder[1] + 68);
  Mouse({"down"});
  MoveTo(pad[0] + 200, pad[1] + 120);
  ASSERT_TRUE(statusShows(keypadTitle));
  W().Post("TfrmFindWindow", "Find KeyPad", 0x0100 /* WM_KEYDOWN */, 0x1B /* VK_ESCAPE */);
  Mouse({"up"});
  EXPECT_TRUE(W().Driver({"box", "Does the Keypad window", "1000"}).Out.empty());
  // Releasing over the finder itself chooses nothing either.
  MoveTo(finder[0] + 100, finder[1] + 68);
  Mouse({"down"});
  MoveTo(pad[0] + 200, pad[1] + 120);
  ASSERT_TRUE(statusShows(keypadTitle));
  MoveTo(finder[0] + 100, finder[1] + 30);
  Mouse({"up"});
  EXPECT_TRUE(W().Driver({"box", "Does the Keypad window", "1000"}).Out.empty());
  ASSERT_TRUE(W().WaitWindow("TfrmFindWindow", "Find KeyPad", 1000));

  MoveTo(finder[0] + 100, finder[1] + 68);
  Mouse({"down"});
  MoveTo(finder[0] + 20, finder[1] + 68);
  MoveTo(pad[0] + 200, pad[1] + 120);
  MoveTo(pad[0] + 70, pad[1] + 40);  // the button inside the KeyPad
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (auto& [id, c] : Controls("TfrmFindWindow", "Find KeyPad"))
          if (c.Class == "msctls_statusbar32" && c.Text == keypadTitle) return true;
        return false;
      },
      5000))
      << "the status bar does not show the KeyPad's title";
  Screenshot("finder-outline.bmp");
  std::string outlined = Pixel(pad[0] + 150, pad[1] - 1);
  Mouse({"up"});
  std::string box = W().ClickBox("Does the Keypad window have the title", IDYES_, 10000);
  EXPECT_NE(box.find(std::string("Does the Keypad window have the title: \"") + keypadTitle + "\"?"), std::string::npos)
      << box;
  ASSERT_TRUE(W().WaitGone("TfrmFindWindow", "Find KeyPad", 10000));
  EXPECT_TRUE(
      WaitUntil([&] { return Ini().find(std::string("Window Text=") + keypadTitle) != std::string::npos; }, 5000))
      << Ini();
  EXPECT_NE(Ini().find("Class Name=ThunderRT6FormDC"), std::string::npos);
  EXPECT_EQ(Pixel(pad[0] + 150, pad[1] - 1), padPixel) << "the outline was not removed";
  RecordProperty("outline_pixel", padPixel + "->" + outlined);

  // The next search finds the KeyPad by the stored class and title and asks first; No ends it.
  Press(idPropFindKeypad);
  box = W().ClickBox("The keypad seems to be visible", IDNO_, 10000);
  EXPECT_NE(box.find("Do you want to do that now?"), std::string::npos) << box;
  EXPECT_FALSE(W().WaitWindow("TfrmFindWindow", "Find KeyPad", 1000));
  // The identification stays written when the dialog is cancelled.
  Press(IDCANCEL_);
  ASSERT_TRUE(W().WaitGone(DlgClass, DlgTitle, 10000));
  EXPECT_NE(Ini().find(std::string("Window Text=") + keypadTitle), std::string::npos);
  ExitServer(server);
}

TEST_F(Properties, TheFinderDraggedOntoTheStandInsKeyPadReturnsItsClassAndTitle) {
  const std::string standIn = W().Exe("src/standin/VantrelStandIn.exe");
  ASSERT_TRUE(fs::exists(standIn)) << standIn;
  TWineProcess control(standIn, {});
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "Vantrel Control Software", 15000));
  W().Post("ThunderRT6FormDC", "Vantrel Control Software", 0x0100 /* WM_KEYDOWN */, 'K');
  ASSERT_TRUE(W().WaitWindow("ThunderRT6FormDC", "KeyPad", 10000));
  TWineProcess* server;
  StartServer(server);
  ASSERT_TRUE(OpenDialog());

  // The KeyPad is found by its known class and title: the question comes first; No ends it.
  Press(idPropFindKeypad);
  std::string box = W().ClickBox("The keypad seems to be visible", IDNO_, 10000);
  EXPECT_NE(box.find("The keypad seems to be visible but if you are having trouble you may want to identify it "
                     "specifically.\n"),
            std::string::npos)
      << box;
  EXPECT_FALSE(W().WaitWindow("TfrmFindWindow", "Find KeyPad", 1000));
  EXPECT_EQ(Ini().find("KeyPadInfo"), std::string::npos);
  // Yes goes on to the finder.
  Press(idPropFindKeypad);
  ASSERT_FALSE(W().ClickBox("The keypad seems to be visible", IDYES_, 10000).empty());
  ASSERT_TRUE(Appears("TfrmFindWindow", "Find KeyPad"));

  auto finder = Client("TfrmFindWindow", "Find KeyPad");
  auto pad = Client("ThunderRT6FormDC", "KeyPad");
  MoveTo(finder[0] + 100, finder[1] + 68);
  Mouse({"down"});
  MoveTo(finder[0] + 100, finder[1] + 30);  // over the finder itself: nothing outlined
  MoveTo(pad[0] + 100, pad[1] + 20);        // the KeyPad's first label
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (auto& [id, c] : Controls("TfrmFindWindow", "Find KeyPad"))
          if (c.Class == "msctls_statusbar32" && c.Text == "KeyPad") return true;
        return false;
      },
      5000));
  Mouse({"up"});
  box = W().ClickBox("Does the Keypad window have the title", IDYES_, 10000);
  EXPECT_NE(box.find("Does the Keypad window have the title: \"KeyPad\"?"), std::string::npos) << box;
  ASSERT_TRUE(W().WaitGone("TfrmFindWindow", "Find KeyPad", 10000));
  EXPECT_TRUE(WaitUntil([&] { return Ini().find("[KeyPadInfo]") != std::string::npos; }, 5000));
  EXPECT_NE(Ini().find("Class Name=ThunderRT6FormDC"), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("Window Text=KeyPad"), std::string::npos) << Ini();
  // The identification also made the start-up shortcut, as the check box says.
  EXPECT_FALSE(StartupLink().empty());
  Press(IDCANCEL_);
  ExitServer(server);
  W().Post("ThunderRT6FormDC", "Vantrel Control Software", 0x0010 /* WM_CLOSE */);
  control.Wait(10000);
}
