#include "server/LocalAddresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace vantrel {

std::vector<std::string> GetLocalIPAddresses() {
  std::vector<std::string> list;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return list;
  char host[64] = {};
  if (gethostname(host, sizeof host) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) == 0) {
      for (addrinfo* a = result; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        auto* sin = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        if (!inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) continue;
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
      }
      freeaddrinfo(result);
    }
  }
  WSACleanup();
  return list;
}

}  // namespace vantrel
