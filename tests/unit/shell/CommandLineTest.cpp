#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell/CommandLine.h"

using namespace vantrel;

TEST(CommandLine, DiagSwitch) {
  const struct {
    std::vector<std::string> args;
    bool diag;
  } cases[] = {
      {{"-DIAG"}, true}, {{"/diag"}, true}, {{"/DiAg"}, true},   {{"x", "-diag"}, true},
      {{"diag"}, false}, {{}, false},       {{"--diag"}, false}, {{"-diagnostics"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasDiagSwitch(c.args), c.diag) << (c.args.empty() ? "" : c.args[0]);
}
