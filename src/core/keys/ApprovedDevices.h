#pragma once
// The approved device IDs at run time: the key names of section Devices of the settings file, in
// file order. Lookups run on remote-method worker threads while the approval prompt refills the
// list on the user-interface thread; a refill builds a complete new list and swaps it in, so a
// lookup sees either the old or the new list, never a half-filled one.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {

class TIniFile;

// Whether an ID can be stored as a key of the settings file without changing its other lines, and
// shown in the approval box as what it is: not empty, at most kMaxDeviceIdChars characters of
// UTF-8, no control characters (CR, LF, NUL, ...), no format characters or direction marks (nothing
// that hides or reorders text), no line or paragraph separators, no "=", not starting with "[" or
// ";", no leading or trailing blanks. GUIDs (with or without braces, either case) and any other
// short printable text qualify.
inline constexpr size_t kMaxDeviceIdChars = 64;
bool IsValidDeviceId(const std::string& id);

class TApprovedDevices {
 public:
  // Returns normally when the ID is approved (letter case ignored); otherwise raises Exception
  // "Device not authorised". An ID that IsValidDeviceId refuses is never approved.
  void CheckDevice(const std::string& id) const;
  bool IsApproved(const std::string& id) const;

  // Replaces the list with the key names of section Devices (LoadApprovedDevices).
  void Load(const TIniFile& settings);
  void Load(const std::string& settingsFileName);

  // Takes the device (letter case ignored), or every device, off the list at once, before the
  // settings file is rewritten (a revocation).
  void Remove(const std::string& id);
  void RemoveAll();

  std::vector<std::string> Items() const;

 private:
  using TList = std::vector<std::string>;
  std::shared_ptr<const TList> Snapshot() const;

  mutable std::mutex FLock;  // guards the pointer only, never a lookup
  std::shared_ptr<const TList> FList = std::make_shared<const TList>();
};

}  // namespace vantrel
