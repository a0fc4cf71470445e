// VantrelServerSim: the server core on the simulated platform, from the command line. It serves the
// same remote methods over TCP and HTTP as the Windows program; a simulated control program stands
// in for the router (its job progress picture changes every second while the job runs) and key
// events are printed instead of typed. For tests, demos and development without Windows.
//
//   VantrelServerSim [--port N] [--http-port N] [--root DIR] [--computer-name NAME]
//                    [--approve ID]... [--answer-prompts yes|no|ask] [--answer-after MS]
//                    [--paused] [--quiet] [--custom-command "BUTTON TEXT=COMMAND[=DEFAULT INPUT]"]...
//                    [--job-seconds N] [--still-seconds N]
//
// --job-seconds N: the job ends after N seconds of running and its progress window closes;
// --still-seconds N: Settings "JobStillSeconds" for this run's settings file.
//
// --port 0 / --http-port 0 take any free port; the first line, "LISTENING tcp N http M", names the
// ports in use, so callers never pick a port that someone else may take before the server binds it.
// --custom-command replaces the custom command list with the ones given (a default input makes
// the command ask for input), as if the operator had saved them.
// Device approval never happens silently: IDs are approved on the command line (--approve), or each
// registration prompt is answered as --answer-prompts says (meant for tests and demos), or asked on
// the terminal (the default when standard input is a terminal; otherwise the answer is No).
// --answer-after makes the yes or no come MS milliseconds after the question, as from an operator
// who first compares the approval code on the device with the one in the question.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/serverbase/DiagnosticsLog.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/cds/CustomCommandsFile.h"
#include "core/cds/CustomCommandsPacket.h"
#include "core/keys/ApprovedDevices.h"
#include "core/serverbase/SettingsSchema.h"
#include "serversim/SimServerRig.h"
#include "sim/SimControlProgram.h"

using namespace vantrel;

namespace {

std::mutex OutLock;

void Say(const std::string& s) {
  std::lock_guard<std::mutex> g(OutLock);
  std::cout << s << std::endl;
}

// Prompts answered as the command line says; "ask" reads y/n from the terminal.
class TCommandLinePrompts : public IPrompts {
 public:
  TCommandLinePrompts(std::string mode, int delayMs) : FMode(std::move(mode)), FDelayMs(delayMs) {}
  TPromptAnswer AskYesNo(const std::string& text) override {
    std::string oneLine = text;
    for (char& c : oneLine)
      if (c == '\r' || c == '\n') c = ' ';
    if (FMode == "yes" || FMode == "no") {
      if (FDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FDelayMs));
      Say("PROMPT " + oneLine + " -> " + (FMode == "yes" ? "Yes" : "No"));
      return FMode == "yes" ? TPromptAnswer::Yes : TPromptAnswer::No;
    }
    if (!isatty(0)) {
      Say("PROMPT " + oneLine + " -> No (no terminal to ask; use --answer-prompts or --approve)");
      return TPromptAnswer::No;
    }
    std::lock_guard<std::mutex> g(OutLock);
    std::cout << text << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? TPromptAnswer::Yes : TPromptAnswer::No;
  }
  void ShowMessage(const std::string& text) override { Say("MESSAGE " + text); }

 private:
  std::string FMode;
  int FDelayMs = 0;
};

// This computer's IPv4 addresses other than loopback, for the pendant's QR page.
std::vector<std::string> LocalAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
    if (ntohl(in->sin_addr.s_addr) >> 24 == 127) continue;
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

int Usage() {
  std::cerr << "usage: VantrelServerSim [--port N] [--http-port N] [--root DIR] [--computer-name NAME]\n"
               "                        [--approve ID]... [--answer-prompts yes|no|ask] [--answer-after MS]\n"
               "                        [--paused] [--quiet] [--job-seconds N] [--still-seconds N]\n"
               "                        [--custom-command \"BUTTON TEXT=COMMAND[=DEFAULT INPUT]\"]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1, httpPort = 8888, answerAfterMs = 0, jobSeconds = 0, stillSeconds = 0;
  std::string root = "./vantrel-sim", computer = "SIMPC", answer = "ask";
  std::vector<std::string> approve, customCommands;
  bool paused = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
      return argv[++i];
    };
    try {
      if (a == "--port") port = std::stoi(next());
      else if (a == "--http-port") httpPort = std::stoi(next());
      else if (a == "--root") root = next();
      else if (a == "--computer-name") computer = next();
      else if (a == "--approve") approve.push_back(next());
      else if (a == "--answer-prompts") answer = next();
      else if (a == "--answer-after") answerAfterMs = std::stoi(next());
      else if (a == "--custom-command") customCommands.push_back(next());
      else if (a == "--paused") paused = true;
      else if (a == "--job-seconds") jobSeconds = std::stoi(next());
      else if (a == "--still-seconds") stillSeconds = std::stoi(next());
      else if (a == "--quiet") quiet = true;
      else return Usage();
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return Usage();
    }
  }
  if (answer != "yes" && answer != "no" && answer != "ask") return Usage();

  // SIGINT and SIGTERM are taken only by the main loop's wait below; every thread started from here
  // on inherits the blocked set, so a stop request wakes the loop at once and nothing else.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  TSystemClock clock;
  TCommandLinePrompts prompts(answer, answerAfterMs);
  TSimServerRig rig(clock, prompts, root, computer);
  TSimControlProgram control(rig.Windows, rig.Pixels, rig.Keyboard);
  control.SetRunning(!paused);
  control.SetJobSeconds(jobSeconds);

  TDiagnosticsLog log(clock);
  auto logLine = [&](const std::string& s) {
    log.AddCommandMessage(s);
    if (!quiet) Say("LOG " + log.PendingLines().front());
    log.MovePending();
  };
  rig.Keyboard.SetOnKey([&](const TKeyEventRecord& e) {
    if (!quiet) Say("KEY " + std::string(e.IsUp() ? "up " : "down ") + std::to_string(e.VirtualKey));
    control.HandleKey(e);
  });

  TIniFile settings(rig.SettingsFileName());
  if (stillSeconds > 0) WriteValue(settings, ServerIni::JobStillSeconds, stillSeconds);
  for (const auto& id : approve) {
    if (!IsValidDeviceId(id)) {
      std::cerr << "Invalid device ID: " << id << "\n";
      return 2;
    }
    settings.WriteString(ServerIni::DevicesSection, id, id);
  }

  if (!customCommands.empty()) {
    TCustomCommandList list;
    for (const auto& c : customCommands) {
      TCustomCommand row;
      size_t eq = c.find('='), eq2 = c.find('=', eq == std::string::npos ? eq : eq + 1);
      if (eq == std::string::npos) return Usage();
      row.ID = row.Sequence = list.NextID++;
      row.ButtonText = c.substr(0, eq);
      row.Command = c.substr(eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1);
      row.RequiresInput = eq2 != std::string::npos;
      if (row.RequiresInput) row.DefaultInput = c.substr(eq2 + 1);
      list.Rows.push_back(row);
    }
    ReplaceFileContents(CustomCommandsFilePath(GetSettingsFolder(rig.Facts)), WriteCustomCommands(list), clock);
  }

  rig.Roles.LogCommand = logLine;
  rig.Roles.ApplicationException = [&](const std::exception& e) { logLine(std::string("Exception ") + e.what()); };
  rig.Roles.ConnectionNotice = [&](bool connected, const TDSConnectionEvent&) {
    rig.Ui.Post([&, connected] { logLine(connected ? "Connected" : "Disconnected"); });
  };
  rig.Roles.ToSystemCodePage = [](const std::string& s) { return Utf8ToLatin1(s); };
  rig.Roles.LocalAddresses = LocalAddresses;
  rig.Roles.HttpPort = httpPort;
  try {
    rig.Start(port >= 0 ? std::optional<int>(port) : std::nullopt);
  } catch (const std::exception& e) {
    std::cerr << "Cannot start the remote-method service: " << e.what() << "\n";
    rig.Hosting.reset();  // before the log and the control program it reports to
    rig.Core.reset();
    return 1;
  }
  rig.Core->Activity().SetReport([&](const std::string& s) { rig.Ui.Post([&, s] { logLine(s); }); });
  rig.Core->DeviceBook().SetReport([&](const std::string& s) { rig.Ui.Post([&, s] { logLine(s); }); });
  Say("LISTENING tcp " + std::to_string(rig.TcpPort()) + " http " + std::to_string(rig.HttpPort()));

  std::unique_ptr<TJobProgressCapture> capture;
  rig.Ui.Send([&] {
    capture = rig.Core->CreateCapture();
    capture->LookEvery(1000);  // as the Windows server: the search worker looks once a second
  });
  // One wake a second: the control program's step.
  for (;;) {
    const timespec second{1, 0};
    if (sigtimedwait(&stopSignals, nullptr, &second) >= 0) break;
    control.Step();
  }
  Say("Stopping DS Server");
  rig.Ui.Send([&] { capture.reset(); });
  if (!rig.Shutdown()) {
    Say("Forcing close...");
    std::_Exit(0);
  }
  rig.Core.reset();
  // Last user-interface work (a connection's "Disconnected") before the log goes; notices that
  // come later are never run.
  rig.Ui.Stop();
  return 0;
}
