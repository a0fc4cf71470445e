#include "serversim/CurlHttpPost.h"

#include <curl/curl.h>

#include <memory>

namespace vantrel {
namespace {

struct TTransfer {
  size_t Read = 0;
  const std::atomic<bool>* Cancel = nullptr;
};

size_t Discard(char*, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  t->Read += size * count;
  return t->Read > IHttpPost::MaxAnswerBytes ? 0 : size * count;  // 0 ends the transfer
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TTransfer*>(user)->Cancel->load() ? 1 : 0;
}

}  // namespace

TCurlHttpPost::TCurlHttpPost() { curl_global_init(CURL_GLOBAL_DEFAULT); }
TCurlHttpPost::~TCurlHttpPost() { curl_global_cleanup(); }

THttpPostResult TCurlHttpPost::Post(const std::string& url, const std::string& json, int timeoutMs,
                                    const std::atomic<bool>& cancel) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {0, "No HTTP client"};
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
  TTransfer transfer{0, &cancel};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeoutMs));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, json.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(json.size()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VantrelProServer");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // An answer longer than the bound still says whether the event arrived.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && status > 0)) return {int(status), curl_easy_strerror(rc)};
  return {int(status), {}};
}

}  // namespace vantrel
