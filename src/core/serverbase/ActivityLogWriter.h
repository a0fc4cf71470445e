#pragma once
// Appends finished lines to a size-capped set of files, on a thread of its own, so that whoever adds
// a line never waits for the disk.
//
// Add only queues the line (at most MaxQueuedLines; beyond that the line is dropped and counted).
// The writer thread appends each batch to the file and flushes it. A file that would grow past
// MaxFileBytes is rotated first: "name.ext" becomes "name.1.ext", "name.1.ext" becomes "name.2.ext"
// and so on; the oldest of Files files is deleted. A line that cannot be written (folder missing or
// read-only, disk full, a directory in the file's place) is dropped and counted; the first failure
// of the run is told once to the report (set at any time: a failure before it is told when it is
// set), and each later batch tries again without a word. When lines have been dropped, the next
// successful write puts the line made by the dropped-notice function first.
//
// The thread and what it uses are shared with the object: should the disk hang at exit, the
// destructor waits at most ExitWaitMs and leaves the thread to end by itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vantrel {

class TActivityLogWriter {
 public:
  struct TLimits {
    uint64_t MaxFileBytes = 1024 * 1024;
    int Files = 5;  // the file and Files - 1 rotated ones
    size_t MaxQueuedLines = 2000;
  };
  static constexpr int64_t ExitWaitMs = 2000;
  using TReport = std::function<void(const std::string& message)>;
  // The line that tells how many lines were lost (made on the writer thread).
  using TDroppedNotice = std::function<std::string(uint64_t dropped)>;

  TActivityLogWriter(std::string path, TLimits limits, TDroppedNotice droppedNotice);
  ~TActivityLogWriter();  // writes what is queued (within ExitWaitMs) and stops
  TActivityLogWriter(const TActivityLogWriter&) = delete;
  TActivityLogWriter& operator=(const TActivityLogWriter&) = delete;

  // Any thread; never waits for the disk. line carries no line break (the writer adds it).
  void Add(std::string line);
  // Waits, at most boundMs, until every line queued so far has been written or dropped; true when so.
  bool Flush(int64_t boundMs);
  void SetReport(TReport report);
  // Lines dropped so far (queue full or not writable), counted once each.
  uint64_t Dropped() const;
  const std::string& Path() const { return FPath; }
  // The name of rotated file n (1 .. Files - 1) of path.
  static std::string RotatedName(const std::string& path, int n);

 private:
  struct TState;
  std::string FPath;
  std::shared_ptr<TState> FState;
};

}  // namespace vantrel
