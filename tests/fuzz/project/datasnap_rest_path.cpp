// REST request targets and the dispatcher: verb, target and body taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/datasnap/DSRestDispatcher.h"
#include "core/datasnap/DSRestPath.h"
#include "core/methods/ServerMethodsContract.h"

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TDSRestDispatcher rest([] {
    auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
    table->Bind("ToggleKeypad",
                [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromBoolean(p.Text(0).empty())); });
    table->Bind("GetJobProgress", [](TDSMethodInstance*, TDSParams& p) {
      const std::string crc = p.Text(1);
      p.SetResult(TDSValue::FromStream(TBytes(crc.begin(), crc.end())));
    });
    table->Add({"EchoInt",
                {{"V", TDSParamType::Int32, TDSParamDirection::In},
                 {"ReturnParameter", TDSParamType::Int32, TDSParamDirection::Return}}},
               [](TDSMethodInstance*, TDSParams& p) { p.SetResult(p.Value(0)); });
    auto engine = std::make_shared<TDSEngine>(table);
    engine->NowMs = [] { return int64_t(0); };
    return engine;
  }());
  std::string in(reinterpret_cast<const char*>(data), size);
  static const char* verbs[] = {"GET", "POST", "PUT", "DELETE"};
  std::string verb = verbs[size ? data[0] % 4 : 0];
  size_t nl = in.find('\n');
  std::string target = in.substr(size ? 1 : 0, nl == std::string::npos ? std::string::npos : nl - 1);
  std::string body = nl == std::string::npos ? "" : in.substr(nl + 1);
  DSParseRestTarget(verb, target);
  DSUrlDecode(in, true);
  rest.Handle(TDSHttpRequest{verb, "/datasnap/rest/TdtmdlServerMethods/" + target, body, "", ""});
  rest.Handle(TDSHttpRequest{verb, target, body, "Pragma: dssession=" + body, ""});
  return 0;
}
