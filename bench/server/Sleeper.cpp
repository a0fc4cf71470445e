// Baseline of the idle benchmark (idle_wakeups.py): a program that only sleeps, natively and, built
// for Windows, under Wine.
#include <chrono>
#include <thread>

int main() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
