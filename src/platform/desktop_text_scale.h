#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QScreen>

#include <optional>

namespace rododez::platform {

// The desktop's text size setting, as a factor of the normal text size (1.0: unchanged), followed
// while the program runs. Where the desktop's settings portal is on the session bus, its text
// scaling factor ("text-scaling-factor" of "org.gnome.desktop.interface": the text size of the
// desktop's accessibility settings) is read and every later change of it taken; otherwise the
// font resolution the primary screen reports, against the standard 96 dots per inch. Never
// waits: until the portal answers, the screen's figure holds. UI thread only.
class DesktopTextScale : public QObject {
  Q_OBJECT

 public:
  // Asks the portal on `bus`.
  explicit DesktopTextScale(const QDBusConnection& bus, QObject* parent = nullptr);
  // Asks the portal on the session bus, where one can be reached.
  explicit DesktopTextScale(QObject* parent = nullptr);

  [[nodiscard]] double factor() const;

  // The factor a portal value stands for: a positive finite number, also when the portal wraps
  // it in further variants; nothing for anything else.
  [[nodiscard]] static std::optional<double> factorFromPortalValue(const QVariant& value);

 Q_SIGNALS:
  // The factor changed.
  void changed();

 private Q_SLOTS:
  void onSettingChanged(const QDBusMessage& change);

 private:
  void readPortal(QDBusConnection bus);
  void followScreen(QScreen* screen);
  void setDesktopFactor(std::optional<double> factor);
  void announceIfChanged();

  std::optional<double> desktopFactor_;
  // Set once the portal reported a change: an answer to the first read that arrives later is stale.
  bool changeSeen_ = false;
  double announced_ = 1.0;
  QPointer<QScreen> screen_;
};

}  // namespace rododez::platform
