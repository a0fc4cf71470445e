#include "WineHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantrel::wine {
namespace {

std::string Env(const char* name, const char* def = "") {
  const char* v = std::getenv(name);
  return v ? v : def;
}

pid_t Spawn(const std::vector<std::string>& argv, int outFd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (outFd >= 0) {
      dup2(outFd, 1);
      dup2(outFd, 2);
    } else {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    setpgid(0, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

}  // namespace

TWineSession& TWineSession::Get() {
  static TWineSession session;
  return session;
}

TWineSession::TWineSession() {
  FState = Env("VANTREL_WINE_STATE");
  FWindowsBuild = Env("VANTREL_WINDOWS_BUILD_DIR");
  if (FState.empty() || FWindowsBuild.empty())
    throw std::runtime_error("VANTREL_WINE_STATE and VANTREL_WINDOWS_BUILD_DIR must be set (run through ctest)");
  std::ifstream env(FState + "/env");
  std::string line;
  while (std::getline(env, line)) {
    if (line.rfind("export ", 0) != 0) continue;
    std::string kv = line.substr(7);
    size_t eq = kv.find('=');
    std::string value = kv.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    setenv(kv.substr(0, eq).c_str(), value.c_str(), 1);
  }
  FPrefix = Env("WINEPREFIX");
  if (FPrefix.empty()) throw std::runtime_error("Wine session is not up: " + FState + "/env");
}

std::string TWineSession::Exe(const std::string& relPath) const { return FWindowsBuild + "/" + relPath; }

std::string TWineSession::UnixPath(const std::string& windowsPath) const {
  std::string p = windowsPath;
  if (p.size() >= 2 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':') p = p.substr(2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return FPrefix + "/drive_c" + p;
}

TDriverResult TWineSession::RunToEnd(const std::string& exe, const std::vector<std::string>& args,
                                     int timeoutMs) const {
  char tmpl[] = "/tmp/vantrel-wine-out-XXXXXX";
  int fd = mkstemp(tmpl);
  std::vector<std::string> argv{"wine", exe};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = Spawn(argv, fd);
  close(fd);
  TDriverResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.Out = ReadFile(tmpl);
  // Windows console output ends lines with CR LF.
  std::string clean;
  for (char c : r.Out)
    if (c != '\r') clean.push_back(c);
  r.Out = clean;
  unlink(tmpl);
  return r;
}

TDriverResult TWineSession::Driver(const std::vector<std::string>& args) const {
  // The driver answers 0 to 3 itself; anything else is Wine failing to run it (seen under heavy
  // load), which must not pass for "window not found" or lose a posted message.
  TDriverResult r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = RunToEnd(Exe("tests/wine/driver/VantrelWineDriver.exe"), args);
    if (r.ExitCode >= 0 && r.ExitCode <= 3) break;
    std::fprintf(stderr, "driver %s: exit code %d, run again\n", args.empty() ? "" : args[0].c_str(), r.ExitCode);
  }
  return r;
}

bool TWineSession::WaitWindow(const std::string& cls, const std::string& title, int timeoutMs) const {
  return Driver({"wait", cls, title, std::to_string(timeoutMs)}).Ok();
}

bool TWineSession::WaitGone(const std::string& cls, const std::string& title, int timeoutMs) const {
  return Driver({"gone", cls, title, std::to_string(timeoutMs)}).Ok();
}

std::string TWineSession::ClickBox(const std::string& text, int buttonId, int timeoutMs) const {
  auto r = Driver({"click", text, std::to_string(buttonId), std::to_string(timeoutMs)});
  return r.Ok() ? r.Out : std::string();
}

std::vector<std::string> TWineSession::ListBoxLines(const std::string& cls, const std::string& title) const {
  auto r = Driver({"listbox", cls, title});
  std::vector<std::string> lines;
  std::istringstream in(r.Out);
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

bool TWineSession::Post(const std::string& cls, const std::string& title, unsigned msg, long long wParam,
                        long long lParam) const {
  return Driver({"post", cls, title, std::to_string(msg), std::to_string(wParam), std::to_string(lParam)}).Ok();
}

void TWineSession::ResetServerSettings() const {
  std::error_code ec;
  std::filesystem::remove_all(UnixPath("C:\\ProgramData\\Quorvik"), ec);
}

TWineProcess::TWineProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& logFile) {
  std::vector<std::string> argv{"wine", exe};
  argv.insert(argv.end(), args.begin(), args.end());
  int fd = -1;
  if (!logFile.empty()) fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FPid = Spawn(argv, fd);
  if (fd >= 0) close(fd);
}

TWineProcess::~TWineProcess() { Kill(); }

bool TWineProcess::Running() {
  if (FEnded) return false;
  int status = 0;
  if (waitpid(FPid, &status, WNOHANG) == FPid) {
    FEnded = true;
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int TWineProcess::Wait(int timeoutMs) {
  WaitUntil([this] { return !Running(); }, timeoutMs);
  return FEnded ? FExitCode : -1;
}

void TWineProcess::Kill() {
  if (FPid <= 0 || !Running()) return;
  kill(-FPid, SIGKILL);
  kill(FPid, SIGKILL);
  int status;
  waitpid(FPid, &status, 0);
  FEnded = true;
}

TNativeProcess::TNativeProcess(const std::string& exe, const std::vector<std::string>& env) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.push_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = exe;
  char* argv[] = {path.data(), nullptr};
  posix_spawn(&FPid, path.c_str(), nullptr, nullptr, argv, envp.data());
}

TNativeProcess::~TNativeProcess() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    int st;
    waitpid(FPid, &st, 0);
  }
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty() && line != "\r") last = line;
  if (!last.empty() && last.back() == '\r') last.pop_back();
  return last;
}

std::string IniSectionText(const std::string& ini, const std::string& name) {
  size_t at = ini.find("[" + name + "]");
  if (at == std::string::npos) return "";
  size_t end = ini.find("\n[", at);
  std::string section = ini.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  while (section.size() >= 4 && section.compare(section.size() - 4, 4, "\r\n\r\n") == 0)
    section.resize(section.size() - 2);
  return section;
}

std::vector<TStandInKey> StandInKeys(const std::string& logPath) {
  std::vector<TStandInKey> keys;
  for (const std::string& l : FileLines(logPath)) {
    std::istringstream ls(l);
    unsigned long t = 0;
    std::string kind, what;
    unsigned key = 0;
    ls >> t >> kind;
    if (kind != "key") continue;
    ls >> what >> std::hex >> key;
    keys.push_back({what == "down", key, t});
  }
  return keys;
}

bool TcpPortOpen(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

namespace {
const std::string kThemeManager = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";
}

TVisualStylesOn::TVisualStylesOn()
    : FBefore(TWineSession::Get().RunToEnd("reg", {"query", kThemeManager, "/v", "ThemeActive"}).Out) {
  TWineSession::Get().RunToEnd("reg", {"add", kThemeManager, "/v", "ThemeActive", "/d", "1", "/f"});
}

TVisualStylesOn::~TVisualStylesOn() {
  // reg query prints "    ThemeActive    REG_SZ    1" when the value exists.
  std::istringstream line(FBefore.substr(std::min(FBefore.find("ThemeActive"), FBefore.size())));
  std::string name, type, data;
  if (line >> name >> type >> data)
    TWineSession::Get().RunToEnd("reg", {"add", kThemeManager, "/v", name, "/t", type, "/d", data, "/f"});
  else TWineSession::Get().RunToEnd("reg", {"delete", kThemeManager, "/v", "ThemeActive", "/f"});
}

}  // namespace vantrel::wine
