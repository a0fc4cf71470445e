// The time from the progress window's closing to the webhook's POST of "ended", on the server core
// over the simulated platform with the real clock: the capture looks once a second and a job counts
// as ended after three looks without its window, so the baseline is three look periods measured in
// the same run (from the closing to the ended event). Prints each round and the medians.
//
//   bench_job_event [ROUNDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "serversim/SimServerRig.h"
#include "support/LoopbackListener.h"

using namespace vantrel;
using TClock = std::chrono::steady_clock;

namespace {

double Ms(TClock::time_point a, TClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Answers every POST with 200 and notes when one naming "ended" arrived.
struct TReceiver {
  int Port = 0;
  int Socket = vantrel::test::ListenOnLoopback(8, Port);
  std::atomic<bool> Stop{false};
  std::mutex Lock;
  std::vector<TClock::time_point> Ended;
  std::thread Thread;
  TReceiver() {
    Thread = std::thread([this] {
      while (!Stop) {
        int c = accept(Socket, nullptr, nullptr);
        if (c < 0) return;
        std::string in;
        char buf[4096];
        ssize_t n;
        while (in.find("}") == std::string::npos && (n = read(c, buf, sizeof buf)) > 0) in.append(buf, size_t(n));
        if (in.find("\"event\":\"ended\"") != std::string::npos) {
          std::lock_guard<std::mutex> g(Lock);
          Ended.push_back(TClock::now());
        }
        static const char Ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!write(c, Ok, sizeof Ok - 1);
        close(c);
      }
    });
  }
  ~TReceiver() {
    Stop = true;
    shutdown(Socket, SHUT_RDWR);
    close(Socket);
    Thread.join();
  }
  size_t Count() {
    std::lock_guard<std::mutex> g(Lock);
    return Ended.size();
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string root = (std::filesystem::temp_directory_path() / "vantrel-bench-job-event").string();
  std::filesystem::remove_all(root);
  TSystemClock clock;
  TSimPrompts prompts;
  TReceiver receiver;
  TSimServerRig rig(clock, prompts, root, "BENCHPC");
  rig.Start(0);
  rig.Running.Set(ServerIni::JobEventsURL, "http://127.0.0.1:" + std::to_string(receiver.Port) + "/hook");
  std::mutex lock;
  std::vector<TClock::time_point> endedEvents;
  rig.Core->Jobs().AddListener([&](const TJobEvent& e) {
    if (e.Kind != TJobEventKind::Ended) return;
    std::lock_guard<std::mutex> g(lock);
    endedEvents.push_back(TClock::now());
  });
  std::unique_ptr<TJobProgressCapture> capture;
  rig.Ui.Send([&] {
    capture = rig.Core->CreateCapture();
    capture->LookEvery(1000);
  });
  std::vector<double> toEvent, toPost;
  std::printf("round  close->ended event  close->POST  POST after event\n");
  for (int r = 0; r < rounds; ++r) {
    const TWindowHandle form = rig.Windows.CreateWindow("ThunderRT6FormDC", "Job progress", 0, true, {0, 0, 300, 120});
    rig.Windows.CreateWindow("Button", "", form);
    const TWindowHandle b2 = rig.Windows.CreateWindow("Button", "", form);
    rig.Windows.CreateWindow("ThunderRT6UserControlDC", "", b2);
    const TWindowHandle progress = rig.Windows.CreateWindow("ThunderRT6UserControlDC", "", b2, true, {0, 0, 200, 27});
    for (int i = 0; i < 12; ++i) {  // a running job: its picture changes
      rig.Pixels.Fill(progress, 200, 27, 0x101010u * uint32_t(i + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const size_t before = receiver.Count();
    const TClock::time_point closed = TClock::now();
    rig.Windows.DestroyWindow(form);
    while (receiver.Count() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TClock::time_point event, post;
    {
      std::lock_guard<std::mutex> g(lock);
      event = endedEvents.back();
    }
    {
      std::lock_guard<std::mutex> g(receiver.Lock);
      post = receiver.Ended.back();
    }
    toEvent.push_back(Ms(closed, event));
    toPost.push_back(Ms(closed, post));
    std::printf("%5d  %16.0f ms  %8.0f ms  %13.1f ms\n", r + 1, toEvent.back(), toPost.back(), Ms(event, post));
  }
  const double e = Median(toEvent), p = Median(toPost);
  std::printf("median: close->ended event %.0f ms (baseline: three looks), close->POST %.0f ms, ratio %.3f\n", e, p,
              p / e);
  rig.Ui.Send([&] { capture.reset(); });
  rig.Shutdown();
  rig.Core.reset();
  rig.Ui.Stop();
  std::filesystem::remove_all(root);
  return 0;
}
