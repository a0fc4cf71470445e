#include <gtest/gtest.h>

#include "core/shell/Tethering.h"

using namespace vantrel;

TEST(Tethering, GroupIsTheComputerNameAndTheProgramsSuffix) {
  EXPECT_EQ(TetherGroupFor("CNC-PC"), "CNC-PC-VTQX-3551");
  EXPECT_EQ(TetherGroupFor(""), "-VTQX-3551");
}
