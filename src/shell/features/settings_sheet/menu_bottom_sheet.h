#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "kit/utils/wla_scaled.h"
#include "shell/features/settings_sheet/text_config_model.h"

class QVBoxLayout;

namespace rododez::framework {
class Navigator;
}  // namespace rododez::framework

namespace rododez::shell {

class BottomSheetRoute;
class LogoutButton;
class MenuAppVersion;
class MenuHeader;
class SettingsMenuItem;

// The menu of the identity-provider pages: help, and for a logged-in user removal of the device,
// a change of PIN and the logout bar, with the application's version. It does no work itself: the
// opening page hands in what removal, PIN change and logout do.
class MenuBottomSheet : public kit::WlaScaled<QWidget> {
 public:
  struct Options {
    bool isLoggedIn = false;           // show the entries and the bar that need a logged-in user
    std::function<void()> onLogout{};  // may be absent: the bar then only closes the sheet
    QString helpUrl{};                 // the help web page
    TextConfigModel textConfig{};
    std::function<void()> onRemoveDevice{};  // may be absent
    std::function<void()> onChangePin{};     // may be absent
  };

  explicit MenuBottomSheet(Options options, QWidget* parent = nullptr);

  // The change-PIN entry's text, the same in every language: the tables word none of the sheet's
  // other texts but in English, so the sheet reads in one language on every desktop.
  static QString changePinLabel() { return QStringLiteral("Change Pin"); }

  // Opens `helpUrl` in the browser when it is a well-formed https address with a host; any other
  // address is ignored without a word. True when the address was handed to the browser.
  static bool openHelp(const QString& helpUrl);

  [[nodiscard]] const Options& options() const { return options_; }
  [[nodiscard]] MenuHeader* header() const { return header_; }
  // The entries, top to bottom.
  [[nodiscard]] const QList<SettingsMenuItem*>& entries() const { return entries_; }
  [[nodiscard]] MenuAppVersion* appVersion() const { return appVersion_; }
  // Null when the user is not logged in.
  [[nodiscard]] LogoutButton* logoutButton() const { return logoutButton_; }

 private:
  // The sections of the sheet, top to bottom; the logout bar only for a logged-in user.
  void addHeader(QVBoxLayout& column, const QColor& primary, const QColor& background);
  void addEntries(QVBoxLayout& column, const QColor& primary);
  void addAppVersion(QVBoxLayout& column);
  void addLogoutButton(QVBoxLayout& column, const QColor& primary, const QColor& background);

  // Pops the sheet's route; nothing when the sheet is not shown as a route.
  void closeSheet();
  // Whether the sheet's route was closed (its exit may still be running).
  [[nodiscard]] bool isClosed() const;
  // Closes the sheet, then runs `action` when present.
  void closeThen(const std::function<void()>& action);

  Options options_;
  MenuHeader* header_ = nullptr;
  QList<SettingsMenuItem*> entries_;
  MenuAppVersion* appVersion_ = nullptr;
  LogoutButton* logoutButton_ = nullptr;
};

// Shows the settings sheet over the pages of `navigator` as a modal sheet from the bottom.
BottomSheetRoute* showMenuBottomSheet(framework::Navigator& navigator,
                                      MenuBottomSheet::Options options);

}  // namespace rododez::shell
