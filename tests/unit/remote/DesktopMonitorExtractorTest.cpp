#include <gtest/gtest.h>

#include <filesystem>

#include "core/base/Exceptions.h"
#include "core/remote/DesktopMonitorExtractor.h"
#include "unit/TempDir.h"
#include "unit/ServerFixture.h"

using namespace vantrel;
namespace fs = std::filesystem;

TEST(DesktopMonitor, TargetsForBothBlocksAndAnUnknownDesktop) {
  auto w = MonitorExtractTarget(true, "C:\\Users\\op\\Desktop", "C:\\", '\\');
  EXPECT_EQ(w.Folder, "C:\\Users\\op\\Desktop\\VantrelMonitor Windows");
  EXPECT_EQ(w.ProgramFile, "C:\\Users\\op\\Desktop\\VantrelMonitor Windows\\VantrelMonitor.exe");
  EXPECT_EQ(w.NoteFile, "C:\\Users\\op\\Desktop\\VantrelMonitor Windows\\VantrelMonitor.txt");
  auto m = MonitorExtractTarget(false, "", "C:\\", '\\');
  EXPECT_EQ(m.Folder, "C:\\VantrelMonitor Mac");
  EXPECT_EQ(m.ProgramFile, "C:\\VantrelMonitor Mac\\VantrelMonitor.dmg");
  EXPECT_EQ(m.NoteLines.size(), 5u);
}

TEST(DesktopMonitor, TwoExtractionsReplaceBothFilesAndAnEmptyBlockWritesOnlyTheNote) {
  vantrel::test::TServerFixture f;
  auto module = f.Client();
  auto& c = *module->dtmdlServerMethods();
  std::string folder = f.Dir.Str() + "/Desktop/VantrelMonitor Windows";
  f.WindowsBlock = {'M', 'Z', 1, 2, 3};
  c.ExtractDesktopMonitor(true);
  EXPECT_EQ(fs::file_size(folder + "/VantrelMonitor.exe"), 5u);
  f.WindowsBlock = {'M', 'Z'};
  c.ExtractDesktopMonitor(true);
  EXPECT_EQ(fs::file_size(folder + "/VantrelMonitor.exe"), 2u);
  std::string note = vantrel::test::ReadAll(folder + "/VantrelMonitor.txt");
  EXPECT_EQ(note,
            "Copy the executable to any Windows machine in a convenient folder.\r\n\r\n"
            "When launched for the first time, configure it to use the IP address\r\nof the Vantrel server.\r\n");

  c.ExtractDesktopMonitor(false);  // empty block: the note only
  std::string mac = f.Dir.Str() + "/Desktop/VantrelMonitor Mac";
  EXPECT_FALSE(fs::exists(mac + "/VantrelMonitor.dmg"));
  EXPECT_TRUE(fs::exists(mac + "/VantrelMonitor.txt"));

  // An unknown Desktop puts the folder under the drive's root.
  f.Facts.SetDesktopFolder("");
  c.ExtractDesktopMonitor(false);
  EXPECT_TRUE(fs::exists(f.Dir.Str() + "/VantrelMonitor Mac/VantrelMonitor.txt"));
}
