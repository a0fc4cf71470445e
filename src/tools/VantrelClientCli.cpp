// VantrelClientCli: calls one remote method of a Vantrel QX server over TCP, the way the desktop
// monitor and other desktop clients do, and prints the result. For demos, scripts and support.
//
//   VantrelClientCli --host H [--port N] METHOD [ARGS...]
//   e.g.  VantrelClientCli --host 127.0.0.1 RegisterDevice 5B2C0E4A-...
//         VantrelClientCli --host 127.0.0.1 GetJobProgress <ID> <CRC> --out picture.bmp
//   --stay: after the call, print "called" and keep the connection open until standard input ends
//   (a client holding a jog key, for tests and demonstrations)
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/base/Exceptions.h"
#include "core/methods/ServerConnectionDM.h"

using namespace vantrel;

namespace {

int Usage() {
  std::cerr << "usage: VantrelClientCli --host H [--port N] [--out FILE] [--stay] METHOD [ARGS...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host, out;
  int port = 330;
  bool stay = false;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--host" && i + 1 < argc) host = argv[++i];
    else if (a == "--port" && i + 1 < argc) port = std::stoi(argv[++i]);
    else if (a == "--out" && i + 1 < argc) out = argv[++i];
    else if (a == "--stay") stay = true;
    else rest.push_back(a);
  }
  if (host.empty() || rest.empty()) return Usage();
  std::string method = rest[0];
  auto arg = [&](size_t i) { return i < rest.size() ? rest[i] : std::string(); };

  TClientModule1 module;
  module.SetHost(host);
  module.SetPort(port);
  try {
    TdtmdlServerMethodsClient& c = *module.dtmdlServerMethods();
    if (method == "GetServerName") std::cout << c.GetServerName() << "\n";
    else if (method == "GetServerVersion") std::cout << c.GetServerVersion() << "\n";
    else if (method == "GetCustomCommands") std::cout << c.GetCustomCommands() << "\n";
    else if (method == "KeepAlive") c.KeepAlive();
    else if (method == "RequestThether") c.RequestThether();
    else if (method == "RegisterDevice") c.RegisterDevice(arg(1));
    else if (method == "ExtractDesktopMonitor") c.ExtractDesktopMonitor(arg(1) == "true" || arg(1) == "1");
    else if (method == "ToggleKeypad") std::cout << (c.ToggleKeypad(arg(1)) ? "true" : "false") << "\n";
    else if (method == "ExecuteCustomCommand") c.ExecuteCustomCommand(arg(1), arg(2));
    else if (method == "GetJobProgress") {
      std::string crc = arg(2);
      const TBytes* picture = c.GetJobProgress(arg(1), crc);
      std::cout << "CRC " << crc << " bytes " << (picture ? picture->size() : 0) << "\n";
      if (!out.empty() && picture && !picture->empty())
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(picture->data()), std::streamsize(picture->size()));
    } else {
      using TUuidCall = void (TdtmdlServerMethodsClient::*)(const std::string&);
      const std::pair<const char*, TUuidCall> calls[] = {
          {"MouseDownNegX", &TdtmdlServerMethodsClient::MouseDownNegX},
          {"MouseDownNegY", &TdtmdlServerMethodsClient::MouseDownNegY},
          {"MouseDownNegZ", &TdtmdlServerMethodsClient::MouseDownNegZ},
          {"MouseDownPosX", &TdtmdlServerMethodsClient::MouseDownPosX},
          {"MouseDownPosY", &TdtmdlServerMethodsClient::MouseDownPosY},
          {"MouseDownPosZ", &TdtmdlServerMethodsClient::MouseDownPosZ},
          {"MouseUp", &TdtmdlServerMethodsClient::MouseUp},
          {"OpenKeypad", &TdtmdlServerMethodsClient::OpenKeypad},
          {"CloseKeypad", &TdtmdlServerMethodsClient::CloseKeypad},
          {"PressEnter", &TdtmdlServerMethodsClient::PressEnter},
          {"Escape", &TdtmdlServerMethodsClient::Escape},
          {"PressSpaceBar", &TdtmdlServerMethodsClient::PressSpaceBar},
          {"ToggleJogNext", &TdtmdlServerMethodsClient::ToggleJogNext},
          {"ToggleFixed", &TdtmdlServerMethodsClient::ToggleFixed},
          {"ZeroXY", &TdtmdlServerMethodsClient::ZeroXY},
          {"ZeroZ", &TdtmdlServerMethodsClient::ZeroZ},
          {"JogHome", &TdtmdlServerMethodsClient::JogHome},
          {"HomeXY", &TdtmdlServerMethodsClient::HomeXY},
          {"ZeroZPlate", &TdtmdlServerMethodsClient::ZeroZPlate},
      };
      bool found = false;
      for (const auto& [name, call] : calls)
        if (method == name) {
          (c.*call)(arg(1));
          found = true;
        }
      if (!found) {
        std::cerr << "unknown method " << method << "\n";
        return 2;
      }
    }
    if (stay) {
      std::cout << "called" << std::endl;
      std::string line;
      while (std::getline(std::cin, line)) {}
    }
  } catch (const Exception& e) {
    std::cerr << e.ClassName() << " " << e.Message() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "Exception " << e.what() << "\n";
    return 1;
  }
  return 0;
}
