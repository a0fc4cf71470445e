// The version header made by CMake: the same version as project(... VERSION) in every form the
// programs, their version resources and the installer read.
#include <gtest/gtest.h>

#include <string>

#include "VantrelVersion.h"

TEST(VantrelVersion, EveryFormIsTheProjectVersion) {
  const std::string parts = std::to_string(VANTREL_VERSION_MAJOR) + "." + std::to_string(VANTREL_VERSION_MINOR) + "." +
                            std::to_string(VANTREL_VERSION_PATCH);
  EXPECT_EQ(std::string(VANTREL_VERSION), VANTREL_PROJECT_VERSION);
  EXPECT_EQ(parts, VANTREL_PROJECT_VERSION);
  EXPECT_EQ(std::string(VANTREL_VERSION_QUAD), std::string(VANTREL_PROJECT_VERSION) + ".0");
  EXPECT_EQ(std::string(VANTREL_PUBLISHER), "Quorvik");
}
