#pragma once
// A server program the benchmarks start and measure from outside: its standard input (closing it
// stops the program), its output lines, its resident memory and thread count (/proc). Under Wine
// the program runs as "wine <exe>" (WINEPREFIX from the environment).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::bench {

class TServerProcess {
 public:
  explicit TServerProcess(std::vector<std::string> argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;  // not inherited by other children
    FPid = fork();
    if (FPid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    FIn = in[1];
    FOut = out[0];
  }
  ~TServerProcess() { Stop(); }

  // The next output line, or "" when none comes within timeoutMs.
  std::string ReadLine(int timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = FPending.find('\n');
      if (nl != std::string::npos) {
        std::string line = FPending.substr(0, nl);
        FPending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      int left =
          int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0 || FOut < 0) return "";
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
      int left =
          int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      std::string line = ReadLine(left);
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
  void Stop() {
    if (FPid <= 0) return;
    close(FIn);
    FIn = -1;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
        FPid = -1;
        break;
      }
      usleep(50000);
    }
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
      FPid = -1;
    }
    close(FOut);
    FOut = -1;
  }

 private:
  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
  std::string FPending;
};

}  // namespace vantrel::bench
