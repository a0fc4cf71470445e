#pragma once
// One HTTP/1.1 request to a server on this machine, on a connection of its own that the server closes
// after its answer: the whole response as received ("" when nobody listens on the port). headers: further
// header lines, each ending in CR LF.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace vantrel::test {

inline std::string HttpOnce(int port, const std::string& method, const std::string& path,
                            const std::string& headers = "") {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string resp;
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string req = method + " " + path +
                      " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: 0\r\n" + headers + "\r\n";
    (void)!write(s, req.data(), req.size());
    char buf[4096];
    ssize_t n;
    while ((n = read(s, buf, sizeof buf)) > 0) resp.append(buf, size_t(n));
  }
  close(s);
  return resp;
}

}  // namespace vantrel::test
