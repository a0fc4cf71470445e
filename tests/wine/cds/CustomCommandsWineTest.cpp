// The custom commands window and file under Wine: the window opens with the five default rows, an
// add through the dialog writes the file in the machine-wide settings folder, and the one-step
// replace holds with Windows file sharing while another thread reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "WineHarness.h"
#include "core/shell/StyleCatalog.h"
#include "core/cds/CustomCommandsPacket.h"
#include "server/ServerIds.h"

namespace vantrel {
namespace {

using wine::TWineSession;

const char* kFile = "C:\\ProgramData\\Quorvik\\VantrelQXServer\\CustomCommands.cds";

class CustomCommandsWine : public ::testing::Test {
 protected:
  std::string Probe() const { return S().Exe("tests/wine/cds/CdsWindowsProbe.exe"); }
  static TWineSession& S() { return TWineSession::Get(); }
  std::string Run(const std::vector<std::string>& args) const {
    auto r = S().RunToEnd(Probe(), args, 60000);
    EXPECT_TRUE(r.Ok()) << args[0] << " exit " << r.ExitCode << ": " << r.Out;
    std::string out = r.Out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  // Opens the add dialog from the window, types the two texts and presses OK.
  void AddThroughDialog(const std::string& text, const std::string& command) {
    Run({"click", "TfrmExtraCommands", "Custom commands", std::to_string(idBtnAdd)});
    ASSERT_TRUE(S().WaitWindow("TfrmAddEditCommand", "Add/edit command", 10000));
    EXPECT_EQ(Run({"enabled", "TfrmAddEditCommand", "Add/edit command", "1"}), "0");  // OK waits for both texts
    Run({"settext", "TfrmAddEditCommand", "Add/edit command", std::to_string(idEdtButtonText), text});
    EXPECT_EQ(Run({"enabled", "TfrmAddEditCommand", "Add/edit command", "1"}), "0");
    Run({"settext", "TfrmAddEditCommand", "Add/edit command", std::to_string(idEdtCommand), command});
    EXPECT_EQ(Run({"enabled", "TfrmAddEditCommand", "Add/edit command", "1"}), "1");
    Run({"click", "TfrmAddEditCommand", "Add/edit command", "1"});
    ASSERT_TRUE(S().WaitGone("TfrmAddEditCommand", "Add/edit command", 10000));
  }
  TCustomCommandList StoredList() const { return ReadCustomCommands(wine::ReadFile(S().UnixPath(kFile))); }
};

// What each check box of a server window is asked to draw, with visual styles on: in a skin, no
// theme (a themed check box draws its text in the theme's colour, black on the dark default skin)
// and the skin's text colour; in the system's look, the theme.
TEST_F(CustomCommandsWine, CheckBoxesAreDrawnWithoutTheThemeInASkin) {
  wine::TVisualStylesOn theme;
  const struct {
    const char* skin;
    const char* out;
  } cases[] = {
      {"Cobalt XEMedia", "theme-active=1\nRequires input|themed=0|text=%06X\nConfirm command|themed=0|text=%06X"},
      {"Windows", "theme-active=1\nRequires input|themed=1|text=000000\nConfirm command|themed=1|text=000000"},
  };
  for (const auto& c : cases) {
    const auto style = TStyleCatalog::Find(c.skin);
    ASSERT_TRUE(style);
    char want[256];
    std::snprintf(want, sizeof want, c.out, style->Colors.Text, style->Colors.Text);
    EXPECT_EQ(Run({"checkboxes", c.skin}), want) << c.skin;
  }
}

TEST_F(CustomCommandsWine, ReplaceHoldsWhileAnotherThreadReads) {
  S().ResetServerSettings();
  Run({"replace-check", "1000"});
}

TEST_F(CustomCommandsWine, WindowShowsDefaultsAndAnAddWritesTheFile) {
  S().ResetServerSettings();
  wine::TWineProcess host(Probe(), {"host"});
  ASSERT_TRUE(S().WaitWindow("TfrmExtraCommands", "Custom commands", 20000));
  EXPECT_EQ(Run({"rows", "TfrmExtraCommands", "Custom commands"}), "5");
  EXPECT_FALSE(std::filesystem::exists(S().UnixPath(kFile)));  // defaults are not written

  AddThroughDialog("Spindle on", "M3");
  ASSERT_TRUE(wine::WaitUntil([&] { return std::filesystem::exists(S().UnixPath(kFile)); }, 10000));
  EXPECT_EQ(Run({"rows", "TfrmExtraCommands", "Custom commands"}), "6");
  TCustomCommandList list = StoredList();
  ASSERT_EQ(list.Rows.size(), 6u);
  EXPECT_EQ(list.Rows.back(), (TCustomCommand{6, "Spindle on", "M3", false, "", 6, false}));

  Run({"click", "TfrmExtraCommands", "Custom commands", "2"});  // Close
  EXPECT_EQ(host.Wait(10000), 0);
}

// The dialog says why a command cannot be typed and keeps OK from storing it; it names the jog keys
// a command types and stores it.
TEST_F(CustomCommandsWine, DialogRefusesSystemKeysAndNamesJogKeys) {
  wine::TWineProcess dialog(Probe(), {"dialog"});
  ASSERT_TRUE(S().WaitWindow("TfrmAddEditCommand", "Add/edit command", 20000));
  auto set = [&](int id, const std::string& text) {
    Run({"settext", "TfrmAddEditCommand", "Add/edit command", std::to_string(id), text});
  };
  auto note = [&] { return Run({"text", "TfrmAddEditCommand", "Add/edit command", std::to_string(idLblCommandKeys)}); };
  set(idEdtButtonText, "Prompt");
  set(idEdtCommand, "[CMD");
  EXPECT_EQ(note(), "Cannot be typed: \"[\" (U+005B) would press the Windows key");
  Run({"click", "TfrmAddEditCommand", "Add/edit command", "1"});
  EXPECT_FALSE(S().WaitGone("TfrmAddEditCommand", "Add/edit command", 1000));
  set(idEdtCommand, "C(");
  EXPECT_EQ(note(), "Jog keys: \"(\" (U+0028) types the Down arrow");
  Run({"click", "TfrmAddEditCommand", "Add/edit command", "1"});
  EXPECT_EQ(dialog.Wait(10000), 0);  // OK
}

// The tray menu item "Custom commands" of the server opens the window on the defaults; an add
// through the dialog writes the file; the server answers GetCustomCommands from it.
TEST_F(CustomCommandsWine, TrayMenuOpensTheWindowAndAnAddWritesTheFile) {
  constexpr unsigned kCommand = 0x0111;
  S().ResetServerSettings();
  wine::TWineProcess server(S().Exe("src/server/VantrelProServer.exe"), {});
  ASSERT_TRUE(S().WaitWindow("TfrmServerMain", "*", 30000));
  ASSERT_TRUE(S().Post("TfrmServerMain", "*", kCommand, mnuCustomCommandsId));
  ASSERT_TRUE(S().WaitWindow("TfrmExtraCommands", "Custom commands", 20000));
  EXPECT_EQ(Run({"rows", "TfrmExtraCommands", "Custom commands"}), "5");
  EXPECT_FALSE(std::filesystem::exists(S().UnixPath(kFile)));

  AddThroughDialog("Probe", "C9");
  ASSERT_TRUE(wine::WaitUntil([&] { return std::filesystem::exists(S().UnixPath(kFile)); }, 10000));
  TCustomCommandList list = StoredList();
  ASSERT_EQ(list.Rows.size(), 6u);
  EXPECT_EQ(list.Rows.back(), (TCustomCommand{6, "Probe", "C9", false, "", 6, false}));
  EXPECT_EQ(list.NextID, 7);

  Run({"click", "TfrmExtraCommands", "Custom commands", "2"});
  ASSERT_TRUE(S().WaitGone("TfrmExtraCommands", "Custom commands", 10000));
  S().Post("TfrmServerMain", "*", kCommand, mnuExitId);
  EXPECT_EQ(server.Wait(20000), 0);
}

}  // namespace
}  // namespace vantrel
