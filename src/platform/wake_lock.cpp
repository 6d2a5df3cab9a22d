#include "platform/wake_lock.h"

#include "platform/session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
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
// While the desktop is being asked, a second request waits for that answer instead of asking again.
bool asking = false;

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Calls `handle` with the reply to `call` on the event loop, never waiting for it.
template <typename Reply, typename Handle>
void whenAnswered(QDBusConnection& bus, const QDBusMessage& call, Handle handle) {
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [handle](QDBusPendingCallWatcher* answered) {
                     answered->deleteLater();
                     handle(QDBusPendingReply<Reply>(*answered));
                   });
}

void inhibit(QDBusConnection bus) {
  QDBusMessage inhibit =
      QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
  inhibit << QCoreApplication::applicationName() << QStringLiteral("Showing the authenticator");
  whenAnswered<quint32>(bus, inhibit, [](const QDBusPendingReply<quint32>& reply) {
    asking = false;
    if (reply.isValid()) cookie = reply.value();
  });
}

}  // namespace

void keepDisplayAwake() {
  requested = true;
  if (cookie || asking || QCoreApplication::instance() == nullptr) return;
  QDBusConnection bus = sessionBusIfReachable();
  if (!bus.isConnected()) return;
  // Only where the desktop offers the screen saver's interface; elsewhere nothing happens. Both
  // questions are asked without waiting: a slow bus or desktop never holds up the UI thread.
  asking = true;
  QDBusMessage hasOwner = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  hasOwner << kService;
  whenAnswered<bool>(bus, hasOwner, [bus](const QDBusPendingReply<bool>& reply) {
    if (!reply.isValid() || !reply.value()) {
      asking = false;
      return;
    }
    inhibit(bus);
  });
}

bool displayKeptAwake() { return requested; }

bool screenSaverInhibited() { return cookie.has_value(); }

}  // namespace rododez::platform
