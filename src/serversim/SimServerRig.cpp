#include "serversim/SimServerRig.h"

#include <cstdio>
#include <cstdlib>

#include "core/base/IniFile.h"
#include "core/keys/ApprovedDevices.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/serverbase/SettingsSchema.h"

namespace vantrel {

TSimServerRig::TSimServerRig(IClock& clock, IPrompts& prompts, const std::string& root, const std::string& computerName)
    : Facts(root, "VantrelProServer.exe", computerName), Keyboard(clock) {
  Roles.Facts = &Facts;
  Roles.Clock = &clock;
  Roles.Windows = &Windows;
  Roles.Keys = &Keyboard;
  Roles.Pixels = &Pixels;
  Roles.Ui = &Ui;
  Roles.Prompts = &prompts;
  Roles.Running = &Running;
  Roles.Http = &Http;
  Roles.PathSeparator = '/';
  Roles.HttpPort = 0;
  Roles.AllowAnyPort = true;
}

TSimServerRig::~TSimServerRig() {
  if (!Core) return;
  if (!Shutdown()) {
    std::fputs("A remote-method call still runs after the exit's wait: forcing close\n", stderr);
    std::abort();
  }
}

bool TSimServerRig::Shutdown(int64_t boundMs) {
  if (Core) Core->BeginShutdown();
  if (Hosting) Hosting->Stop();
  Hosting.reset();
  return !Core || Core->WaitForCalls(boundMs);
}

std::string TSimServerRig::SettingsFileName() { return GetSettingsFileName(Facts); }

void TSimServerRig::Start(std::optional<int> tcpPort) {
  Core = std::make_unique<TServerCore>(Roles);
  Core->LoadApprovedDevices();
  Core->StartUp(Hosting, tcpPort);
}

void TSimServerRig::Approve(const std::string& id) {
  TIniFile(SettingsFileName()).WriteString(ServerIni::DevicesSection, id, id);
  Core->LoadApprovedDevices();
}

}  // namespace vantrel
