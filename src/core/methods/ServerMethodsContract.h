#pragma once
// The remote-method contract of the served class TdtmdlServerMethods, made from the method list
// (ServerMethodList.h): its methods in declared order with parameter names, types and directions.
// A client sees exactly these in the reply to prepare, so they must not change. Used by the
// server's registration and by the client.
#include <string>
#include <vector>

#include "core/datasnap/DSMethodTable.h"

namespace vantrel {

extern const char* const kServerMethodsClassName;  // "TdtmdlServerMethods"

const std::vector<TDSMethodInfo>& ServerMethodsContract();

}  // namespace vantrel
