#pragma once
// Replacing a whole file in one step, for the files the server and the monitor keep: the settings
// files and the custom commands file.
//
// The new content goes to a temporary file of its own in the same folder ("<file>.<random>.tmp",
// so two writers never share one and the rename stays on one volume), which is then renamed over
// the file; the file is never partly written, whatever happens during a save. A rename that
// another program blocks for a moment (a reader without delete sharing, a virus scanner) is
// retried for about half a second.
//
// Programs sharing one file take turns: TFileChangeLock holds a folder "<file>.lock" beside the
// file around each read-modify-replace. Creating a folder either succeeds or finds it there, in
// one step, on every system; a lock older than 5 s was left by a program that ended inside a
// change and is taken over.
//
// Waits go through the pause the caller gives (tests pass one that does not sleep).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <shared_mutex>
#include <string>

namespace vantrel {

using TFilePause = std::function<void(int64_t ms)>;

// A file another program holds for a moment: reading or replacing it is retried this often, this
// far apart.
inline constexpr int kFileBusyAttempts = 20;
inline constexpr int64_t kFileBusyPauseMs = 25;

class TFileChangeLock {
 public:
  // Waits for the lock of path; calls fail (which must throw) when the lock folder cannot be made
  // or stays held by a live holder.
  TFileChangeLock(const std::string& path, const TFilePause& pause, const std::function<void()>& fail);
  ~TFileChangeLock();
  TFileChangeLock(const TFileChangeLock&) = delete;
  TFileChangeLock& operator=(const TFileChangeLock&) = delete;

 private:
  std::filesystem::path FLock;
};

// Writes bytes to a temporary file of its own beside path and renames it over path, retrying a
// blocked rename; false when that fails (the temporary file removed, path unchanged). When
// renameLock is given, each rename attempt holds it exclusively (pauses are taken outside it).
bool ReplaceFileInOneStep(const std::string& path, const std::string& bytes, const TFilePause& pause,
                          std::shared_mutex* renameLock = nullptr);

}  // namespace vantrel
