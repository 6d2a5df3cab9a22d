/*
 * Runs a private dbus-daemon and opens two named connections to it, one that plays the desktop and
 * one for the program under test. The constructor reads the daemon's address, connects both and,
 * if wanted, puts a virtual object on the desktop connection. A Read call is counted there and
 * answered from the stored value, while announce() sends its signal from the same connection. The
 * value sits behind a mutex and the count is atomic, so a test can change or read them while a
 * call is handled on another thread. The destructor takes the bus down in the reverse order.
 */
#include "fakes/fake_settings_portal.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>

#include <atomic>

namespace rododez::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

}  // namespace

class FakeSettingsPortal::Portal final : public QDBusVirtualObject {
 public:
  void setValue(std::optional<QVariant> value) {
    const QMutexLocker lock(&mutex_);
    value_ = std::move(value);
  }

  QString introspect(const QString&) const override { return {}; }

  // Returning false tells Qt the message was not handled, and Qt then answers the caller with an
  // error itself.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kInterface || message.member() != QLatin1String("Read"))
      return false;
    // Counted before the arguments are checked, so a Read of an unknown key counts too.
    ++reads;
    std::optional<QVariant> value;
    {
      // Copied under the lock, so the reply is built and sent without holding it.
      const QMutexLocker lock(&mutex_);
      value = value_;
    }
    const QVariantList args = message.arguments();
    const bool known =
        args.size() == 2 && args[0].toString() == QLatin1String("org.gnome.desktop.interface") &&
        args[1].toString() == QLatin1String("text-scaling-factor") && value.has_value();
    if (!known) {
      connection.send(
          message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                   QStringLiteral("Requested setting not found")));
      return true;
    }
    // Read's reply is a variant inside a variant: 1.5 goes out as variant(variant(1.5)).
    const QVariant inner = QVariant::fromValue(QDBusVariant(*value));
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
    return true;
  }

  std::atomic<int> reads{0};

 private:
  QMutex mutex_;
  std::optional<QVariant> value_;
};

FakeSettingsPortal::FakeSettingsPortal(bool withPortal) {
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address=1")});
  // An early return leaves address_ and both names empty, which isRunning() and the destructor
  // check.
  if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
  address_ = QString::fromLatin1(daemon_.readLine().trimmed());
  // Qt keeps connections by name for the whole process; a fresh id keeps two fakes from sharing
  // one.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  desktopName_ = QStringLiteral("desktop-") + id;
  programName_ = QStringLiteral("program-") + id;
  QDBusConnection desktop = QDBusConnection::connectToBus(address_, desktopName_);
  QDBusConnection::connectToBus(address_, programName_);
  if (!withPortal || !desktop.isConnected()) return;
  portal_ = std::make_unique<Portal>();
  // The object goes up before the service name, so whoever sees the name finds the object
  // answering.
  desktop.registerVirtualObject(kPath, portal_.get());
  desktop.registerService(kService);
}

FakeSettingsPortal::~FakeSettingsPortal() {
  // The object is unregistered while portal_ still exists, and both connections are closed before
  // the daemon is stopped.
  if (!desktopName_.isEmpty()) {
    QDBusConnection desktop(desktopName_);
    desktop.unregisterObject(kPath);
    desktop.unregisterService(kService);
    QDBusConnection::disconnectFromBus(desktopName_);
    QDBusConnection::disconnectFromBus(programName_);
  }
  daemon_.terminate();
  daemon_.waitForFinished(5000);
}

bool FakeSettingsPortal::isRunning() const {
  return !address_.isEmpty() && QDBusConnection(desktopName_).isConnected();
}

QDBusConnection FakeSettingsPortal::programConnection() const {
  return QDBusConnection(programName_);
}

// Wraps the value in one variant, not Read's two, and leaves the stored value alone: call
// setTextScalingFactor() as well if Read should agree.
void FakeSettingsPortal::announce(const QString& group, const QString& key, const QVariant& value) {
  QDBusMessage signal =
      QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
  signal << group << key << QVariant::fromValue(QDBusVariant(value));
  QDBusConnection(desktopName_).send(signal);
}

void FakeSettingsPortal::setTextScalingFactor(std::optional<QVariant> value) {
  if (portal_) portal_->setValue(std::move(value));
}

int FakeSettingsPortal::reads() const { return portal_ ? portal_->reads.load() : 0; }

}  // namespace rododez::testing
