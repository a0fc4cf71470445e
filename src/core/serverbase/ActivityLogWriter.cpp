#include "core/serverbase/ActivityLogWriter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/Text.h"

namespace vantrel {

namespace fs = std::filesystem;

struct TActivityLogWriter::TState {
  TState(std::string path, TLimits limits, TDroppedNotice notice)
      : Path(std::move(path)), Limits(limits), Notice(std::move(notice)) {}

  const std::string Path;
  const TLimits Limits;
  const TDroppedNotice Notice;

  std::mutex Lock;
  std::condition_variable Wake;  // a line queued, or stopping
  std::condition_variable Idle;  // a batch done, or the thread ended
  std::deque<std::string> Queue;
  bool Busy = false, Stopping = false, Done = false;
  uint64_t Unnoted = 0;  // dropped since the last notice that reached the file
  std::atomic<uint64_t> Dropped{0};
  TReport Report;
  bool Failed = false, Reported = false;
  std::string Failure;
  std::thread Thread;

  // The writer thread's own.
  std::ofstream Out;
  uint64_t Size = 0;

  void Run();
  // Appends the lines; returns how many reached the file (the rest are lost) and sets why on failure.
  size_t Write(const std::vector<std::string>& lines, std::string& why);
  bool Open(std::string& why);
  bool Rotate(std::string& why);
  void Fail(const std::string& why);
};

void TActivityLogWriter::TState::Run() {
  std::unique_lock<std::mutex> g(Lock);
  for (;;) {
    Wake.wait(g, [this] { return Stopping || !Queue.empty(); });
    if (Queue.empty()) break;  // stopping with everything written
    std::vector<std::string> batch(std::make_move_iterator(Queue.begin()), std::make_move_iterator(Queue.end()));
    Queue.clear();
    uint64_t noted = Notice ? Unnoted : 0;
    Busy = true;
    g.unlock();
    size_t notices = 0;
    if (noted > 0) {
      batch.insert(batch.begin(), Notice(noted));
      notices = 1;
    }
    std::string why;
    size_t written = Write(batch, why);
    size_t lost = batch.size() - std::max(written, notices);
    g.lock();
    if (written >= notices) Unnoted -= noted;
    if (lost > 0) {
      Unnoted += lost;
      Dropped += lost;
      g.unlock();
      Fail(why);
      g.lock();
    }
    Busy = false;
    Idle.notify_all();
  }
  Done = true;
  Idle.notify_all();
}

void TActivityLogWriter::TState::Fail(const std::string& why) {
  TReport report;
  {
    std::lock_guard<std::mutex> g(Lock);
    if (Failed) return;
    Failed = true;
    Failure = "Activity log cannot be written: " + Path + (why.empty() ? "" : " (" + why + ")");
    if (!Report) return;
    Reported = true;
    report = Report;
  }
  report(Failure);
}

bool TActivityLogWriter::TState::Open(std::string& why) {
  if (Out.is_open()) return true;
  Out.clear();
  fs::path path = PathFromUtf8(Path);
  std::error_code ec;
  uint64_t size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  Size = ec ? 0 : size;
  Out.open(path, std::ios::binary | std::ios::app);
  if (!Out.is_open()) {
    why = "cannot open the file";
    return false;
  }
  return true;
}

bool TActivityLogWriter::TState::Rotate(std::string& why) {
  Out.close();
  std::error_code ec;
  int files = std::max(Limits.Files, 1);
  if (files == 1) {
    fs::remove(PathFromUtf8(Path), ec);
  } else {
    fs::remove(PathFromUtf8(RotatedName(Path, files - 1)), ec);
    for (int n = files - 2; n >= 1; --n) {
      fs::path from = PathFromUtf8(RotatedName(Path, n));
      if (fs::exists(from, ec)) fs::rename(from, PathFromUtf8(RotatedName(Path, n + 1)), ec);
    }
    ec.clear();
    fs::rename(PathFromUtf8(Path), PathFromUtf8(RotatedName(Path, 1)), ec);
  }
  if (ec) {
    why = "cannot rotate the file: " + ec.message();
    return false;
  }
  return Open(why);
}

size_t TActivityLogWriter::TState::Write(const std::vector<std::string>& lines, std::string& why) {
  if (!Open(why)) return 0;
  size_t written = 0;
  for (const std::string& line : lines) {
    uint64_t bytes = line.size() + 2;
    if (Size > 0 && Size + bytes > Limits.MaxFileBytes && !Rotate(why)) return written;  // closed: written out
    Out.write(line.data(), std::streamsize(line.size()));
    Out.write("\r\n", 2);
    Size += bytes;
    ++written;
  }
  if (Out.flush()) return written;
  why = "cannot write to the file";
  Out.close();  // opened again for the next batch
  return 0;     // how much reached the disk is unknown: counted as lost
}

TActivityLogWriter::TActivityLogWriter(std::string path, TLimits limits, TDroppedNotice droppedNotice)
    : FPath(path), FState(std::make_shared<TState>(std::move(path), limits, std::move(droppedNotice))) {
  FState->Thread = std::thread([state = FState] { state->Run(); });
}

TActivityLogWriter::~TActivityLogWriter() {
  std::unique_lock<std::mutex> g(FState->Lock);
  FState->Stopping = true;
  FState->Wake.notify_all();
  bool done = FState->Idle.wait_for(g, std::chrono::milliseconds(ExitWaitMs), [this] { return FState->Done; });
  g.unlock();
  if (done) FState->Thread.join();
  else FState->Thread.detach();  // the disk hangs: the thread ends with its state when it can
}

void TActivityLogWriter::Add(std::string line) {
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    if (FState->Queue.size() >= FState->Limits.MaxQueuedLines || FState->Stopping) {
      ++FState->Unnoted;
      ++FState->Dropped;
      return;
    }
    FState->Queue.push_back(std::move(line));
  }
  FState->Wake.notify_one();
}

bool TActivityLogWriter::Flush(int64_t boundMs) {
  std::unique_lock<std::mutex> g(FState->Lock);
  return FState->Idle.wait_for(g, std::chrono::milliseconds(boundMs),
                               [this] { return FState->Done || (FState->Queue.empty() && !FState->Busy); });
}

void TActivityLogWriter::SetReport(TReport report) {
  std::string message;
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Report = std::move(report);
    if (!FState->Failed || FState->Reported || !FState->Report) return;
    FState->Reported = true;
    message = FState->Failure;
    report = FState->Report;
  }
  report(message);
}

uint64_t TActivityLogWriter::Dropped() const { return FState->Dropped.load(); }

std::string TActivityLogWriter::RotatedName(const std::string& path, int n) {
  fs::path p = PathFromUtf8(path);
  fs::path name = p.stem();
  name += "." + std::to_string(n);
  name += p.extension();
  return PathToUtf8(p.parent_path() / name);
}

}  // namespace vantrel
