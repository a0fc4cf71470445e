#include <gtest/gtest.h>

#include "core/base/Exceptions.h"
#include "core/shell/ApplicationErrors.h"
#include "core/shell/CommandLine.h"
#include "core/shell/StyleCatalog.h"
#include "core/shell/Tethering.h"

using namespace vantrel;

TEST(ServerRules, DiagSwitch) {
  const struct {
    std::vector<std::string> args;
    bool diag;
  } cases[] = {
      {{"-DIAG"}, true}, {{"/diag"}, true}, {{"/DiAg"}, true},   {{"x", "-diag"}, true},
      {{"diag"}, false}, {{}, false},       {{"--diag"}, false}, {{"-diagnostics"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasDiagSwitch(c.args), c.diag) << (c.args.empty() ? "" : c.args[0]);
}

TEST(ServerRules, ApplicationExceptionTextAndBox) {
  EIniFileException ini("Unable to write to C:\\x.ini");
  EXPECT_EQ(ApplicationExceptionText(ini), "EIniFileException Unable to write to C:\\x.ini");
  EXPECT_TRUE(ApplicationExceptionShowsBox(ini, false));
  EXPECT_FALSE(ApplicationExceptionShowsBox(ini, true));  // closing: logged only
  EXPECT_FALSE(ApplicationExceptionShowsBox(EAccessViolation("Access violation"), false));
  EXPECT_FALSE(ApplicationExceptionShowsBox(EOSError("System Error. Code: 5."), false));
  std::runtime_error plain("boom");
  EXPECT_EQ(ApplicationExceptionText(plain), "Exception boom");
}

TEST(ServerRules, StylesAreSortedAndFoundWithoutCase) {
  auto names = TStyleCatalog::StyleNames();
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names.front(), "Amakrits");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](auto& a, auto& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  }));
  ASSERT_TRUE(TStyleCatalog::Find("cobalt xemedia"));
  EXPECT_EQ(TStyleCatalog::Find("cobalt xemedia")->Name, "Cobalt XEMedia");
  EXPECT_TRUE(TStyleCatalog::Find("WINDOWS")->SystemLook);
  EXPECT_FALSE(TStyleCatalog::Find("Neon"));
  EXPECT_EQ(TetherGroupFor("CNC-PC"), "CNC-PC-VTQX-3551");
  EXPECT_EQ(TetherGroupFor(""), "-VTQX-3551");
}
