#pragma once
// Texts and value rules of the monitor's windows that do not depend on the user-interface toolkit.
#include <functional>
#include <string>

namespace vantrel {

class TSettings;

inline constexpr const char* kMonitorCaption = "Vantrel Monitor";
inline constexpr const char* kConnectionPatienceText = "When configured, connection should take only a moment.";
inline constexpr const char* kSettingsCaption = "Settings";
inline constexpr const char* kSettingsHeading = "Vantrel Quantix Monitor Settings";
inline constexpr const char* kDeviceIDPrefix = "Device ID: ";
// Shown with the device's approval code (DeviceCode) in large type while a registration waits.
inline constexpr const char* kApprovalCodeCaption = "Approve on the server only if its box shows:";
inline constexpr const char* kDownloadPage = "https://www.quorvik.com/downloads";

// The main window's design, in device-independent pixels: a 204 x 31 client area with 2 pixels of
// padding, the gear 27 wide at its right, the patience text 167 x 30 in 10-pixel type, centred.
inline constexpr int kMonitorClientWidth = 204;
inline constexpr int kMonitorClientHeight = 31;
// The job's line under the picture, when the server tells the job's state.
inline constexpr int kJobStripHeight = 14;
inline constexpr int kMonitorPadding = 2;
inline constexpr int kGearWidth = 27;
inline constexpr int kPatienceWidth = 167;
inline constexpr int kPatienceHeight = 30;
inline constexpr int kMonitorFontPx = 10;
// Colours as 0xRRGGBB: the deep red ground, the patience text, the error panel.
inline constexpr unsigned kMonitorGroundRgb = 0xC10300;
inline constexpr unsigned kPatienceTextRgb = 0xEFE9B7;
inline constexpr unsigned kErrorPanelRgb = 0xEB1A1A;
// The error panel: shown at 0.7 opacity, held for 3 s, then faded out within 0.2 s.
inline constexpr double kErrorPanelOpacity = 0.7;
inline constexpr int kErrorPanelHoldMs = 3000;
inline constexpr int kErrorPanelFadeMs = 200;

// The refresh interval slider: range 2..300 seconds, value 2 before the dialog fills it.
inline constexpr int kRefreshSliderMin = 2;
inline constexpr int kRefreshSliderMax = 300;
inline constexpr int kRefreshSliderInitial = 2;
// Port spin box limits.
inline constexpr int kPortMin = 0;
inline constexpr int kPortMax = 100000000;

int ClampRefreshSlider(int seconds);

// What putting the stored interval on the slider does when the dialog opens: the slider's value,
// and whether the change handling runs (only when the value moved from its initial 2).
struct TRefreshSliderOpening {
  int SliderValue = kRefreshSliderInitial;
  bool RunChange = false;
};
TRefreshSliderOpening OpenRefreshSlider(int storedSeconds);

// "Job refresh interval: %d seconds"
std::string RefreshIntervalLabel(int seconds);

// The slider moved to seconds: the interval is written to the settings file at once, then the poll
// timer follows (restartTimer). A write error reaches the caller before the timer changes.
void ChangeRefreshInterval(TSettings& settings, int seconds, const std::function<void(int)>& restartTimer);

// The job alerts' switches: whether the job's end and a job standing still bring a desktop
// notification and a sound. Each click writes both switches to the settings file at once, as the
// slider does its interval; a write error reaches the caller, the values in memory keep their new state.
inline constexpr const char* kJobAlertsLabel = "Job alerts:";
inline constexpr const char* kJobNotificationsCaption = "Notification";
inline constexpr const char* kJobSoundCaption = "Sound";
void ChangeJobAlerts(TSettings& settings, bool notifications, bool sound);

// The text of the Instructions message.
std::string InstructionsText();

}  // namespace vantrel
