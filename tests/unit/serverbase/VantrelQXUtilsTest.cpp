#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/IniFile.h"
#include "core/serverbase/SettingsSchema.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "sim/SimPlatform.h"
#include "unit/TempDir.h"

using namespace vantrel;

TEST(SettingsFolder, CreatedOnEveryRequestAndNamedAfterTheProgram) {
  test::TTempDir dir;
  TSimSystemFacts facts(dir.Str(), "VantrelProServer.exe");
  std::string folder = GetSettingsFolder(facts);
  EXPECT_EQ(folder, dir.Str() + "/ProgramData/Quorvik/VantrelQXServer/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(GetSettingsFileName(facts), folder + "VantrelProServer.ini");

  std::filesystem::remove_all(dir.Str() + "/ProgramData");  // deleted while running
  TIniFile ini(GetSettingsFileName(facts));
  EXPECT_EQ(ReadValue(ini, ServerIni::Port), 330);
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  TSimSystemFacts renamed(dir.Str(), "OtherName.exe");
  EXPECT_EQ(GetSettingsFileName(renamed), folder + "OtherName.ini");
}
