#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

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

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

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
      {"42", 330, 42},   {"-7", 330, -7},     {"+5", 330, 5},     {" 12 ", 330, 12},
      {"abc", 330, 330}, {"12x", 330, 330},   {"", 330, 330},     {"99999999999", 1, 1},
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
  const struct {
    const char* stored;
    bool def;
    bool expected;
  } bools[] = {
      {"1", false, true},     {"0", true, false},  {"2", false, true},   {"-1", false, true},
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
  EXPECT_EQ(
      Slurp(dir.File("s.ini")),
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

namespace {

// Runs check in a child process as an unprivileged user (tests run as root, who reads any file), so
// that a file at mode 000 really cannot be read; true when the child reported success.
bool AsUnprivilegedUser(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  pid_t child = ::fork();
  if (child == 0) {
    bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && check();
    std::_Exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything in the folder except the settings file itself: temporary files and the lock.
std::vector<std::string> Leftovers(const test::TTempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename() != "s.ini") names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

// A settings file that exists but cannot be read is never rewritten from the nothing that could be
// read: the change fails as a refused write after a short retry, every line stays.
TEST(IniFile, ChangesToAnUnreadableFileFailAndKeepEveryLine) {
  const std::string original = "[Settings]\r\nV2IP=331\r\n\r\n[Devices]\r\nAAA=AAA\r\nBBB=BBB\r\n";
  const struct {
    const char* name;
    std::function<void(TIniFile&)> change;
  } cases[] = {
      {"approval", [](TIniFile& ini) { ini.WriteString("Devices", "CCC", "CCC"); }},
      {"Properties OK", [](TIniFile& ini) { ini.WriteInteger("Settings", "V2IP", 400); }},
      {"Diagnostics move", [](TIniFile& ini) { ini.WriteInteger("Diagnostics", "Top", 10); }},
      {"refusal", [](TIniFile& ini) { ini.DeleteKey("Devices", "AAA"); }},
      {"refusal of an unknown ID", [](TIniFile& ini) { ini.DeleteKey("Devices", "ZZZ"); }},
  };
  for (const auto& c : cases) {
    test::TTempDir dir;
    ::chmod(dir.Str().c_str(), 0777);
    const std::string path = dir.File("s.ini");
    Write(path, original);
    ::chmod(path.c_str(), 0);
    bool ok = AsUnprivilegedUser([&] {
      int pauses = 0;
      TIniFile ini(path, [&](int64_t) { ++pauses; });
      bool failedAsWrite = false;
      try {
        c.change(ini);
      } catch (const EIniFileException& e) {
        failedAsWrite = e.Message() == "Unable to write to " + path;
      }
      bool defaults = ini.ReadInteger("Settings", "V2IP", 330) == 330 && ini.ReadSection("Devices").empty();
      if (!failedAsWrite || pauses == 0 || !defaults) {
        std::fprintf(stderr, "%s: failed as write %d, pauses %d, defaults %d\n", c.name, failedAsWrite, pauses,
                     defaults);
        return false;
      }
      return true;
    });
    EXPECT_TRUE(ok) << c.name;
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(Slurp(path), original) << c.name;
    EXPECT_TRUE(Leftovers(dir).empty()) << c.name;
  }
}

// A program that holds the file for a moment is waited for; the change then goes through.
TEST(IniFile, AFileThatBecomesReadableAgainIsChangedAfterTheRetry) {
  test::TTempDir dir;
  ::chmod(dir.Str().c_str(), 0777);
  const std::string path = dir.File("s.ini");
  Write(path, "[Devices]\r\nAAA=AAA\r\n");
  ::chmod(path.c_str(), 0);
  if (::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "chown failed";
  bool ok = AsUnprivilegedUser([&] {
    int pauses = 0;
    // The third pause ends the other program's hold (here: the file becomes readable again).
    TIniFile ini(path, [&](int64_t) {
      if (++pauses == 3) ::chmod(path.c_str(), 0644);
    });
    try {
      ini.WriteString("Devices", "BBB", "BBB");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return false;
    }
    return pauses == 3;
  });
  ::chmod(path.c_str(), 0644);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Slurp(path), "[Devices]\r\nAAA=AAA\r\nBBB=BBB\r\n");
}

TEST(IniFile, LineBreaksNeverBecomeLinesOfTheFile) {
  test::TTempDir dir;
  const std::string path = dir.File("s.ini");
  Write(path, "[KeyPadInfo]\r\nWindow Text=KeyPad\r\n");
  const struct {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"KeyPadInfo", "Window Text", "KeyPad\r\n[Devices]\r\nEVIL=EVIL"},
      {"KeyPadInfo", "Window Text", "Key\nPad"},
      {"KeyPadInfo", "Window Text", "Key\rPad"},
      {"KeyPadInfo", "Window Text", std::string("Key\0Pad", 7)},
      {"Devices", "A\r\nB", "A"},
      {"Devices]\r\n[X", "A", "A"},
  };
  for (const auto& c : cases) {
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileException) << c.value;
  }
  EXPECT_EQ(Slurp(path), "[KeyPadInfo]\r\nWindow Text=KeyPad\r\n");
}

// Two programs sharing one file (two monitors from one folder) never lose each other's updates: each
// writer has a temporary file of its own and the read-modify-replace steps take turns.
TEST(IniFile, WritersInSeveralProcessesKeepEveryUpdate) {
  test::TTempDir dir;
  const std::string path = dir.File("s.ini");
  constexpr int kProcesses = 4, kKeys = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    if (child == 0) {
      bool ok = true;
      // A pause lasts until the holder lets go (without sleeping); each turn still counts.
      const std::filesystem::path lock = path + ".lock";
      TIniFile ini(path, [&](int64_t) {
        for (int spin = 0; spin < 1000000 && std::filesystem::exists(lock); ++spin) std::this_thread::yield();
      });
      for (int k = 0; k < kKeys; ++k) {
        try {
          ini.WriteInteger("P" + std::to_string(p), "K" + std::to_string(k), k);
        } catch (...) {
          ok = false;
        }
      }
      std::_Exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    ::waitpid(c, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  TIniFile ini(path);
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(ini.ReadSection("P" + std::to_string(p)).size(), size_t(kKeys)) << "process " << p;
  EXPECT_TRUE(Leftovers(dir).empty());
}

TEST(IniFile, TheLockBetweenProgramsIsWaitedForAndALeftOverOneTakenOver) {
  const struct {
    const char* name;
    int releaseAfter;  // pauses until the other program lets go; 0: never
    bool stale;        // left by a program that ended while holding it
    bool written;
  } cases[] = {
      {"held for a moment", 3, false, true},
      {"never released", 0, false, false},
      {"left over", 0, true, true},
  };
  for (const auto& c : cases) {
    test::TTempDir dir;
    const std::string path = dir.File("s.ini");
    Write(path, "[Settings]\r\nV2IP=331\r\n");
    const std::filesystem::path lock = path + ".lock";
    std::filesystem::create_directory(lock);
    if (c.stale)
      std::filesystem::last_write_time(lock, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    int pauses = 0;
    TIniFile ini(path, [&](int64_t) {
      if (++pauses == c.releaseAfter) std::filesystem::remove(lock);
    });
    bool written = true;
    try {
      ini.WriteInteger("Settings", "V2IP", 400);
    } catch (const EIniFileException& e) {
      written = false;
      EXPECT_EQ(e.Message(), "Unable to write to " + path) << c.name;
    }
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(TIniFile(path).ReadInteger("Settings", "V2IP", 0), c.written ? 400 : 331) << c.name;
    if (c.releaseAfter) EXPECT_EQ(pauses, c.releaseAfter) << c.name;
    if (c.written) EXPECT_TRUE(Leftovers(dir).empty()) << c.name;
  }
}
