// The TCP stream of one connection: bytes in any split through the session (tokenizer, requests,
// parameter rows), and the row decoder on its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSRowCodec.h"
#include "core/datasnap/DSTcpSession.h"
#include "core/methods/ServerMethodsContract.h"

using namespace vantrel;

static std::shared_ptr<const TDSEngine> MakeEngine() {
  auto table = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  table->Bind("GetServerName", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromText("PC")); });
  table->Bind("GetJobProgress", [](TDSMethodInstance*, TDSParams& p) {
    p.SetText(1, p.Text(0) + p.Text(1));
    p.SetResult(TDSValue::FromStream(TBytes(70000, 7)));
  });
  table->Bind("ExecuteCustomCommand", [](TDSMethodInstance*, TDSParams& p) { throw Exception(p.Text(1)); });
  auto engine = std::make_shared<TDSEngine>(table);
  engine->Limits.MaxMessageBytes = 64 * 1024;
  engine->Limits.MaxCommandsPerConnection = 16;
  return engine;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto engine = MakeEngine();
  if (size == 0) return 0;
  size_t split = size > 1 ? data[0] % size : 0;
  {
    TDSTcpSession session(engine, TDSConnectionEvent{});
    std::string out;
    if (session.Receive(data + 1, split > 0 ? split - 1 : 0, out)) session.Receive(data + split, size - split, out);
  }
  TDSRowReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    for (int i = 0; !reader.AtEnd(); ++i) {
      TDSRowField f = reader.Next();
      DSFieldValue(f, TDSParamType(i % 4));
    }
  } catch (const Exception&) {}
  return 0;
}
