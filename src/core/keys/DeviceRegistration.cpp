#include "core/keys/DeviceRegistration.h"

#include <future>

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

TDeviceRegistration::~TDeviceRegistration() {
  Close();
  std::thread asker;
  {
    std::lock_guard<std::mutex> g(FFieldLock);
    asker = std::move(FAsker);
  }
  if (asker.joinable()) asker.join();
}

void TDeviceRegistration::RegisterDevice(const std::string& uuid, const std::string& address, const std::string& kind,
                                         TAnswered answered) {
  if (!IsValidDeviceId(uuid)) throw Exception("Invalid device ID");
  if (FClosed) throw Exception("Not approved");
  std::thread finished;  // the registration's thread that has ended, if any
  {
    std::lock_guard<std::mutex> g(FFieldLock);
    if (FClosed) throw Exception("Not approved");  // the thread is no longer started
    for (const TWaiting& w : FWaiting) {
      if (SameText(w.Id, uuid)) throw Exception("An approval for this device is already waiting");
      if (!address.empty() && w.Address == address) throw Exception("An approval from this address is already waiting");
    }
    if (FWaiting.size() >= kMaxWaiting) throw Exception("Too many approvals are already waiting");
    FWaiting.push_back({uuid, address, kind, std::move(answered)});
    if (!FAsking) {
      FAsking = true;
      finished = std::move(FAsker);
      FAsker = std::thread([this] { AskInTurn(); });
    }
  }
  if (finished.joinable()) finished.join();
}

void TDeviceRegistration::RegisterDevice(const std::string& uuid, const std::string& address, const std::string& kind) {
  std::promise<std::exception_ptr> answer;
  RegisterDevice(uuid, address, kind, [&answer](std::exception_ptr e) { answer.set_value(e); });
  if (std::exception_ptr e = answer.get_future().get()) std::rethrow_exception(e);
}

void TDeviceRegistration::AskInTurn() {
  for (;;) {
    TWaiting w;
    {
      std::lock_guard<std::mutex> g(FFieldLock);
      if (FWaiting.empty()) {
        FAsking = false;
        return;
      }
      w = FWaiting.front();
    }
    std::exception_ptr notApproved;
    try {
      Ask(w);
    } catch (...) {
      notApproved = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> g(FFieldLock);
      FWaiting.erase(FWaiting.begin());
    }
    w.Answered(notApproved);
  }
}

void TDeviceRegistration::Ask(const TWaiting& w) {
  if (FClosed) throw Exception("Not approved");
  {
    std::lock_guard<std::mutex> registration(FRegistrationLock);
    TSendApproval send;
    {
      std::lock_guard<std::mutex> g(FFieldLock);
      FClientID = w.Id;
      FClientAddress = w.Address;
      FClientKind = w.Kind;
      send = FSendApproval;
    }
    if (send) send();
  }
  if (FClosed) throw Exception("Not approved");  // the question was closed by the exit
  TIniFile settings(SettingsFileName());
  if (settings.ReadString(ServerIni::DevicesSection, w.Id, "").empty()) throw Exception("Not approved");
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
