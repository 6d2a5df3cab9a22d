/*
 * Works out one text size factor from two sources: a value from the settings portal wins over the
 * primary screen's font resolution, and 1.0 stands in when neither is usable. The constructor
 * follows the screen first, then subscribes to the portal and sends it one asynchronous read.
 * Portal answers, portal changes and screen changes all end in `announceIfChanged`, which emits
 * `changed` only when the resulting factor differs from the last one announced.
 */
#include "platform/desktop_text_scale.h"

#include "platform/session_bus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

#include <cmath>

namespace rododez::platform {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("text-scaling-factor");

// The resolution at which text is drawn at its normal size.
constexpr double kStandardDpi = 96.0;

}  // namespace

DesktopTextScale::DesktopTextScale(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    followScreen(QGuiApplication::primaryScreen());
    connect(application, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
      followScreen(screen);
      announceIfChanged();
    });
  }
  // Sets the baseline without a signal, as nobody can be connected during construction.
  announced_ = factor();
  readPortal(bus);
}

DesktopTextScale::DesktopTextScale(QObject* parent)
    : DesktopTextScale(sessionBusIfReachable(), parent) {}

double DesktopTextScale::factor() const {
  if (desktopFactor_) return *desktopFactor_;
  // For example, 120 dots per inch gives 120 / 96 = 1.25.
  if (screen_ && screen_->logicalDotsPerInch() > 0)
    return screen_->logicalDotsPerInch() / kStandardDpi;
  return 1.0;
}

std::optional<double> DesktopTextScale::factorFromPortalValue(const QVariant& value) {
  QVariant inner = value;
  // The portal's older read wraps the value in a second variant.
  while (inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
    inner = inner.value<QDBusVariant>().variant();
  }
  // The type must match exactly: an integer or a text is refused, not converted.
  if (inner.metaType() != QMetaType::fromType<double>()) return std::nullopt;
  const double factor = inner.toDouble();
  if (!std::isfinite(factor) || factor <= 0) return std::nullopt;
  return factor;
}

void DesktopTextScale::readPortal(QDBusConnection bus) {
  if (!bus.isConnected()) return;
  // Subscribed before the read is sent, so a change made in between is not missed.
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
              this, SLOT(onSettingChanged(QDBusMessage)));
  QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     kSettingsInterface, QStringLiteral("Read"));
  read << kGroup << kKey;
  // Asynchronous: a desktop without the portal answers with an error, a slow one late.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // After an error the factor stays with the screen.
    if (reply.isError() || changeSeen_) return;
    setDesktopFactor(factorFromPortalValue(QVariant::fromValue(reply.value())));
  });
}

void DesktopTextScale::onSettingChanged(const QDBusMessage& change) {
  // Group, key and value.
  const QVariantList args = change.arguments();
  if (args.size() != 3 || args[0].toString() != kGroup || args[1].toString() != kKey) return;
  changeSeen_ = true;
  // An unusable value clears the portal's factor, so `factor` falls back to the screen.
  setDesktopFactor(factorFromPortalValue(args[2]));
}

void DesktopTextScale::followScreen(QScreen* screen) {
  // Without this, a former primary screen would go on triggering checks. The QPointer is null if
  // that screen is already gone.
  if (screen_) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen_) {
    connect(screen_, &QScreen::logicalDotsPerInchChanged, this, [this] { announceIfChanged(); });
  }
}

void DesktopTextScale::setDesktopFactor(std::optional<double> factor) {
  desktopFactor_ = factor;
  announceIfChanged();
}

void DesktopTextScale::announceIfChanged() {
  const double current = factor();
  // A new source with the same result stays silent: a portal answer of 1.25 on a 120 dpi screen
  // emits nothing.
  if (current == announced_) return;
  announced_ = current;
  Q_EMIT changed();
}

}  // namespace rododez::platform
