#pragma once
// Process-wide record of the jog keys that the server has pressed and not yet released, with who
// holds each: the connection (or REST session) that pressed it, the device ID it pressed for, and
// when either of them last made a call. A jog key stays down in the system until something sends
// its release; this record lets the server release it when the client lifts its finger (MouseUp),
// when the client's connection ends, when its holder has gone quiet for too long (the hold limit),
// or when the server exits, so a lost client never leaves a machine axis jogging.
//
// Every operation takes only this record's own short lock, never the command lock of the
// keystroke operations: a release never waits for a running command.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class THeldKeys {
 public:
  // Sends the release of one key (TKeyStrokes::ReleaseHeldKey: to the program that took its press).
  using TReleaseKey = std::function<void(uint16_t vk)>;
  explicit THeldKeys(TReleaseKey release) : FRelease(std::move(release)) {}

  // Runs press() (which sends the key's press) and records the key as held by the connection for
  // the device, as of nowMs, as one step with respect to the releases below.
  void Press(uint16_t vk, uint64_t connectionId, const std::string& deviceId, int64_t nowMs,
             const std::function<void()>& press);
  // Sends the release of first (whether held or not) and then of every held key, in press order,
  // and empties the record (MouseUp; the server's exit without first).
  void ReleaseAll(std::optional<uint16_t> first = std::nullopt);
  // Drops the connection from every key it holds; a key that nobody holds any more is released.
  // Returns the released keys.
  std::vector<uint16_t> ReleaseConnection(uint64_t connectionId);
  // Drops the device (letter case does not matter) from every key it holds, by whichever connection;
  // a key that nobody holds any more is released. Returns the released keys.
  std::vector<uint16_t> ReleaseDevice(const std::string& deviceId);

  // A call from the connection, for the device when it names one (empty: none), at nowMs: renews
  // every hold of that connection and every hold of that device (letter case does not matter).
  void NoteCall(uint64_t connectionId, const std::string& deviceId, int64_t nowMs);
  // Releases every key whose holders have all made no call for idleMs or longer; returns them.
  std::vector<uint16_t> ReleaseIdle(int64_t nowMs, int64_t idleMs);

  std::vector<uint16_t> Held() const;  // in press order
  // Whether the connection holds any key.
  bool Holds(uint64_t connectionId) const;
  // Whether a key is held for the device (letter case does not matter).
  bool HoldsForDevice(const std::string& deviceId) const;
  bool AnyHeld() const { return FAnyHeld.load(); }
  // Runs after every Press, under this record's lock (so it must take no other lock than a short one
  // of its own): the hold limit's timer sleeps until a key is held. Empty: nothing is told.
  void SetOnPress(std::function<void()> onPress);

 private:
  struct THolder {
    uint64_t Connection;
    std::string Device;  // lower case
    int64_t LastCallMs;
  };
  struct THeld {
    uint16_t Key;
    std::vector<THolder> Holders;
  };
  // Releases every key for which ends (which may drop holders) says its hold has ended; under FLock.
  std::vector<uint16_t> ReleaseWhereLocked(const std::function<bool(THeld&)>& ends);

  TReleaseKey FRelease;
  std::function<void()> FOnPress;
  mutable std::mutex FLock;
  std::vector<THeld> FKeys;
  std::atomic<bool> FAnyHeld{false};  // lets NoteCall skip the lock on the common path
};

}  // namespace vantrel
