#pragma once

#include "account/core/page_context.h"
#include "account/features/settings/settings_route.h"

#include <QWidget>

class QVBoxLayout;

namespace rododez::shell {
class AppVersionLabel;
class WlaHeader;
class WlaMenuItem;
class WlaPrimaryButton;
}  // namespace rododez::shell

namespace rododez::account {

// The settings screen. Opened from the login screen it offers help and the factory reset; from
// the dashboard the PIN change, help and the logout; from the activation screen help only. It
// always shows the application version.
class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  SettingsPage(PageContext context, SettingsRouteArgs args, QWidget* parent = nullptr);

  [[nodiscard]] shell::WlaHeader* header() const { return header_; }
  // The entries in screen order; absent ones are null.
  [[nodiscard]] shell::WlaMenuItem* changePinEntry() const { return changePin_; }
  [[nodiscard]] shell::WlaMenuItem* helpEntry() const { return help_; }
  [[nodiscard]] shell::WlaMenuItem* factoryResetEntry() const { return factoryReset_; }
  [[nodiscard]] shell::AppVersionLabel* versionLabel() const { return version_; }
  [[nodiscard]] shell::WlaPrimaryButton* logoutButton() const { return logout_; }

 private:
  void addHeader(QVBoxLayout* page);
  void addEntries(QVBoxLayout* page);
  void addLogout(QVBoxLayout* page);

  PageContext context_;
  SettingsRouteArgs args_;
  shell::WlaHeader* header_ = nullptr;
  shell::WlaMenuItem* changePin_ = nullptr;
  shell::WlaMenuItem* help_ = nullptr;
  shell::WlaMenuItem* factoryReset_ = nullptr;
  shell::AppVersionLabel* version_ = nullptr;
  shell::WlaPrimaryButton* logout_ = nullptr;
};

}  // namespace rododez::account
