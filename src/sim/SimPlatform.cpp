#include "sim/SimPlatform.h"

#include <exception>
#include <future>

namespace vantrel {

TSimSystemFacts::TSimSystemFacts(std::string root, std::string programFile, std::string computerName)
    : FRoot(std::move(root)), FProgramFile(std::move(programFile)), FComputerName(std::move(computerName)) {
  FDesktop = FRoot + "/Desktop";
}

TThreadUiDispatcher::TThreadUiDispatcher() : FThread([this] { Run(); }) {}

TThreadUiDispatcher::~TThreadUiDispatcher() { Stop(); }

void TThreadUiDispatcher::Stop() {
  {
    std::lock_guard<std::mutex> g(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable() && !OnUiThread()) FThread.join();
}

void TThreadUiDispatcher::Run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock<std::mutex> g(FLock);
      FWake.wait(g, [this] { return FStopping || !FQueue.empty(); });
      if (FQueue.empty()) return;
      work = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      work();
    } catch (...) {
      // Posted work has nobody to report to; Send wraps its own errors.
    }
  }
}

void TThreadUiDispatcher::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FQueue.push_back(std::move(work));
  }
  FWake.notify_one();
}

void TThreadUiDispatcher::Send(std::function<void()> work) {
  if (OnUiThread()) {
    work();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto result = done->get_future();
  Post([work = std::move(work), done] {
    try {
      work();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  result.get();
}

TPromptAnswer TSimPrompts::AskYesNo(const std::string& text) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> g(FLock);
    FQuestions.push_back(text);
    hook = FOnQuestion;
  }
  if (hook) hook(text);
  std::unique_lock<std::mutex> g(FLock);
  if (FHold) {
    const uint64_t round = FCloseRounds;
    ++FOpen;
    FClosed.wait(g, [&] { return FCloseRounds != round; });
    --FOpen;
    return TPromptAnswer::No;
  }
  if (FAnswers.empty()) return FDefault;
  TPromptAnswer a = FAnswers.front();
  FAnswers.pop_front();
  return a;
}

void TSimPrompts::ShowMessage(const std::string& text) {
  std::lock_guard<std::mutex> g(FLock);
  FMessages.push_back(text);
}

void TSimPrompts::CloseOpenQuestions() {
  std::lock_guard<std::mutex> g(FLock);
  ++FCloseRounds;
  FClosed.notify_all();
}

void TSimPrompts::SetHoldQuestions(bool hold) {
  std::lock_guard<std::mutex> g(FLock);
  FHold = hold;
}

int TSimPrompts::OpenQuestions() const {
  std::lock_guard<std::mutex> g(FLock);
  return FOpen;
}

void TSimPrompts::QueueAnswer(TPromptAnswer a) {
  std::lock_guard<std::mutex> g(FLock);
  FAnswers.push_back(a);
}

void TSimPrompts::SetDefault(TPromptAnswer a) {
  std::lock_guard<std::mutex> g(FLock);
  FDefault = a;
}

void TSimPrompts::SetOnQuestion(std::function<void(const std::string&)> f) {
  std::lock_guard<std::mutex> g(FLock);
  FOnQuestion = std::move(f);
}

std::vector<std::string> TSimPrompts::Questions() const {
  std::lock_guard<std::mutex> g(FLock);
  return FQuestions;
}

std::vector<std::string> TSimPrompts::Messages() const {
  std::lock_guard<std::mutex> g(FLock);
  return FMessages;
}

}  // namespace vantrel
