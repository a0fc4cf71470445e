#pragma once
// The last jobs that ended (at most MaxJobs, oldest first), kept in a file of the settings folder so
// that they outlive the run: one line per job, "<start> <end> <duration s> <still s>", local times
// in ISO 8601. The file is replaced in one step; lines it cannot read are left out.
//
// Any thread; Add writes the file (the job events' worker calls it, never the capture).
#include <mutex>
#include <string>
#include <vector>

#include "core/capture/JobState.h"

namespace vantrel {

class TJobHistory {
 public:
  static constexpr const char* FileName = "JobHistory.txt";
  static constexpr size_t MaxJobs = 50;

  // path: the file (settings folder + FileName). Reads what it holds.
  explicit TJobHistory(std::string path);
  std::vector<TJobRecord> Jobs() const;
  // Adds a job and writes the file; false when it cannot be written (the list keeps the job).
  bool Add(const TJobRecord& job);

  static std::string FormatLine(const TJobRecord& job);
  static bool ParseLine(const std::string& line, TJobRecord& job);

 private:
  std::string FPath;
  mutable std::mutex FLock;
  std::vector<TJobRecord> FJobs;
};

}  // namespace vantrel
