#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/Exceptions.h"
#include "core/cds/CustomCommandsFile.h"
#include "core/cds/CustomCommandsStore.h"
#include "sim/SimClock.h"
#include "unit/TempDir.h"

namespace vantrel {
namespace {

// "ID/Sequence/ButtonText" of every row, in display order, e.g. "1/1/Zero to Z-plate 2/2/...".
std::string Describe(const std::vector<TCustomCommand>& rows) {
  std::string s;
  for (const auto& r : rows)
    s += (s.empty() ? "" : " ") + std::to_string(r.ID) + "/" + std::to_string(r.Sequence) + "/" + r.ButtonText;
  return s;
}

class CustomCommandsStoreTest : public ::testing::Test {
 protected:
  std::string FilePath() const { return dir.File("CustomCommands.cds"); }
  // The rows on disk, or "no file".
  std::string OnDisk() {
    auto bytes = ReadWholeFile(FilePath(), clock);
    return bytes ? Describe(ReadCustomCommands(*bytes).Rows) + " next " +
                       std::to_string(ReadCustomCommands(*bytes).NextID)
                 : "no file";
  }
  void WriteRaw(const std::string& bytes) { std::ofstream(FilePath(), std::ios::binary) << bytes; }
  std::string ReadRaw() {
    std::ifstream in(FilePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  test::TTempDir dir;
  TVirtualClock clock;
};

// Each step of a case: an operation on the store (as the window runs it) and what the store and
// the file hold afterwards.
struct TStep {
  std::string Op;  // open | add:<text> | edit:<text> | delete | up | down | select:<n>
  std::string Rows;
  int Current;
  std::string Disk;
};

struct TCase {
  std::string Name;
  std::vector<TStep> Steps;
};

const std::string kDefaults =
    "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 4/4/Zero Z axis 5/5/Jog home";

TEST_F(CustomCommandsStoreTest, OperationsAsTheWindowRunsThem) {
  const std::vector<TCase> cases = {
      {"defaults are shown but written only with the first change",
       {{"open", kDefaults, 0, "no file"},
        {"up", kDefaults, 0, "no file"},
        {"add:Spindle", kDefaults + " 6/6/Spindle", 5, kDefaults + " 6/6/Spindle next 7"}}},
      {"delete all, reopen: defaults again, unsaved, IDs continue",
       {{"open", kDefaults, 0, "no file"},
        {"select:4", kDefaults, 4, "no file"},
        {"delete", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 4/4/Zero Z axis", 3,
         "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 4/4/Zero Z axis next 6"},
        {"select:0", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 4/4/Zero Z axis", 0, ""},
        {"delete", "2/2/Home XY to switches 3/3/Zero XY axes 4/4/Zero Z axis", 0, ""},
        {"delete", "3/3/Zero XY axes 4/4/Zero Z axis", 0, ""},
        {"delete", "4/4/Zero Z axis", 0, ""},
        {"delete", "", -1, " next 6"},
        {"delete", "", -1, " next 6"},
        {"open", "6/1/Zero to Z-plate 7/2/Home XY to switches 8/3/Zero XY axes 9/4/Zero Z axis 10/5/Jog home", 0,
         " next 6"}}},
      {"moves at the ends change nothing and write nothing; a real move swaps Sequence",
       {{"open", kDefaults, 0, "no file"},
        {"up", kDefaults, 0, "no file"},
        {"select:4", kDefaults, 4, "no file"},
        {"down", kDefaults, 4, "no file"},
        {"up", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 5/4/Jog home 4/5/Zero Z axis", 3,
         "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 5/4/Jog home 4/5/Zero Z axis next 6"},
        {"open", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 5/4/Jog home 4/5/Zero Z axis", 0, ""},
        {"down", "2/1/Home XY to switches 1/2/Zero to Z-plate 3/3/Zero XY axes 5/4/Jog home 4/5/Zero Z axis", 1, ""}}},
      {"rows 1,2,3 with 2 deleted and one added: the new row takes Sequence 4",
       {{"open", kDefaults, 0, "no file"},
        {"select:4", kDefaults, 4, ""},
        {"delete", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes 4/4/Zero Z axis", 3, ""},
        {"delete", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes", 2, ""},
        {"select:1", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Zero XY axes", 1, ""},
        {"delete", "1/1/Zero to Z-plate 3/3/Zero XY axes", 1, ""},
        {"add:New", "1/1/Zero to Z-plate 3/3/Zero XY axes 6/4/New", 2,
         "1/1/Zero to Z-plate 3/3/Zero XY axes 6/4/New next 7"}}},
      {"edit keeps ID and Sequence",
       {{"open", kDefaults, 0, "no file"},
        {"select:2", kDefaults, 2, "no file"},
        {"edit:Renamed", "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Renamed 4/4/Zero Z axis 5/5/Jog home", 2,
         "1/1/Zero to Z-plate 2/2/Home XY to switches 3/3/Renamed 4/4/Zero Z axis 5/5/Jog home next 6"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove(FilePath());
    TCustomCommandsStore store(FilePath(), clock);
    for (const auto& s : c.Steps) {
      SCOPED_TRACE(s.Op);
      std::string arg = s.Op.find(':') == std::string::npos ? "" : s.Op.substr(s.Op.find(':') + 1);
      if (s.Op == "open") {
        store.LoadCommands();
        store.AddDefaultCommands();
      } else if (s.Op.rfind("add:", 0) == 0) {
        store.AddCommand({arg, "C", false, "", false});
      } else if (s.Op.rfind("edit:", 0) == 0) {
        TCommandData d = store.CurrentCommandData();
        d.ButtonText = arg;
        store.EditCurrentCommand(d);
      } else if (s.Op == "delete") {
        store.DeleteCurrentCommand();
      } else if (s.Op == "up" || s.Op == "down") {
        store.MoveCurrentCommand(s.Op == "down");
      } else if (s.Op.rfind("select:", 0) == 0) {
        store.SetCurrentIndex(std::stoi(arg));
      }
      EXPECT_EQ(Describe(store.Rows()), s.Rows);
      EXPECT_EQ(store.CurrentIndex(), s.Current);
      if (!s.Disk.empty()) EXPECT_EQ(OnDisk(), s.Disk);
    }
  }
}

TEST_F(CustomCommandsStoreTest, ButtonEnablingFollowsRowCountAndPosition) {
  TCustomCommandsStore store(FilePath(), clock);
  struct TRow {
    int rows, current;
    bool edit, up, down;
  };
  const TRow table[] = {{0, -1, false, false, false},
                        {1, 0, true, false, false},
                        {2, 0, true, false, true},
                        {2, 1, true, true, false},
                        {3, 1, true, true, true}};
  for (const auto& t : table) {
    store.LoadCommands();
    while (store.RecordCount() < t.rows) store.AddCommand({"B", "C", false, "", false});
    store.SetCurrentIndex(t.current);
    SCOPED_TRACE(std::to_string(t.rows) + " rows, current " + std::to_string(t.current));
    EXPECT_EQ(store.CanEdit(), t.edit);
    EXPECT_EQ(store.CanDelete(), t.edit);
    EXPECT_EQ(store.CanMoveUp(), t.up);
    EXPECT_EQ(store.CanMoveDown(), t.down);
    std::filesystem::remove(FilePath());
  }
}

TEST_F(CustomCommandsStoreTest, DialogValuesAreKeptExactlyButDefaultInputNeedsRequiresInput) {
  TCustomCommandsStore store(FilePath(), clock);
  store.LoadCommands();
  store.AddCommand({std::string(20, 'b'), " C1 ", true, std::string(30, 'd'), true});
  store.AddCommand({"No input", "C2", false, "typed earlier", false});
  store.AddCommand({std::string(25, 'x'), "C3", true, "5", false});  // cut to the field width
  TCustomCommandsStore again(FilePath(), clock);
  again.LoadCommands();
  ASSERT_EQ(again.RecordCount(), 3);
  EXPECT_EQ(again.Row(0), (TCustomCommand{1, std::string(20, 'b'), " C1 ", true, std::string(30, 'd'), 1, true}));
  EXPECT_EQ(again.Row(1).DefaultInput, "");
  EXPECT_EQ(again.Row(2).ButtonText, std::string(20, 'x'));

  again.SetCurrentIndex(0);
  TCommandData d = again.CurrentCommandData();
  d.RequiresInput = false;  // the box still shows its text
  again.EditCurrentCommand(d);
  EXPECT_EQ(again.Row(0).DefaultInput, "");
  EXPECT_FALSE(again.Row(0).RequiresInput);
}

// A command or default input that would press a key outside the control software's keyboard is
// not stored: neither added nor written over a row.
TEST_F(CustomCommandsStoreTest, TextsThatWouldPressSystemKeysAreNotStored) {
  TCustomCommandsStore store(FilePath(), clock);
  store.LoadCommands();
  store.AddCommand({"Zero", "Z2", false, "", false});
  const std::string disk = OnDisk();
  const TCommandData refused[] = {
      {"Prompt", "[CMD\r", false, "", false},    {"Menu", "ZZ]", false, "", false},  {"Alt", "A\x12", false, "", false},
      {"Launch", "C\xC2\xB6", false, "", false}, {"Input", "C1", true, "3[", false},
  };
  for (const auto& d : refused) {
    SCOPED_TRACE(d.ButtonText);
    try {
      store.AddCommand(d);
      ADD_FAILURE() << "added";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Command text refused: ", 0), 0u) << e.what();
    }
    EXPECT_THROW(store.EditCurrentCommand(d), Exception);
    EXPECT_EQ(store.RecordCount(), 1);
    EXPECT_EQ(store.Row(0).Command, "Z2");
    EXPECT_EQ(OnDisk(), disk);
  }
  // A default input that is not used is dropped, whatever it holds; jog keys may be stored.
  store.AddCommand({"Unused", "C1", false, "[", false});
  store.AddCommand({"Jog", "(!", false, "", false});
  EXPECT_EQ(store.RecordCount(), 3);
}

TEST_F(CustomCommandsStoreTest, UnreadableFileOpensEmptyIsLeftAloneAndKeptOnTheFirstWrite) {
  const std::string garbage = "this is not a data packet";
  WriteRaw(garbage);
  TCustomCommandsStore store(FilePath(), clock);
  EXPECT_THROW(store.LoadCommands(), EDBClient);
  EXPECT_EQ(store.RecordCount(), 0);
  EXPECT_FALSE(store.CanEdit());
  EXPECT_EQ(ReadRaw(), garbage);
  EXPECT_THROW(GetCustomCommandsFromFile(FilePath(), clock), EDBClient);

  store.AddCommand({"B", "C", false, "", false});
  EXPECT_EQ(OnDisk(), "1/1/B next 2");
  std::ifstream kept(FilePath() + ".bad", std::ios::binary);
  std::string keptText((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(keptText, garbage);
}

TEST_F(CustomCommandsStoreTest, FailedWriteRaisesAndKeepsTheChange) {
  TCustomCommandsStore store(dir.File("missing-folder/CustomCommands.cds"), clock);
  store.LoadCommands();
  store.AddDefaultCommands();
  EXPECT_THROW(store.AddCommand({"B", "C", false, "", false}), EFCreateError);
  EXPECT_EQ(store.RecordCount(), 6);
  EXPECT_EQ(store.CurrentIndex(), 5);
}

// Saves take the settings file's turns with other programs ("<file>.lock") and write through a
// temporary file of their own: a leftover "<file>.tmp" that cannot be replaced stops nothing.
TEST_F(CustomCommandsStoreTest, SavesTakeTurnsWithOtherProgramsThroughTemporaryFilesOfTheirOwn) {
  namespace fs = std::filesystem;
  fs::create_directory(FilePath() + ".tmp");
  ReplaceFileContents(FilePath(), "one", clock);
  EXPECT_EQ(ReadRaw(), "one");

  const fs::path lock = FilePath() + ".lock";
  fs::create_directory(lock);  // another program is inside a save
  EXPECT_THROW(ReplaceFileContents(FilePath(), "two", clock), EFCreateError);
  EXPECT_EQ(ReadRaw(), "one");
  EXPECT_TRUE(fs::exists(lock)) << "another program's lock is left alone";

  // Left over by a program that ended inside a save: taken over.
  fs::last_write_time(lock, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  ReplaceFileContents(FilePath(), "three", clock);
  EXPECT_EQ(ReadRaw(), "three");
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(CustomCommandsStoreTest, GetCustomCommandsIsEmptyWithoutFileThenTheStoredListAsXml) {
  EXPECT_EQ(GetCustomCommandsFromFile(FilePath(), clock), "");
  TCustomCommandsStore store(FilePath(), clock);
  store.LoadCommands();
  store.AddDefaultCommands();
  EXPECT_EQ(GetCustomCommandsFromFile(FilePath(), clock), "");
  store.EditCurrentCommand(store.CurrentCommandData());
  EXPECT_EQ(GetCustomCommandsFromFile(FilePath(), clock), CustomCommandsToXml({store.Rows(), 6}));
}

// A reader on another thread never sees a partly written file while the store saves over and over
// (each move writes the whole list; the list alternates between two states).
TEST_F(CustomCommandsStoreTest, ConcurrentReaderSeesOnlyWholePackets) {
  TSystemClock realClock;  // no retries happen on this platform; the clock only has to exist
  TCustomCommandsStore store(FilePath(), realClock);
  store.LoadCommands();
  store.AddDefaultCommands();
  store.AddCommand({std::string(20, 'L'), std::string(30, 'c'), true, std::string(30, 'd'), true});
  store.SetCurrentIndex(0);
  const std::string before = CustomCommandsToXml({store.Rows(), store.NextID()});
  store.MoveCurrentCommand(true);
  const std::string after = CustomCommandsToXml({store.Rows(), store.NextID()});
  ASSERT_NE(before, after);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread reader([&] {
    while (!done.load()) {
      try {
        std::string xml = GetCustomCommandsFromFile(FilePath(), realClock);
        if (xml != before && xml != after) ++bad;
      } catch (const std::exception&) {
        ++bad;
      }
      ++reads;
    }
  });
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(store.MoveCurrentCommand(i % 2 == 1));
  done = true;
  reader.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace vantrel
