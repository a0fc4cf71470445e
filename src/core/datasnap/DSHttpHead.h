#pragma once
// How the HTTP service reads a request's head: the parser's bounds, and the checks once the head
// is in (the request line and the number of headers, bounded as mature servers bound them).
#include <cstdint>
#include <iterator>

#include "core/datasnap/DSEngine.h"

namespace vantrel {

// Sets the bounds on a Boost.Beast request parser before its first byte.
template <class Parser>
void DSBoundHttpParser(Parser& parser, const TDSLimits& limits) {
  parser.eager(true);
  parser.header_limit(uint32_t(limits.MaxHttpHeaderBytes));
  parser.body_limit(limits.MaxHttpBodyBytes);
}

// 0 when a parsed head is within the bounds, else the status that refuses it (414, 431).
template <class Request>
int DSHttpHeadRefusal(const Request& request, const TDSLimits& limits) {
  if (request.target().size() > limits.MaxHttpTargetBytes) return 414;
  if (size_t(std::distance(request.begin(), request.end())) > limits.MaxHttpHeaders) return 431;
  return 0;
}

}  // namespace vantrel
