#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/serverbase/ActivityLogWriter.h"
#include "unit/TempDir.h"

using namespace vantrel;
using vantrel::test::ReadAll;
using vantrel::test::TTempDir;

namespace {

constexpr int64_t kFlushMs = 10000;  // a bound for the writer thread, never reached when it works

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::string all = ReadAll(path), line;
  for (char c : all) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return out;
}

std::string Dropped(uint64_t n) { return "lost " + std::to_string(n); }

}  // namespace

TEST(ActivityLogWriter, AppendsLinesAcrossRuns) {
  TTempDir dir;
  std::string path = dir.File("Activity.log");
  {
    TActivityLogWriter w(path, {}, Dropped);
    w.Add("one");
    w.Add("two");
  }  // the destructor writes what is queued
  {
    TActivityLogWriter w(path, {}, Dropped);
    w.Add("three");
    ASSERT_TRUE(w.Flush(kFlushMs));
    EXPECT_EQ(w.Dropped(), 0u);
  }
  EXPECT_EQ(ReadAll(path), "one\r\ntwo\r\nthree\r\n");
}

// Lines of 8 bytes with their line break; a cap of 20 bytes takes two of them per file.
TEST(ActivityLogWriter, RotatesAtTheCapAndKeepsFiles) {
  const struct {
    int lines;
    std::vector<std::vector<std::string>> files;  // Activity.log, Activity.1.log, Activity.2.log
  } cases[] = {
      {2, {{"line-00", "line-01"}, {}, {}}},
      {3, {{"line-02"}, {"line-00", "line-01"}, {}}},
      {6, {{"line-04", "line-05"}, {"line-02", "line-03"}, {"line-00", "line-01"}}},
      {9, {{"line-08"}, {"line-06", "line-07"}, {"line-04", "line-05"}}},  // the oldest file went
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TTempDir dir;
    std::string path = dir.File("Activity.log");
    TActivityLogWriter w(path, {.MaxFileBytes = 20, .Files = 3, .MaxQueuedLines = 100}, Dropped);
    for (int i = 0; i < c.lines; ++i) {
      char line[16];
      std::snprintf(line, sizeof line, "line-%02d", i);
      w.Add(line);
      ASSERT_TRUE(w.Flush(kFlushMs));  // one batch per line: rotation between batches and within
    }
    EXPECT_EQ(Lines(path), c.files[0]);
    EXPECT_EQ(Lines(TActivityLogWriter::RotatedName(path, 1)), c.files[1]);
    EXPECT_EQ(Lines(TActivityLogWriter::RotatedName(path, 2)), c.files[2]);
    EXPECT_FALSE(std::filesystem::exists(TActivityLogWriter::RotatedName(path, 3)));
    for (const auto& f : {path, TActivityLogWriter::RotatedName(path, 1), TActivityLogWriter::RotatedName(path, 2)})
      EXPECT_LE(ReadAll(f).size(), 20u);
  }
}

TEST(ActivityLogWriter, RotatesWithinOneBatch) {
  TTempDir dir;
  std::string path = dir.File("Activity.log");
  TActivityLogWriter w(path, {.MaxFileBytes = 20, .Files = 2, .MaxQueuedLines = 100}, Dropped);
  for (const char* l : {"line-00", "line-01", "line-02"}) w.Add(l);
  ASSERT_TRUE(w.Flush(kFlushMs));
  EXPECT_EQ(Lines(path), std::vector<std::string>{"line-02"});
  EXPECT_EQ(Lines(TActivityLogWriter::RotatedName(path, 1)), (std::vector<std::string>{"line-00", "line-01"}));
}

TEST(ActivityLogWriter, RotatedNames) {
  EXPECT_EQ(TActivityLogWriter::RotatedName("/a/b/Activity.log", 4), "/a/b/Activity.4.log");
  EXPECT_EQ(TActivityLogWriter::RotatedName("Activity.log", 1), "Activity.1.log");
}

// A folder that cannot hold the file: exactly one report for the run (also when the failure came
// before anybody listened), the lines are counted as lost, and once the folder can be written the
// next batch starts with the count.
TEST(ActivityLogWriter, UnwritableFolderReportsOnce) {
  TTempDir dir;
  std::string folder = dir.File("settings");
  { std::ofstream(folder) << "a file where the folder should be"; }
  std::string path = folder + "/Activity.log";
  TActivityLogWriter w(path, {.MaxFileBytes = 1 << 20, .Files = 5, .MaxQueuedLines = 50}, Dropped);

  std::mutex lock;
  std::vector<std::string> reports;
  w.Add("first");
  ASSERT_TRUE(w.Flush(kFlushMs));  // failed before anybody listens
  EXPECT_EQ(w.Dropped(), 1u);
  w.SetReport([&](const std::string& m) {
    std::lock_guard<std::mutex> g(lock);
    reports.push_back(m);
  });
  ASSERT_EQ(reports.size(), 1u);  // told as soon as there is a listener
  EXPECT_EQ(reports[0].rfind("Activity log cannot be written: " + path, 0), 0u) << reports[0];

  for (int i = 0; i < 200; ++i) {
    w.Add("line " + std::to_string(i));
    if (i % 50 == 0) ASSERT_TRUE(w.Flush(kFlushMs));  // several failed batches
  }
  ASSERT_TRUE(w.Flush(kFlushMs));
  EXPECT_EQ(w.Dropped(), 201u);

  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  w.Add("back");
  ASSERT_TRUE(w.Flush(kFlushMs));
  EXPECT_EQ(Lines(path), (std::vector<std::string>{"lost 201", "back"}));
  std::lock_guard<std::mutex> g(lock);
  EXPECT_EQ(reports.size(), 1u);
}

// The caller never waits for the writer: with the writer thread held (inside the report), adding
// returns at once, keeps MaxQueuedLines and drops the rest, counted.
TEST(ActivityLogWriter, NeverBlocksTheCaller) {
  TTempDir dir;
  std::string folder = dir.File("settings");
  { std::ofstream(folder) << "x"; }
  std::string path = folder + "/Activity.log";
  TActivityLogWriter w(path, {.MaxFileBytes = 1 << 20, .Files = 5, .MaxQueuedLines = 10}, Dropped);
  std::promise<void> entered, leave;
  std::shared_future<void> leaveGate = leave.get_future().share();
  w.SetReport([&](const std::string&) {
    entered.set_value();
    leaveGate.wait();  // the writer thread stays here: nothing is written meanwhile
  });
  w.Add("fails");
  entered.get_future().wait();
  for (int i = 0; i < 1000; ++i) w.Add("x");  // returns at once: 10 queued, 990 dropped
  EXPECT_EQ(w.Dropped(), 1u + 990u);
  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  leave.set_value();
  ASSERT_TRUE(w.Flush(kFlushMs));
  std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "lost 991");
  EXPECT_EQ(lines[10], "x");
}
