// The Diagnostics line of a client's connection or session: kind and address, and at its end the
// device its calls named and why it ended; a device ID from outside never breaks the line.
#include "core/servercore/ConnectionLine.h"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(ConnectionLine, SaysWhichClientFromWhereAndWhy) {
  const std::string Id = "5B2C0E4A-1D3F-4C6B-9A8E-7F1D2C3B4A5E";
  const struct {
    bool Connected;
    TDSClientKind Kind;
    std::string Address, Device;
    TDSEndReason Reason;
    std::string Line;
  } cases[] = {
      {true, TDSClientKind::Tcp, "192.168.1.20:51234", "", TDSEndReason::None, "Connected: TCP 192.168.1.20:51234"},
      {false, TDSClientKind::Tcp, "192.168.1.20:51234", Id, TDSEndReason::ClientClosed,
       "Disconnected: TCP 192.168.1.20:51234, device " + Id + ", client closed"},
      {false, TDSClientKind::Rest, "[::1]:8123", Id, TDSEndReason::SessionExpired,
       "Disconnected: REST [::1]:8123, device " + Id + ", session expired"},
      // No call named a device (a client that only connected).
      {false, TDSClientKind::Tunnel, "10.0.0.7:4000", "", TDSEndReason::TimedOut,
       "Disconnected: tunnel 10.0.0.7:4000, timed out"},
      // A device ID with a line break and quotes stays on its line, escaped.
      {false, TDSClientKind::Tcp, "10.0.0.7:4001", "a\r\nConnected: \"x\"", TDSEndReason::BadRequest,
       "Disconnected: TCP 10.0.0.7:4001, device \"a\\x0D\\x0AConnected: \\\"x\\\"\", bad request"},
  };
  for (const auto& c : cases) {
    TDSConnectionEvent e;
    e.Kind = c.Kind;
    e.PeerAddress = c.Address;
    e.ClientId = c.Device;
    e.Reason = c.Reason;
    EXPECT_EQ(ConnectionLine(c.Connected, e), c.Line);
  }
}
