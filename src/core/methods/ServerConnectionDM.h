#pragma once
// TClientModule1: the monitor's connection module. One TCP connection (parameters as the platform's
// DataSnap driver sends them) and, made on first use, one TdtmdlServerMethodsClient.
//
//   TClientModule1 m;
//   m.SetHost("192.168.1.20");
//   m.SetPort(330);
//   std::string name = m.dtmdlServerMethods()->GetServerName();   // opens the connection
//
// Host/Port only take effect at the next opening: to move a module to another server, re-point it:
// CloseConnection(), then SetHost/SetPort. Opening failures reach the caller (EIdSocketError ...)
// and the next use tries again. One thread at a time per module.
#include <memory>
#include <string>

#include "core/datasnap/DSClientConnection.h"
#include "core/methods/ServerProxyMethods.h"

namespace vantrel {

class TClientModule1 {
 public:
  TClientModule1();   // connection closed, InstanceOwner true, port 9120, empty host
  ~TClientModule1();  // releases the client (and any stream it owns), then the connection
  TClientModule1(const TClientModule1&) = delete;
  TClientModule1& operator=(const TClientModule1&) = delete;

  std::string Host() const;
  void SetHost(const std::string& host);
  int Port() const;  // stored as decimal text, converted on each read (0 when not a number)
  void SetPort(int port);
  bool InstanceOwner() const { return FInstanceOwner; }
  void SetInstanceOwner(bool b) { FInstanceOwner = b; }

  // The longest wait for an answer while opening and for each call (TDSClientConnection).
  void SetAnswerTimeouts(int openMs, int callMs) { FSQLConnection1.SetAnswerTimeouts(openMs, callMs); }
  // The client, made (and the connection opened) on first use.
  TdtmdlServerMethodsClient* dtmdlServerMethods();
  // Closes the connection and discards the client bound to it.
  void CloseConnection();
  bool Connected() const { return FSQLConnection1.Connected(); }
  TDSClientConnection& SQLConnection1() { return FSQLConnection1; }

  // Replaces a shared instance: closes its connection, releases it (errors ignored) and, in every
  // case, puts a new module in its place.
  static void Recreate(std::unique_ptr<TClientModule1>& shared);

 private:
  TDSClientConnection FSQLConnection1;
  bool FInstanceOwner = true;
  std::unique_ptr<TdtmdlServerMethodsClient> FdtmdlServerMethods;
};

}  // namespace vantrel
