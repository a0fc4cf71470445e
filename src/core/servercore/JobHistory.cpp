#include "core/servercore/JobHistory.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/base/FileReplace.h"

namespace vantrel {
namespace {

bool ParseTime(const std::string& s, TLocalTime& t) {
  int n = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.Year, &t.Month, &t.Day, &t.Hour, &t.Minute, &t.Second,
                  &n) != 6 ||
      size_t(n) != s.size())
    return false;
  t.Millisecond = 0;
  return t.Month >= 1 && t.Month <= 12 && t.Day >= 1 && t.Day <= 31 && t.Hour < 24 && t.Minute < 60 && t.Second < 61;
}

}  // namespace

TJobHistory::TJobHistory(std::string path) : FPath(std::move(path)) {
  std::ifstream in(FPath, std::ios::binary);
  std::string line;
  // A line is short; a file grown by hand beyond the list's size is read only up to a bound.
  for (size_t lines = 0; lines < 10 * MaxJobs && std::getline(in, line); ++lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TJobRecord job;
    if (line.size() < 200 && ParseLine(line, job)) FJobs.push_back(job);
  }
  if (FJobs.size() > MaxJobs) FJobs.erase(FJobs.begin(), FJobs.end() - MaxJobs);
}

std::vector<TJobRecord> TJobHistory::Jobs() const {
  std::lock_guard<std::mutex> g(FLock);
  return FJobs;
}

bool TJobHistory::Add(const TJobRecord& job) {
  std::string text;
  {
    std::lock_guard<std::mutex> g(FLock);
    FJobs.push_back(job);
    if (FJobs.size() > MaxJobs) FJobs.erase(FJobs.begin());
    for (const TJobRecord& j : FJobs) text += FormatLine(j) + "\r\n";
  }
  return ReplaceFileInOneStep(FPath, text,
                              [](int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

std::string TJobHistory::FormatLine(const TJobRecord& job) {
  return JobTimeText(job.Start) + " " + JobTimeText(job.End) + " " + std::to_string(job.DurationMs / 1000) + " " +
         std::to_string(job.StillMs / 1000);
}

bool TJobHistory::ParseLine(const std::string& line, TJobRecord& job) {
  std::istringstream in(line);
  std::string start, end;
  long long duration = -1, still = -1;
  if (!(in >> start >> end >> duration >> still) || duration < 0 || still < 0) return false;
  if (!ParseTime(start, job.Start) || !ParseTime(end, job.End)) return false;
  job.DurationMs = duration * 1000;
  job.StillMs = still * 1000;
  return true;
}

}  // namespace vantrel
