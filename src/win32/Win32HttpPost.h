#pragma once
// The HTTP client role on Windows: WinHTTP (http and https through the system's certificate store
// and proxy settings). No redirect is followed; the answer is read up to IHttpPost::MaxAnswerBytes.
// Each step (name lookup, connect, send, receive) is bounded by the time-out; the cancel flag is
// looked at between steps.
#include "core/platform/HttpPost.h"

namespace vantrel {

class TWin32HttpPost : public IHttpPost {
 public:
  THttpPostResult Post(const std::string& url, const std::string& json, int timeoutMs,
                       const std::atomic<bool>& cancel) override;
};

}  // namespace vantrel
