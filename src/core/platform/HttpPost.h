#pragma once
// HTTP client role: one POST of a JSON body to a URL (http or https), for the job events' webhook.
// The receiver is another program on the network: what it answers is read only up to
// MaxAnswerBytes, and a redirect is never followed (it counts as a failure).
#include <atomic>
#include <string>

namespace vantrel {

struct THttpPostResult {
  int Status = 0;     // the HTTP status; 0 when no answer came
  std::string Error;  // why no answer came (time-out, refused, bad URL, ...); empty with an answer
  bool Delivered() const { return Error.empty() && Status >= 200 && Status < 300; }
};

class IHttpPost {
 public:
  static constexpr size_t MaxAnswerBytes = 64 * 1024;
  virtual ~IHttpPost() = default;
  // Blocks for at most about timeoutMs; cancel set from another thread ends it early with an error.
  virtual THttpPostResult Post(const std::string& url, const std::string& json, int timeoutMs,
                               const std::atomic<bool>& cancel) = 0;
};

}  // namespace vantrel
