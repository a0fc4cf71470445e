#pragma once
// One REST call's values, independent of sockets and sessions: the inputs decoded from the URL
// segments and the JSON body into the method's typed parameters, and the reply body encoded from
// its outputs.
#include <string>
#include <vector>

#include "core/datasnap/DSMethodTable.h"

namespace vantrel {

// Fills the inputs (in and var parameters, in order) from the URL segments and then, for POST and
// PUT, from the JSON body (one value, or {"_parameters":[...]} for several). Throws Exception with
// the client's error text.
void DSRestReadInputs(const std::vector<std::string>& segments, const std::string& verb, const std::string& body,
                      TDSParams& values);
// The reply body of a finished call: the raw bytes of a stream that is the only output (unless
// streamsAsJson; a NULL stream is written as JSON too), else {"result":[var, out and return values]}.
std::string DSRestWriteOutputs(const TDSParams& values, bool streamsAsJson);
// {"error":"<message>"}
std::string DSRestErrorBody(const std::string& message);

}  // namespace vantrel
