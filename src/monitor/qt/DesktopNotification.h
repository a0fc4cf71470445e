#pragma once
// A notification through the desktop's notification service (org.freedesktop.Notifications over
// the session bus) when the program is built with Qt D-Bus and the service answers; nothing
// otherwise. Never waits for the service.
#include <QString>

namespace vantrel {

void ShowDesktopNotification(const QString& title, const QString& text);

}  // namespace vantrel
