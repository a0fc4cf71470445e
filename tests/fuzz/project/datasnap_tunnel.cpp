// The tunnel (the TCP stream over HTTP): a series of PUT and GET requests separated by NUL bytes;
// a request's first byte picks the verb and how much a GET takes, the rest is a PUT's body. The
// session ID of the first answer is used from then on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/datasnap/DSRestPath.h"
#include "core/datasnap/DSTunnel.h"
#include "core/methods/ServerMethodsContract.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto engine = [] {
    auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
    table->Bind("GetServerName", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromText("PC")); });
    auto e = std::make_shared<TDSEngine>(table);
    e->Limits.MaxMessageBytes = 256 * 1024;
    e->NowMs = [] { return int64_t(0); };
    return e;
  }();
  TDSTunnel tunnel(engine);
  std::string in(reinterpret_cast<const char*>(data), size), dss = "0";
  size_t start = 0;
  while (start < in.size()) {
    size_t end = in.find('\0', start);
    if (end == std::string::npos) end = in.size();
    const uint8_t op = uint8_t(in[start]);
    std::string body = in.substr(start + 1, end > start ? end - start - 1 : 0);
    std::string verb = op & 1 ? "GET" : (op & 2 ? "POST" : "PUT");
    std::string target = "/datasnap/tunnel?dss=" + dss + "&c=" + std::to_string(op >> 2);
    TDSHttpRequest r{verb, target, verb == "GET" ? "" : body, "", "127.0.0.1:1"};
    TDSHttpResponse res = tunnel.Handle(r, DSParseRestTarget(verb, target));
    if (dss == "0" && res.Body.rfind("{\"response\":[\"", 0) == 0)
      dss = res.Body.substr(14, res.Body.find('"', 14) - 14);
    start = end + 1;
  }
  return 0;
}
