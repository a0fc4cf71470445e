#include "core/keys/ApprovedDevices.h"

#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

namespace {

// Controls, the format characters (invisible: they hide, join or reorder the text around them,
// direction marks, overrides and isolates among them) and the line and paragraph separators.
bool IsHiddenOrControl(int32_t cp) {
  static constexpr int32_t Ranges[][2] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const auto& r : Ranges)
    if (cp >= r[0] && cp <= r[1]) return true;
  return false;
}

}  // namespace

bool IsValidDeviceId(const std::string& id) {
  if (id.empty() || id.size() > kMaxDeviceIdChars * 4) return false;
  if (id.front() == '[' || id.front() == ';') return false;
  if (id.front() == ' ' || id.back() == ' ') return false;
  size_t chars = 0;
  for (size_t i = 0; i < id.size(); ++chars) {
    int32_t cp = NextUtf8CodePoint(id, i);
    if (cp < 0 || cp == '=' || IsHiddenOrControl(cp)) return false;
  }
  return chars <= kMaxDeviceIdChars;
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
