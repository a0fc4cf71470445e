#pragma once
// A remote-method client of the Windows server under test (TCP, port 330 unless told otherwise).
#include <memory>
#include <string>

#include "core/methods/ServerConnectionDM.h"

namespace vantrel::wine {

inline std::unique_ptr<TClientModule1> ServerClient(const std::string& host = "127.0.0.1", int port = 330) {
  auto m = std::make_unique<TClientModule1>();
  m->SetHost(host);
  m->SetPort(port);
  return m;
}

}  // namespace vantrel::wine
