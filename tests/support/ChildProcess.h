#pragma once
// A program that tests and benchmarks start and drive from outside: its standard input (closing it
// stops the programs that read it, such as VantrelServerSim and VantrelClientCli --stay), its output
// lines, its resident memory, processor time and thread count (/proc), and its end (killed, or waited for). Under
// Wine a program runs as "wine <exe>" (WINEPREFIX from the environment). The pipes are not
// inherited by other children.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel::test {

class TChildProcess {
 public:
  explicit TChildProcess(std::vector<std::string> argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawnp(&FPid, args[0], &actions, nullptr, args.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    FIn = in[1];
    FOut = out[0];
    if (FPid < 0) {
      Stop();
      throw std::runtime_error("cannot start " + argv.at(0));
    }
  }
  ~TChildProcess() { Stop(); }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  pid_t Pid() const { return FPid; }

  // The next output line, or "" when none comes within timeoutMs (negative: no limit) or the
  // program closed its output.
  std::string ReadLine(int timeoutMs = -1) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = FPending.find('\n');
      if (nl != std::string::npos) {
        std::string line = FPending.substr(0, nl);
        FPending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      int left = timeoutMs < 0 ? -1 : MsUntil(until);
      if ((timeoutMs >= 0 && left <= 0) || FOut < 0) return "";
      pollfd p{FOut, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(FOut, buf, sizeof buf);
      if (n <= 0) return "";
      FPending.append(buf, size_t(n));
    }
  }
  // A line starting with prefix (others are skipped), or "".
  std::string WaitFor(const std::string& prefix, int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      std::string line = ReadLine(MsUntil(until));
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }
  void Send(const std::string& line) {
    if (FIn >= 0) (void)!write(FIn, (line + "\n").data(), line.size() + 1);
  }
  // VmRSS in KB and the thread count of the process.
  long Status(const char* key) const {
    std::ifstream in("/proc/" + std::to_string(FPid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
  }
  long RssKb() const { return Status("VmRSS:"); }
  // Processor time (user + system) the process has used so far, in ms; -1 when unknown.
  double CpuMs() const {
    std::ifstream in("/proc/" + std::to_string(FPid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = stat.rfind(')');  // the name may hold blanks
    if (p == std::string::npos) return -1;
    std::istringstream fields(stat.substr(p + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
      if (i >= 14) ticks += std::stod(f);  // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
  }
  long Threads() const { return Status("Threads:"); }

  // Waits for the program to end on its own; its exit code (-1 when it ended by a signal).
  int Wait() {
    if (FPid <= 0) return FStatus;
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
    FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return FStatus;
  }
  // Ends the program at once with the signal and waits for it.
  void Kill(int sig = SIGKILL) {
    if (FPid <= 0) return;
    kill(FPid, sig);
    Wait();
  }
  // Closes its standard input and gives it 5 s to end, then kills it.
  void Stop() {
    if (FPid > 0) {
      CloseInput();
      for (int i = 0; i < 100 && FPid > 0; ++i) {
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) FPid = -1;
        else usleep(50000);
      }
      Kill();
    }
    if (FIn >= 0) close(FIn);
    if (FOut >= 0) close(FOut);
    FIn = FOut = -1;
  }
  void CloseInput() {
    if (FIn >= 0) close(FIn);
    FIn = -1;
  }

 private:
  static int MsUntil(std::chrono::steady_clock::time_point until) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
  }

  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
  int FStatus = -1;
  std::string FPending;
};

}  // namespace vantrel::test
