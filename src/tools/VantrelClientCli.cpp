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
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/base/Exceptions.h"
#include "core/methods/ServerConnectionDM.h"
#include "core/methods/ServerMethodsContract.h"

using namespace vantrel;

namespace {

int Usage() {
  std::cerr << "usage: VantrelClientCli --host H [--port N] [--out FILE] [--stay] METHOD [ARGS...]\n";
  return 2;
}

template <class T>
T FromArgument(const std::string& s) {
  if constexpr (std::is_same_v<T, bool>) return s == "true" || s == "1";
  else return s;
}

void Print(bool b, const std::string&) { std::cout << (b ? "true" : "false") << "\n"; }
void Print(int i, const std::string&) { std::cout << i << "\n"; }
void Print(const std::string& s, const std::string&) { std::cout << s << "\n"; }
void Print(const TBytes* stream, const std::string& out) {
  std::cout << "bytes " << (stream ? stream->size() : 0) << "\n";
  if (!out.empty() && stream && !stream->empty())
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream->data()), std::streamsize(stream->size()));
}

// One call of a typed method with the command line's arguments in declared order (text as given,
// Boolean "true" or "1"); prints the var values handed back ("CRC 1A2B3C4D ") and the result.
template <class R, class... A>
void Run(TdtmdlServerMethodsClient& c, R (TdtmdlServerMethodsClient::*method)(A...), const TDSMethodInfo& info,
         const std::vector<std::string>& args, const std::string& out) {
  std::tuple<std::decay_t<A>...> values;
  size_t i = 0;
  std::apply(
      [&](auto&... v) { ((v = FromArgument<std::decay_t<decltype(v)>>(i < args.size() ? args[i] : ""), ++i), ...); },
      values);
  auto call = [&] { return std::apply([&](auto&... v) { return (c.*method)(v...); }, values); };
  auto printHandedBack = [&] {
    i = 0;
    std::apply(
        [&](auto&... v) {
          (([&] {
             if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
               if (info.Params[i].Direction == TDSParamDirection::InOut)
                 std::cout << info.Params[i].Name << " " << v << " ";
             ++i;
           }()),
           ...);
        },
        values);
  };
  if constexpr (std::is_void_v<R>) {
    call();
    printHandedBack();
  } else {
    R result = call();
    printHandedBack();
    Print(result, out);
  }
}

// Calls the method of that name; false when there is none.
bool CallByName(TdtmdlServerMethodsClient& c, const std::string& name, const std::vector<std::string>& args,
                const std::string& out) {
  const std::vector<TDSMethodInfo>& contract = ServerMethodsContract();
#define VANTREL_CLI_METHOD(Name, ...)                                                             \
  if (name == #Name) {                                                                            \
    Run(c, &TdtmdlServerMethodsClient::Name, contract[size_t(TServerMethodId::Name)], args, out); \
    return true;                                                                                  \
  }
  VANTREL_SERVER_METHODS(VANTREL_CLI_METHOD)
#undef VANTREL_CLI_METHOD
  return false;
}

bool Declared(const std::string& name) {
  for (const char* n : ServerMethodNames)
    if (name == n) return true;
  return false;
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
  if (!Declared(method)) {
    std::cerr << "unknown method " << method << "\n";
    return 2;
  }

  TClientModule1 module;
  module.SetHost(host);
  module.SetPort(port);
  try {
    CallByName(*module.dtmdlServerMethods(), method, std::vector<std::string>(rest.begin() + 1, rest.end()), out);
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
