#pragma once

#include "account/core/page_context.h"
#include "account/features/settings/settings_route.h"

#include <QWidget>

class QVBoxLayout;

namespace rododez::kit {
class WlaHeader;
class WlaMenuItem;
class WlaPrimaryButton;
}  // namespace rododez::kit

namespace rododez::shell {
class AppVersionLabel;
}  // namespace rododez::shell

namespace rododez::account {

// The settings screen. Opened from the login screen it offers help and the factory reset; from
// the dashboard the PIN change, help and the logout; from the activation screen help only. It
// always shows the application version.
class SettingsPage : public QWidget {
  Q_OBJECT

 public:
  SettingsPage(PageContext context, SettingsRouteArgs args, QWidget* parent = nullptr);

  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  // The entries in screen order; absent ones are null.
  [[nodiscard]] kit::WlaMenuItem* changePinEntry() const { return changePin_; }
  [[nodiscard]] kit::WlaMenuItem* helpEntry() const { return help_; }
  [[nodiscard]] kit::WlaMenuItem* factoryResetEntry() const { return factoryReset_; }
  [[nodiscard]] shell::AppVersionLabel* versionLabel() const { return version_; }
  [[nodiscard]] kit::WlaPrimaryButton* logoutButton() const { return logout_; }

 private:
  void addHeader(QVBoxLayout* page);
  void addEntries(QVBoxLayout* page);
  void addLogout(QVBoxLayout* page);

  PageContext context_;
  SettingsRouteArgs args_;
  kit::WlaHeader* header_ = nullptr;
  kit::WlaMenuItem* changePin_ = nullptr;
  kit::WlaMenuItem* help_ = nullptr;
  kit::WlaMenuItem* factoryReset_ = nullptr;
  shell::AppVersionLabel* version_ = nullptr;
  kit::WlaPrimaryButton* logout_ = nullptr;
};

}  // namespace rododez::account
