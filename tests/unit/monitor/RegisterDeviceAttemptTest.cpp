#include <gtest/gtest.h>

#include "core/monitor/MonitorClientModule.h"
#include "core/monitor/RegisterDeviceAttempt.h"
#include "core/monitor/SettingsClass.h"
#include "unit/TempDir.h"
#include "unit/monitor/FakeMonitorServer.h"
#include "unit/monitor/LoopbackMonitorServer.h"

using namespace vantrel;
using test::TFakeMonitorServer;

TEST(RegisterDevice, OutcomeTable) {
  const struct {
    const char* name;
    const char* ip;
    bool approves;
    bool nameFails;
    bool okay;
    const char* errorMsg;
    const char* message;
    const char* storedName;
    bool silent;  // the server accepts connections and never answers
  } cases[] = {
      {"approved", "10.0.0.5", true, false, true, "", "Success", "SHOPPC"},
      {"approved, name query fails", "10.0.0.5", true, true, true, "", "Success", ""},
      {"operator refuses", "10.0.0.5", false, false, false, "Not approved", "Registration unsuccessful: Not approved",
       ""},
      {"server unreachable", "10.0.0.77", true, false, false, "Socket Error # 10061\r\nConnection refused.",
       "Registration unsuccessful: Socket Error # 10061\r\nConnection refused.", ""},
      {"server gives no answer", "10.0.0.5", true, false, false, "No answer from 10.0.0.5 for 7 s",
       "Registration unsuccessful: No answer from 10.0.0.5 for 7 s", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    auto server = TFakeMonitorServer::Make("10.0.0.5", 330);
    server->SetOperatorApproves(c.approves);
    server->SetName("SHOPPC", c.nameFails);
    server->SetSilent(c.silent);
    TSharedClientModule shared(server->Factory());
    TSettings settings(MonitorIniPath(dir.Str()), [] { return std::string("DEV-1"); });
    settings.LoadSettings();
    settings.SetServerName("OLDNAME");  // from an earlier registration
    settings.SetIPAddress("old-host");

    TRegisterDeviceAttempt attempt;
    EXPECT_FALSE(attempt.Okay);
    EXPECT_EQ(attempt.ErrorMsg, "Unknown error");
    attempt.IP = c.ip;
    attempt.Port = 330;
    attempt.Execute(server->Factory(), settings.DeviceID());
    EXPECT_EQ(attempt.Okay, c.okay);
    EXPECT_EQ(attempt.ErrorMsg, c.errorMsg);
    EXPECT_EQ(server->LiveModules(), 1) << "the attempt's module is released";
    ASSERT_FALSE(server->Timeouts().empty());
    EXPECT_EQ(server->Timeouts().front(), (std::pair<int, int>{7000, 120000}))
        << "opening waits as long as a poll, the answer (the operator's) two minutes";

    TRegistrationOutcome outcome = CompleteRegistration(attempt, settings, c.ip, 330, shared.Get());
    EXPECT_EQ(outcome.Okay, c.okay);
    EXPECT_EQ(outcome.Message, c.message);
    EXPECT_EQ(settings.ServerName(), c.storedName);

    TSettings reread(settings.IniPath());
    reread.LoadSettings();
    EXPECT_EQ(reread.ServerName(), c.storedName);
    if (c.okay) {
      EXPECT_EQ(outcome.ServerName, c.storedName);
      EXPECT_EQ(reread.IPAddress(), c.ip);
      EXPECT_EQ(shared.Get()->Host(), c.ip) << "the shared module is re-pointed";
    } else {
      EXPECT_EQ(shared.Get()->Host(), "") << "a failure leaves the shared module alone";
    }
  }
}

TEST(RegisterDevice, RegisteringAgainAtAnotherAddressStoresTheNewServersName) {
  test::TTempDir dir;
  auto server = TFakeMonitorServer::Make("10.0.0.5", 330);
  TSharedClientModule shared(server->Factory());
  TSettings settings(MonitorIniPath(dir.Str()), [] { return std::string("DEV-1"); });
  settings.LoadSettings();
  const struct {
    const char* ip;
    const char* name;
  } steps[] = {{"10.0.0.5", "FIRSTPC"}, {"10.0.0.6", "SECONDPC"}};
  for (const auto& s : steps) {
    server->MoveTo(s.ip, 330);
    server->SetName(s.name);
    TRegisterDeviceAttempt attempt;
    attempt.IP = s.ip;
    attempt.Port = 330;
    attempt.Execute(server->Factory(), settings.DeviceID());
    TRegistrationOutcome outcome = CompleteRegistration(attempt, settings, s.ip, 330, shared.Get());
    EXPECT_EQ(outcome.ServerName, s.name);
    EXPECT_EQ(settings.ServerName(), s.name);
  }
}

// Over real sockets, with a server listening on this computer: an empty address names no server, so
// the registration fails like one at any unreachable address, and the operator sees why.
TEST(RegisterDevice, AnEmptyAddressFailsLikeAnUnreachableOne) {
  test::TLoopbackMonitorServer server;
  server.State->SetOperatorApproves(true);
  int closedPort = 0;
  {
    test::TLoopbackMonitorServer closed;
    closedPort = closed.Port();
    closed.State->Release();
  }
  const struct {
    const char* name;
    const char* ip;
    int port;
    bool okay;
  } cases[] = {
      {"the server's address", "127.0.0.1", server.Port(), true},
      {"no address, the server's port", "", server.Port(), false},
      {"no address, a closed port", "", closedPort, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    TSettings settings(MonitorIniPath(dir.Str()), [] { return std::string("DEV-1"); });
    settings.LoadSettings();
    TRegisterDeviceAttempt attempt;
    attempt.IP = c.ip;
    attempt.Port = c.port;
    attempt.Execute(MakeServerConnectionFactory(), settings.DeviceID());
    EXPECT_EQ(attempt.Okay, c.okay) << attempt.ErrorMsg;
    TRegistrationOutcome outcome = CompleteRegistration(attempt, settings, c.ip, c.port, nullptr);
    if (!c.okay) {
      EXPECT_EQ(outcome.Message.rfind("Registration unsuccessful: Socket Error # ", 0), 0u) << outcome.Message;
      EXPECT_EQ(settings.ServerName(), "");
    }
  }
}
