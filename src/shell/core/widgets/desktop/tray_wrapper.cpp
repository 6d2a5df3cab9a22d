/*
 * Puts an icon into the system tray at construction if a tray is available at that moment; icon_
 * stays null otherwise, which isShown() reports as not shown.
 */
#include "shell/core/widgets/desktop/tray_wrapper.h"

#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QSystemTrayIcon>

namespace rododez::shell {

TrayWrapper::TrayWrapper(IconConfig iconConfig, QString toolTip, QObject* parent)
    : QObject(parent), iconConfig_(std::move(iconConfig)), toolTip_(std::move(toolTip)) {
  setupTraybar();
}

TrayWrapper::~TrayWrapper() = default;

QString TrayWrapper::resolvedIconPath() const {
  return QDir(QCoreApplication::applicationDirPath()).filePath(iconConfig_.iconPath);
}

void TrayWrapper::setupTraybar() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  // The icon is a child of this object, so it leaves the tray with it.
  icon_ = new QSystemTrayIcon(QIcon(resolvedIconPath()), this);
  icon_->setToolTip(toolTip_);
  icon_->show();
}

bool TrayWrapper::isShown() const { return icon_ != nullptr && icon_->isVisible(); }

}  // namespace rododez::shell
