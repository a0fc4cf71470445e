#pragma once
// Simulated system facts, UI dispatcher and prompts for tests, demos and the native server.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/Prompts.h"
#include "core/platform/SystemFacts.h"
#include "core/platform/UiDispatcher.h"

namespace vantrel {

// Folders below one root folder: <root>/ProgramData, <root>/Desktop, <root>/Startup.
class TSimSystemFacts : public ISystemFacts {
 public:
  TSimSystemFacts(std::string root, std::string programFile = "VantrelProServer.exe",
                  std::string computerName = "SIMPC");
  std::string CommonAppDataFolder() override { return FRoot + "/ProgramData"; }
  std::string DesktopFolder() override { return FDesktop; }
  std::string CommonStartupFolder() override { return FRoot + "/Startup"; }
  std::string CurrentDriveRoot() override { return FRoot; }
  std::string ProgramFile() override { return FRoot + "/" + FProgramFile; }
  std::string ComputerName() override { return FComputerName; }

  void SetDesktopFolder(std::string d) { FDesktop = std::move(d); }

 private:
  std::string FRoot, FProgramFile, FComputerName, FDesktop;
};

// A user-interface thread of its own: work runs there in order; Send waits and rethrows.
class TThreadUiDispatcher : public IUiDispatcher {
 public:
  TThreadUiDispatcher();
  ~TThreadUiDispatcher() override;
  void Post(std::function<void()> work) override;
  void Send(std::function<void()> work) override;
  bool OnUiThread() const { return std::this_thread::get_id() == FThread.get_id(); }
  void Stop();

 private:
  void Run();
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FQueue;
  bool FStopping = false;
  std::thread FThread;
};

// Prompts answered by a script: a queue of answers, then a default. Every question is recorded.
class TSimPrompts : public IPrompts {
 public:
  explicit TSimPrompts(TPromptAnswer defaultAnswer = TPromptAnswer::No) : FDefault(defaultAnswer) {}
  TPromptAnswer AskYesNo(const std::string& text) override;
  void ShowMessage(const std::string& text) override;

  void CloseOpenQuestions() override;

  // Held: a question stays open (AskYesNo blocks) until CloseOpenQuestions, as a box on the screen
  // waits for the operator.
  void SetHoldQuestions(bool hold);
  int OpenQuestions() const;

  void QueueAnswer(TPromptAnswer a);
  void SetDefault(TPromptAnswer a);
  // Called with each question before it is answered (tests use it to block or observe).
  void SetOnQuestion(std::function<void(const std::string&)> f);
  std::vector<std::string> Questions() const;
  std::vector<std::string> Messages() const;

 private:
  mutable std::mutex FLock;
  std::condition_variable FClosed;
  bool FHold = false;
  int FOpen = 0;
  uint64_t FCloseRounds = 0;
  std::deque<TPromptAnswer> FAnswers;
  TPromptAnswer FDefault;
  std::function<void(const std::string&)> FOnQuestion;
  std::vector<std::string> FQuestions, FMessages;
};

}  // namespace vantrel
