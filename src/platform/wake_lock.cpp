#include "platform/wake_lock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <atomic>
#include <optional>

namespace rododez::platform {
namespace {

std::atomic<bool> requested{false};
// The cookie of the desktop's inhibition, kept for the rest of the run (the desktop lifts it
// when the program's bus connection closes).
std::optional<quint32> cookie;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

}  // namespace

void keepDisplayAwake() {
  requested = true;
  if (cookie || QCoreApplication::instance() == nullptr) return;
  // Only where a session bus exists and the desktop offers the screen saver's interface;
  // elsewhere nothing happens.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr ||
      !bus.interface()->isServiceRegistered(kService).value()) {
    return;
  }
  QDBusMessage inhibit = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                        QStringLiteral("Inhibit"));
  inhibit << QCoreApplication::applicationName() << QStringLiteral("Showing the authenticator");
  // Asynchronous, so a slow desktop never holds up the start.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [](QDBusPendingCallWatcher* call) {
                     const QDBusPendingReply<quint32> reply = *call;
                     if (reply.isValid()) cookie = reply.value();
                     call->deleteLater();
                   });
}

bool displayKeptAwake() { return requested; }

bool screenSaverInhibited() { return cookie.has_value(); }

}  // namespace rododez::platform
