#include "core/keys/DeviceRegistration.h"

#include "core/base/DeviceCode.h"
#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/keys/DeviceBook.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

TDeviceRegistration::TDeviceRegistration(TApprovedDevices& devices, IPrompts& prompts, ISystemFacts& facts,
                                         TSendApproval sendApproval, TErrorHandler errorHandler)
    : FDevices(devices),
      FPrompts(prompts),
      FFacts(facts),
      FSendApproval(std::move(sendApproval)),
      FErrorHandler(std::move(errorHandler)) {}

void TDeviceRegistration::SetSendApproval(TSendApproval f) {
  std::lock_guard<std::mutex> g(FFieldLock);
  FSendApproval = std::move(f);
}

void TDeviceRegistration::SetErrorHandler(TErrorHandler f) {
  std::lock_guard<std::mutex> g(FFieldLock);
  FErrorHandler = std::move(f);
}

void TDeviceRegistration::SetOnAnswer(TOnAnswer f) {
  std::lock_guard<std::mutex> g(FFieldLock);
  FOnAnswer = std::move(f);
}

std::string TDeviceRegistration::ClientID() const {
  std::lock_guard<std::mutex> g(FFieldLock);
  return FClientID;
}

size_t TDeviceRegistration::Waiting() const {
  std::lock_guard<std::mutex> g(FFieldLock);
  return FWaiting.size();
}

std::string TDeviceRegistration::SettingsFileName() { return GetSettingsFileName(FFacts); }

std::string TDeviceRegistration::ApprovalText(const std::string& id, const std::string& address,
                                              const std::string& kind) {
  std::string from;
  if (!address.empty()) from = "\rFrom " + address + (kind.empty() ? std::string() : " (" + kind + ")");
  return "A device with ID '" + id + "'\rhas requested approval to communicate with your vantrel." + from +
         "\rCode shown on the device: " + DeviceCode(id) + "\r\rDo you approve?";
}

void TDeviceRegistration::SetDeviceBook(TDeviceBook* book) {
  std::lock_guard<std::mutex> g(FFieldLock);
  FBook = book;
}

void TDeviceRegistration::Close() {
  FClosed = true;
  FPrompts.CloseOpenQuestions();
}

// A request's place among the waiting ones, from its arrival until its answer.
class TDeviceRegistration::TWaitingPlace {
 public:
  TWaitingPlace(TDeviceRegistration& r, const std::string& id, const std::string& address) : FR(r) {
    std::lock_guard<std::mutex> g(FR.FFieldLock);
    for (const TWaiting& w : FR.FWaiting) {
      if (SameText(w.Id, id)) throw Exception("An approval for this device is already waiting");
      if (!address.empty() && w.Address == address) throw Exception("An approval from this address is already waiting");
    }
    if (FR.FWaiting.size() >= kMaxWaiting) throw Exception("Too many approvals are already waiting");
    FR.FWaiting.push_back({id, address});
    FId = id;
  }
  ~TWaitingPlace() {
    std::lock_guard<std::mutex> g(FR.FFieldLock);
    for (auto it = FR.FWaiting.begin(); it != FR.FWaiting.end(); ++it)
      if (it->Id == FId) {
        FR.FWaiting.erase(it);
        break;
      }
  }
  TWaitingPlace(const TWaitingPlace&) = delete;
  TWaitingPlace& operator=(const TWaitingPlace&) = delete;

 private:
  TDeviceRegistration& FR;
  std::string FId;
};

void TDeviceRegistration::RegisterDevice(const std::string& uuid, const std::string& address, const std::string& kind) {
  if (!IsValidDeviceId(uuid)) throw Exception("Invalid device ID");
  if (FClosed) throw Exception("Not approved");
  TWaitingPlace place(*this, uuid, address);
  {
    std::lock_guard<std::mutex> registration(FRegistrationLock);
    TSendApproval send;
    {
      std::lock_guard<std::mutex> g(FFieldLock);
      FClientID = uuid;
      FClientAddress = address;
      FClientKind = kind;
      send = FSendApproval;
    }
    if (send) send();
  }
  if (FClosed) throw Exception("Not approved");  // the question was closed by the exit
  TIniFile settings(SettingsFileName());
  if (settings.ReadString(ServerIni::DevicesSection, uuid, "").empty()) throw Exception("Not approved");
}

void TDeviceRegistration::ApprovalPrompt() {
  std::string id, address, kind;
  TDeviceBook* book;
  {
    std::lock_guard<std::mutex> g(FFieldLock);
    id = FClientID;
    address = FClientAddress;
    kind = FClientKind;
    book = FBook;
  }
  if (FClosed) return;
  TPromptAnswer answer = FPrompts.AskApproval(ApprovalText(id, address, kind), DeviceCode(id));
  // Closed by the exit while it was open: nobody answered, so nothing is stored.
  if (FClosed) return;
  TIniFile settings(SettingsFileName());
  try {
    // The ID was checked by RegisterDevice; never let anything else become a line of the file.
    if (IsValidDeviceId(id)) {
      if (answer == TPromptAnswer::Yes) settings.WriteString(ServerIni::DevicesSection, id, id);
      else settings.DeleteKey(ServerIni::DevicesSection, id);
    }
  } catch (const std::exception& e) {
    TErrorHandler handler;
    {
      std::lock_guard<std::mutex> g(FFieldLock);
      handler = FErrorHandler;
    }
    if (!handler) throw;
    handler(e);
    return;
  }
  TOnAnswer told;
  {
    std::lock_guard<std::mutex> g(FFieldLock);
    told = FOnAnswer;
  }
  if (told && IsValidDeviceId(id)) told(id, answer == TPromptAnswer::Yes);
  if (book && IsValidDeviceId(id) && answer == TPromptAnswer::Yes) book->NoteApproved(id, address, kind);
  FDevices.Load(settings);
}

}  // namespace vantrel
