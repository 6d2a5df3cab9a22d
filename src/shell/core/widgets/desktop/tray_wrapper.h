#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace rododez::shell {

// The tray icon: the application icon with the display name as tool tip. Clicking it does
// nothing. Where the desktop has no tray (or offscreen) there is no icon, and nothing fails.
class TrayWrapper : public QObject {
  Q_OBJECT

 public:
  struct IconConfig {
    QString iconPath;  // inside the application's asset folder beside the executable
  };

  TrayWrapper(IconConfig iconConfig, QString toolTip, QObject* parent = nullptr);
  ~TrayWrapper() override;

  [[nodiscard]] bool isShown() const;
  [[nodiscard]] QString toolTip() const { return toolTip_; }
  [[nodiscard]] QString resolvedIconPath() const;

 private:
  void setupTraybar();

  IconConfig iconConfig_;
  QString toolTip_;
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace rododez::shell
