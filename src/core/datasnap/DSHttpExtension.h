#pragma once
// The seam through which the HTTP service serves what is not DataSnap: requests outside
// /datasnap/ (the pendant's pages) and WebSocket upgrades, which take the connection over.
//
//   class TPages : public IDSHttpExtension { ... };
//   server.SetHttpExtension(std::make_shared<TPages>());
//
// Serve and WantsUpgrade run on the connection's strand and must not block for long. TakeOver
// gets the socket with the upgrade request (DSHttpUpgrade.h, Boost.Beast types); from then on the
// extension serves the connection on the socket's strand until it calls Finished; the service's
// Stop closes the socket as it closes every connection. CloseAll ends every connection taken over;
// it may be called from any thread.
#include <memory>
#include <optional>

#include "core/datasnap/DSRestDispatcher.h"

namespace vantrel {

struct TDSHttpUpgrade;

class IDSHttpExtension {
 public:
  virtual ~IDSHttpExtension() = default;
  // The response to a request outside /datasnap/, or nothing (the service answers 404).
  virtual std::optional<TDSHttpResponse> Serve(const TDSHttpRequest& request) = 0;
  // Whether a WebSocket upgrade request for this target is taken over.
  virtual bool WantsUpgrade(const TDSHttpRequest& request) = 0;
  virtual void TakeOver(std::unique_ptr<TDSHttpUpgrade> upgrade) = 0;
  virtual void CloseAll() = 0;
};

}  // namespace vantrel
