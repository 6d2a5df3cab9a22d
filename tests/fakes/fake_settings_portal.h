#pragma once
// The desktop's settings portal on a session bus of the test's own: a private dbus-daemon with a
// stand-in for "org.freedesktop.portal.Desktop" that answers the Settings interface's Read for the
// text scaling factor and announces changes of it, as a desktop does when the user changes the
// text size.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace rododez::testing {

class FakeSettingsPortal {
 public:
  // Starts the bus; `withPortal` false leaves the portal off it (a desktop without one).
  explicit FakeSettingsPortal(bool withPortal = true);
  ~FakeSettingsPortal();
  FakeSettingsPortal(const FakeSettingsPortal&) = delete;
  FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;

  [[nodiscard]] bool isRunning() const;
  // A connection of the program under test to this bus.
  [[nodiscard]] QDBusConnection programConnection() const;

  // What Read answers for the text scaling factor (a double in two variants, as the portal's
  // older read gives it); absent: an error, as for a key the desktop does not know.
  void setTextScalingFactor(std::optional<QVariant> value);
  // Announces a changed setting.
  void announce(const QString& group, const QString& key, const QVariant& value);
  [[nodiscard]] int reads() const;

 private:
  class Portal;
  QProcess daemon_;
  QString address_;
  QString desktopName_;
  QString programName_;
  std::unique_ptr<Portal> portal_;
};

}  // namespace rododez::testing
