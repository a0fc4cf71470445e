#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "unit/TempDir.h"

using namespace vantrel;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct IntCase {
  const char* stored;  // nullptr: key missing
  int def;
  int expected;
};

}  // namespace

TEST(IniFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  EXPECT_EQ(ini.ReadInteger("Settings", "V2IP", 330), 330);
  EXPECT_EQ(ini.ReadString("KeyPadInfo", "Class Name", "ThunderRT6FormDC"), "ThunderRT6FormDC");
  EXPECT_TRUE(ini.ReadSection("Devices").empty());
  ini.WriteInteger("Settings", "V2IP", 331);
  EXPECT_EQ(Slurp(dir.File("s.ini")), "[Settings]\r\nV2IP=331\r\n");
}

TEST(IniFile, IntegerAndBooleanParsing) {
  const IntCase cases[] = {
      {"42", 330, 42},   {"-7", 330, -7},  {"+5", 330, 5},        {" 12 ", 330, 12},
      {"abc", 330, 330}, {"12x", 330, 330}, {"", 330, 330},         {"99999999999", 1, 1},
      {"$FF", 330, 330}, {nullptr, 330, 330}, {"0x10", 330, 330},
  };
  test::TTempDir dir;
  for (const auto& c : cases) {
    std::string content = "[Settings]\r\n";
    if (c.stored) content += std::string("V2IP=") + c.stored + "\r\n";
    Write(dir.File("s.ini"), content);
    TIniFile ini(dir.File("s.ini"));
    EXPECT_EQ(ini.ReadInteger("Settings", "V2IP", c.def), c.expected) << (c.stored ? c.stored : "(missing)");
  }
  // Booleans: any non-zero integer is on; text such as true/yes gives the default.
  const struct { const char* stored; bool def; bool expected; } bools[] = {
      {"1", false, true}, {"0", true, false}, {"2", false, true}, {"-1", false, true},
      {"true", false, false}, {"yes", true, true}, {"true", true, true}, {"on", false, false},
  };
  for (const auto& b : bools) {
    Write(dir.File("s.ini"), std::string("[Settings]\r\nSwap XY=") + b.stored + "\r\n");
    TIniFile ini(dir.File("s.ini"));
    EXPECT_EQ(ini.ReadBool("Settings", "Swap XY", b.def), b.expected) << b.stored;
  }
}

TEST(IniFile, BooleansAreWrittenAsOneAndZeroAndTextUnchanged) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  ini.WriteBool("Settings", "Start with Windows", true);
  ini.WriteBool("Settings", "Swap XY", false);
  ini.WriteString("KeyPadInfo", "Window Text", "Clavier  numérique ✓");
  EXPECT_EQ(Slurp(dir.File("s.ini")),
            "[Settings]\r\nStart with Windows=1\r\nSwap XY=0\r\n\r\n[KeyPadInfo]\r\nWindow Text=Clavier  numérique ✓\r\n");
  EXPECT_EQ(ini.ReadString("keypadinfo", "WINDOW TEXT", ""), "Clavier  numérique ✓");
}

TEST(IniFile, SectionsAndKeysIgnoreCaseAndKeepTheirSpelling) {
  test::TTempDir dir;
  Write(dir.File("s.ini"), "[devices]\r\nAbC-1=AbC-1\r\n[SETTINGS]\r\nv2ip=400\r\n");
  TIniFile ini(dir.File("s.ini"));
  EXPECT_EQ(ini.ReadInteger("Settings", "V2IP", 330), 400);
  EXPECT_EQ(ini.ReadString("Devices", "abc-1", ""), "AbC-1");
  ini.WriteInteger("Settings", "V2IP", 401);  // replaces the existing line, keeping its key spelling
  ini.WriteString("DEVICES", "x", "x");       // goes into the existing section
  EXPECT_EQ(Slurp(dir.File("s.ini")), "[devices]\r\nAbC-1=AbC-1\r\nx=x\r\n[SETTINGS]\r\nv2ip=401\r\n");
}

TEST(IniFile, SectionKeyNamesInFileOrderAndDeletion) {
  test::TTempDir dir;
  TIniFile ini(dir.File("s.ini"));
  for (const char* id : {"zeta", "Alpha", "mid"}) ini.WriteString("Devices", id, id);
  ini.WriteInteger("Settings", "V2IP", 330);
  EXPECT_EQ(ini.ReadSection("devices"), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
  ini.DeleteKey("Devices", "ALPHA");
  EXPECT_EQ(ini.ReadSection("Devices"), (std::vector<std::string>{"zeta", "mid"}));
  ini.DeleteKey("Devices", "absent");  // no error
  ini.WriteString("Devices", "Alpha", "Alpha");
  EXPECT_EQ(ini.ReadSection("Devices"), (std::vector<std::string>{"zeta", "mid", "Alpha"}));
  EXPECT_EQ(ini.ReadInteger("Settings", "V2IP", 0), 330);
}

TEST(IniFile, ByteOrderMarksAreRead) {
  test::TTempDir dir;
  Write(dir.File("a.ini"), "\xEF\xBB\xBF[Settings]\r\nV2IP=500\r\n");
  EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadInteger("Settings", "V2IP", 0), 500);
  std::string u16 = "\xFF\xFE";
  for (char c : std::string("[Settings]\r\nV2IP=501\r\n")) u16 += std::string(1, c) + '\0';
  Write(dir.File("b.ini"), u16);
  EXPECT_EQ(TIniFile(dir.File("b.ini")).ReadInteger("Settings", "V2IP", 0), 501);
}

TEST(IniFile, RefusedWriteRaisesUnableToWriteAndLeavesTheFile) {
  test::TTempDir dir;
  std::string missing = dir.File("no-such-folder/s.ini");
  TIniFile ini(missing);
  try {
    ini.WriteString("Settings", "Skin", "Glow");
    FAIL() << "no error";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + missing);
    EXPECT_EQ(e.ClassName(), "EIniFileException");
  }
  // A read-only folder: the old content stays whole.
  if (::geteuid() != 0) {
    std::string path = dir.File("ro/s.ini");
    std::filesystem::create_directories(dir.File("ro"));
    Write(path, "[Settings]\r\nV2IP=1\r\n");
    ::chmod(dir.File("ro").c_str(), 0555);
    EXPECT_THROW(TIniFile(path).WriteInteger("Settings", "V2IP", 2), EIniFileException);
    ::chmod(dir.File("ro").c_str(), 0755);
    EXPECT_EQ(Slurp(path), "[Settings]\r\nV2IP=1\r\n");
  }
}
