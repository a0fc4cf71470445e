#include "core/monitor/MonitorDialogRules.h"

#include <algorithm>

#include "core/monitor/SettingsClass.h"

namespace vantrel {

int ClampRefreshSlider(int seconds) { return std::clamp(seconds, kRefreshSliderMin, kRefreshSliderMax); }

TRefreshSliderOpening OpenRefreshSlider(int storedSeconds) {
  TRefreshSliderOpening o;
  o.SliderValue = ClampRefreshSlider(storedSeconds);
  o.RunChange = o.SliderValue != kRefreshSliderInitial;
  return o;
}

std::string RefreshIntervalLabel(int seconds) {
  return "Job refresh interval: " + std::to_string(seconds) + " seconds";
}

void ChangeRefreshInterval(TSettings& settings, int seconds, const std::function<void(int)>& restartTimer) {
  settings.SetRefreshInterval(seconds);
  settings.SaveSettings();
  restartTimer(seconds);
}

void ChangeJobAlerts(TSettings& settings, bool notifications, bool sound) {
  settings.SetJobNotifications(notifications);
  settings.SetJobSound(sound);
  settings.SaveSettings();
}

std::string InstructionsText() {
  return std::string("1. Download the Vantrel QX server software from ") + kDownloadPage +
         " and install it.\n\n"
         "2. These settings describe the computer on which the Vantrel QX server process runs. "
         "This should be the computer that runs the Vantrel control software driving the CNC router.\n\n"
         "3. Once the settings are entered, click Register with Server to connect to the server.\n\n"
         "4. On that PC, accept the connection from this device to approve its access.\n\n"
         "You can register as often as you like, so registering also serves as a test of the "
         "communication with the server.\n\n"
         "Whenever the main interface has problems, recheck the registration: the IP address entered "
         "above must match the IP address of the PC to which the router is connected.";
}

}  // namespace vantrel
