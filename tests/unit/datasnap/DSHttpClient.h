#pragma once
// A plain HTTP/1.1 client for the engine's tests: one keep-alive connection from a chosen loopback
// address, replies read by their Content-Length.
#include <asio.hpp>
#include <string>
#include <utility>

namespace vantrel::test {

using asio::ip::tcp;

struct THttpClient {
  asio::io_context Io;
  tcp::socket Socket{Io};
  std::string Pending;
  std::string Head;  // of the last reply
  // From source (any of 127/8: Linux answers on all of it), so that one test can be many addresses.
  explicit THttpClient(uint16_t port, const char* source = "127.0.0.1") {
    Socket.open(tcp::v4());
    Socket.bind(tcp::endpoint(asio::ip::make_address(source), 0));
    Socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Returns status and body.
  std::pair<int, std::string> Get(const std::string& target, const std::string& headers = "") {
    return Send("GET", target, "", headers);
  }
  std::pair<int, std::string> Send(const std::string& verb, const std::string& target, const std::string& content,
                                   const std::string& headers = "") {
    asio::write(Socket,
                asio::buffer(verb + " " + target + " HTTP/1.1\r\nHost: x\r\nAccept: application/JSON\r\n" + headers +
                             "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + content));
    size_t end;
    while ((end = Pending.find("\r\n\r\n")) == std::string::npos) ReadMore();
    std::string head = Head = Pending.substr(0, end);
    Pending.erase(0, end + 4);
    size_t cl = head.find("Content-Length: ");
    size_t len = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 16));
    while (Pending.size() < len) ReadMore();
    std::string body = Pending.substr(0, len);
    Pending.erase(0, len);
    return {std::stoi(head.substr(9, 3)), body};
  }
  void ReadMore() {
    char buf[4096];
    size_t n = Socket.read_some(asio::buffer(buf));
    Pending.append(buf, n);
  }
};

}  // namespace vantrel::test
