#include "core/keys/ApprovedDevices.h"

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

bool IsValidDeviceId(const std::string& id) {
  if (id.empty() || id.front() == '[' || id.front() == ';') return false;
  if (id.front() == ' ' || id.back() == ' ') return false;
  for (char ch : id) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '=') return false;
  }
  return true;
}

std::shared_ptr<const TApprovedDevices::TList> TApprovedDevices::Snapshot() const {
  std::lock_guard<std::mutex> g(FLock);
  return FList;
}

bool TApprovedDevices::IsApproved(const std::string& id) const {
  if (!IsValidDeviceId(id)) return false;
  auto list = Snapshot();
  for (const auto& entry : *list)
    if (SameText(entry, id)) return true;
  return false;
}

void TApprovedDevices::CheckDevice(const std::string& id) const {
  if (!IsApproved(id)) throw Exception("Device not authorised");
}

void TApprovedDevices::Load(const TIniFile& settings) {
  auto list = std::make_shared<const TList>(settings.ReadSection(ServerIni::DevicesSection));
  std::lock_guard<std::mutex> g(FLock);
  FList = std::move(list);
}

void TApprovedDevices::Load(const std::string& settingsFileName) { Load(TIniFile(settingsFileName)); }

void TApprovedDevices::Remove(const std::string& id) {
  std::lock_guard<std::mutex> g(FLock);
  auto list = std::make_shared<TList>(*FList);
  std::erase_if(*list, [&](const std::string& entry) { return SameText(entry, id); });
  FList = std::move(list);
}

void TApprovedDevices::RemoveAll() {
  std::lock_guard<std::mutex> g(FLock);
  FList = std::make_shared<const TList>();
}

std::vector<std::string> TApprovedDevices::Items() const { return *Snapshot(); }

}  // namespace vantrel
