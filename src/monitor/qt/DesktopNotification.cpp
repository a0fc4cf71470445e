#include "monitor/qt/DesktopNotification.h"

#ifdef VANTREL_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#endif

namespace vantrel {

void ShowDesktopNotification(const QString& title, const QString& text) {
#ifdef VANTREL_HAVE_QTDBUS
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  m << QStringLiteral("Vantrel Monitor") << 0u << QString() << title << text << QStringList() << QVariantMap()
    << int(-1);
  bus.send(m);  // no answer awaited
#else
  (void)title;
  (void)text;
#endif
}

}  // namespace vantrel
