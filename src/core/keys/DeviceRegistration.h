#pragma once
// Device registration: a client asks for approval with RegisterDevice; the operator answers a Yes/No
// prompt on the user-interface thread; the answer is kept in section Devices of the settings file and
// mirrored in the approved-devices list. The requests wait in line, without holding their callers'
// threads: one thread of the registration asks the operator about them one after the other, and
// exists only while a request waits.
//
// Wiring: SendApproval must run ApprovalPrompt() on the user-interface thread and return when it has
// returned (Windows: SendMessageW(main window, $0406), whose handler calls ApprovalPrompt();
// elsewhere IUiDispatcher::Send); it runs on the registration's thread. ErrorHandler receives a settings-file write
// error raised while the answer is stored (the application's error handler: logged and shown).
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/Prompts.h"
#include "core/platform/SystemFacts.h"
#include "core/keys/ApprovedDevices.h"

namespace vantrel {

class TDeviceBook;

class TDeviceRegistration {
 public:
  using TSendApproval = std::function<void()>;
  using TErrorHandler = std::function<void(const std::exception&)>;

  static constexpr size_t kMaxWaiting = 8;

  TDeviceRegistration(TApprovedDevices& devices, IPrompts& prompts, ISystemFacts& facts,
                      TSendApproval sendApproval = {}, TErrorHandler errorHandler = {});
  // Closes (see Close) and waits for the registration's thread, which answers what still waits.
  ~TDeviceRegistration();
  TDeviceRegistration(const TDeviceRegistration&) = delete;
  TDeviceRegistration& operator=(const TDeviceRegistration&) = delete;
  void SetSendApproval(TSendApproval f);
  void SetErrorHandler(TErrorHandler f);
  // Told of every answer stored in the settings file (approved or refused), on the user-interface
  // thread; must not block.
  using TOnAnswer = std::function<void(const std::string& id, bool approved)>;
  void SetOnAnswer(TOnAnswer f);

  // Asks the operator about uuid without waiting: answered runs once, on the registration's thread,
  // when the operator approved (with null) or with Exception "Not approved" otherwise. Raises at once,
  // before any prompt, Exception "Invalid device ID" for an ID that cannot be stored safely
  // (IsValidDeviceId). Few requests may wait: at most one per device ID and one per address (a known
  // one), kMaxWaiting in all; beyond that a request is refused at once with Exception "An approval for
  // this device is already waiting", "An approval from this address is already waiting" or "Too many
  // approvals are already waiting".
  // address and kind: where the request comes from and the kind of client as far as the server can
  // tell (the approval box's line "From <address> (<kind>)"; empty: unknown, no line).
  using TAnswered = std::function<void(std::exception_ptr notApproved)>;
  void RegisterDevice(const std::string& uuid, const std::string& address, const std::string& kind, TAnswered answered);
  // The same, returning when the operator approved (raising the error otherwise).
  void RegisterDevice(const std::string& uuid, const std::string& address = {}, const std::string& kind = {});

  // User-interface thread: the handler of the approval message. Asks the operator about ClientID()
  // (ApprovalText, and the ID's approval code in large type),
  // writes ID=ID into section Devices on Yes, deletes the key on any other answer, then refills the
  // approved-devices list. A write error goes to the error handler and the list is left as it was.
  void ApprovalPrompt();

  // Exit: no question is asked from now on (RegisterDevice fails with "Not approved" at once) and an
  // open one is closed with No. A question closed that way changes nothing in the settings file: the
  // operator did not refuse the device. Any thread.
  void Close();

  std::string ClientID() const;
  // Requests waiting for their answer (asked or in line).
  size_t Waiting() const;
  // The question; after the address line, "Code shown on the device: " and the ID's DeviceCode.
  static std::string ApprovalText(const std::string& id, const std::string& address = {}, const std::string& kind = {});
  // Told of an approval with the request's address and kind (the device book); may be null.
  void SetDeviceBook(TDeviceBook* book);

 private:
  std::string SettingsFileName();
  struct TWaiting {
    std::string Id, Address, Kind;
    TAnswered Answered;
  };
  void AskInTurn();             // the registration's thread
  void Ask(const TWaiting& w);  // raises "Not approved" unless approved

  TApprovedDevices& FDevices;
  IPrompts& FPrompts;
  ISystemFacts& FFacts;
  std::mutex FRegistrationLock;  // held from setting ClientID until the prompt has been answered
  mutable std::mutex FFieldLock;
  TSendApproval FSendApproval;
  TErrorHandler FErrorHandler;
  TOnAnswer FOnAnswer;
  std::string FClientID;
  std::string FClientAddress, FClientKind;  // where the request in ClientID comes from
  TDeviceBook* FBook = nullptr;
  std::vector<TWaiting> FWaiting;  // the requests between their arrival and their answer, in turn
  std::atomic<bool> FClosed{false};
  bool FAsking = false;  // under FFieldLock: the registration's thread runs
  std::thread FAsker;
};

}  // namespace vantrel
