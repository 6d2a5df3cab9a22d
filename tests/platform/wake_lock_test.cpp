#include "platform/wake_lock.h"

#include "fakes/event_loop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace rododez::platform {
namespace {

// The desktop's screen saver as far as the program sees it: answers Inhibit with a cookie and
// records the call.
class FakeScreenSaver final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Inhibit")) return false;
    calls.append(message.arguments());
    connection.send(message.createReply(QVariant::fromValue(quint32{4711})));
    return true;
  }
  QList<QVariantList> calls;
};

TEST(WakeLock, TheScreenSaverIsInhibitedThroughTheSessionBus) {
  // A session bus of the test's own, with a stand-in for the desktop's screen saver on it.
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
  ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon is part of the build's dependencies";
  ASSERT_TRUE(daemon.waitForReadyRead(5000));
  const QByteArray address = daemon.readLine().trimmed();
  ASSERT_FALSE(address.isEmpty());
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);

  QDBusConnection desktop = QDBusConnection::connectToBus(QString::fromLatin1(address), "desktop");
  ASSERT_TRUE(desktop.isConnected());
  FakeScreenSaver saver;
  ASSERT_TRUE(
      desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver));
  ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

  // Asked without waiting: nothing is confirmed on return, and asking again before the desktop
  // answers asks nothing more.
  keepDisplayAwake();
  EXPECT_TRUE(displayKeptAwake());
  EXPECT_FALSE(screenSaverInhibited());
  keepDisplayAwake();
  ASSERT_TRUE(testing::runUntil([] { return screenSaverInhibited(); }));
  ASSERT_EQ(saver.calls.size(), 1);
  EXPECT_EQ(saver.calls.front().size(), 2);

  // Asked again, the inhibition in place is kept: no second call.
  keepDisplayAwake();
  testing::settle();
  EXPECT_EQ(saver.calls.size(), 1);

  desktop.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
  QDBusConnection::disconnectFromBus("desktop");
  daemon.terminate();
  daemon.waitForFinished(5000);
}

}  // namespace
}  // namespace rododez::platform
