#pragma once
// The pendant's pages on the HTTP port: "/" and "/pendant/" give the pendant page, "/pendant/qr"
// the page with the server's addresses as QR codes, "/pendant/<file>" the page's files,
// "/pendant/addresses" the addresses as JSON. Every answer carries an entity tag (If-None-Match
// gives 304), is gzipped when the browser accepts it and it pays, and must be revalidated before
// reuse (a new server version is picked up at once). Anything else: nothing (the service's 404).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/datasnap/DSRestDispatcher.h"

namespace vantrel {

class TPendantPages {
 public:
  // The IPv4 addresses of this computer, for the QR page; may be empty.
  explicit TPendantPages(std::function<std::vector<std::string>()> addresses = {}) : FAddresses(std::move(addresses)) {}

  std::optional<TDSHttpResponse> Serve(const TDSHttpRequest& request) const;

 private:
  std::function<std::vector<std::string>()> FAddresses;
};

}  // namespace vantrel
