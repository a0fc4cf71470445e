#pragma once
// A connection handed over by the HTTP service for a WebSocket upgrade. The connection stays in
// the engine's table (its limits, keep-alive and Stop still apply); the extension reads and writes
// the socket (whose executor is the connection's strand) until it calls Finished, which ends the
// connection. Owner keeps the connection alive as long as the extension holds the upgrade.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>  // before Boost.Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace vantrel {

struct TDSHttpUpgrade {
  TDSHttpUpgrade(boost::asio::ip::tcp::socket& socket, std::shared_ptr<void> owner)
      : Socket(socket), Owner(std::move(owner)) {}
  boost::asio::ip::tcp::socket& Socket;
  std::shared_ptr<void> Owner;
  boost::beast::http::request<boost::beast::http::string_body> Request;
  boost::beast::flat_buffer Buffer;  // bytes read after the request
  std::string PeerAddress;
  // Set while the extension holds something for the connection's client: the engine then never
  // closes it to make room for another.
  std::shared_ptr<std::atomic<bool>> Pinned = std::make_shared<std::atomic<bool>>(false);
  // Ends the connection (call on the socket's strand, once).
  std::function<void()> Finished;
};

}  // namespace vantrel
