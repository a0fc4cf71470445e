#pragma once
// The remote-method contract of the served class TdtmdlServerMethods: its 29 methods in declared
// order with parameter names, types and directions. A client sees exactly these in the reply to
// prepare, so they must not change. Used by the server's registration and by the client.
#include <string>
#include <vector>

#include "core/datasnap/DSMethodTable.h"

namespace vantrel {

extern const char* const kServerMethodsClassName;  // "TdtmdlServerMethods"

const std::vector<TDSMethodInfo>& ServerMethodsContract();
// The contract's entry of a method (exact name); throws Exception when there is none.
const TDSMethodInfo& ServerMethodsContractMethod(const std::string& name);

}  // namespace vantrel
