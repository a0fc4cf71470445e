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
inline constexpr const char* kDownloadPage = "https://www.quorvik.com/downloads";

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

// The text of the Instructions message.
std::string InstructionsText();

}  // namespace vantrel
