// A stand-alone picture server for the monitor's program tests and benchmark: serves
// GetJobProgress, GetServerName and RegisterDevice over TCP on 127.0.0.1 with a generated job
// progress picture that changes every --change-ms milliseconds (0: never).
//
//   monitor_picture_server --port-file <file> [--approve <deviceID>] [--change-ms <ms>]
//
// The bound port is written to the port file; the server runs until stdin closes.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "unit/monitor/LoopbackMonitorServer.h"

using namespace vantrel;

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A 24-bit BMP of a progress bar filled to percent.
std::vector<uint8_t> ProgressBmp(int percent) {
  const int w = 180, h = 27, row = (w * 3 + 3) & ~3;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + row * h);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, w);
  Put32(b, h);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, row * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      const bool filled = x < 4 + (w - 8) * percent / 100 && y >= 6 && y < h - 6;
      uint8_t r = 0xF0, g = 0xF0, bl = 0xF0;
      if (border) r = g = bl = 0x60;
      else if (filled) r = 0x20, g = 0xA0, bl = 0x30;
      b.push_back(bl);
      b.push_back(g);
      b.push_back(r);
    }
    for (int p = w * 3; p < row; ++p) b.push_back(0);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::string portFile, approve;
  int changeMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--port-file") portFile = argv[i + 1];
    else if (a == "--approve") approve = argv[i + 1];
    else if (a == "--change-ms") changeMs = std::stoi(argv[i + 1]);
  }
  test::TLoopbackMonitorServer server;
  server.State->SetName("PICTURESERVER");
  if (!approve.empty()) server.State->Approve(approve);
  int percent = 24;
  auto publish = [&] {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", 0x1000 + percent);
    server.State->SetPicture(ProgressBmp(percent), crc);
  };
  publish();
  if (!portFile.empty()) std::ofstream(portFile) << server.Port() << "\n";
  std::cout << server.Port() << std::endl;

  std::atomic<bool> done{false};
  std::thread changer([&] {
    auto next = std::chrono::steady_clock::now();
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (changeMs <= 0 || std::chrono::steady_clock::now() < next) continue;
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(changeMs);
      percent = percent % 100 + 1;
      publish();
    }
  });
  std::string line;
  while (std::getline(std::cin, line)) {}
  done = true;
  changer.join();
  return 0;
}
