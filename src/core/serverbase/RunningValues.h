#pragma once
// The server's running settings values: loaded at start-up, changed by the Properties dialog on the
// user-interface thread, read by remote-method worker threads. A reader always gets a whole value.
#include <atomic>
#include <mutex>
#include <string>

#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

class TIniFile;

class TRunningValues {
 public:
  std::string KeyPadClassName() const;
  std::string KeyPadWindowText() const;
  void SetKeyPadInfo(const std::string& className, const std::string& windowText);

  bool SwapXY() const { return FSwapXY.load(); }
  void SetSwapXY(bool v) { FSwapXY.store(v); }
  bool BroadcastProgress() const { return FBroadcastProgress.load(); }
  void SetBroadcastProgress(bool v) { FBroadcastProgress.store(v); }
  // Seconds a held jog key may go without any call from its holder before the server releases it;
  // 0 = no limit.
  int JogHoldSeconds() const { return FJogHoldSeconds.load(); }
  void SetJogHoldSeconds(int v) { FJogHoldSeconds.store(v); }
  // Seconds a job's picture may stand unchanged before the job counts as still.
  int JobStillSeconds() const { return FJobStillSeconds.load(); }
  void SetJobStillSeconds(int v) { FJobStillSeconds.store(v); }
  // Where job events are POSTed; empty: nowhere.
  std::string JobEventsURL() const;
  void SetJobEventsURL(const std::string& url);

  // Reads ServerIni::KeyPadClassName, KeyPadWindowText, SwapXY, BroadcastProgress, JogHoldSeconds
  // (a negative value reads as the default), JobStillSeconds (below 1: the default) and
  // JobEventsURL.
  void LoadFrom(const TIniFile& ini);

 private:
  mutable std::mutex FLock;
  std::string FKeyPadClassName;  // empty until loaded
  std::string FKeyPadWindowText;
  std::atomic<bool> FSwapXY{false};
  std::atomic<bool> FBroadcastProgress{true};
  std::atomic<int> FJogHoldSeconds{ServerIni::JogHoldSeconds.Default};
  std::atomic<int> FJobStillSeconds{ServerIni::JobStillSeconds.Default};
  std::string FJobEventsURL;
};

}  // namespace vantrel
