#pragma once
// The HTTP client role on the native server: libcurl (http and https, the system's certificate
// store). No redirect is followed and no other protocol is spoken; the answer is read up to
// IHttpPost::MaxAnswerBytes and then the transfer is ended.
#include "core/platform/HttpPost.h"

namespace vantrel {

class TCurlHttpPost : public IHttpPost {
 public:
  TCurlHttpPost();
  ~TCurlHttpPost() override;
  THttpPostResult Post(const std::string& url, const std::string& json, int timeoutMs,
                       const std::atomic<bool>& cancel) override;
};

}  // namespace vantrel
