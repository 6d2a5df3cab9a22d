/*
 * Assembles the settings sheet as one column and connects its entries to the actions in Options.
 * The constructor adds the sections from top to bottom, and the login state decides which of them
 * exist. Taps reach the route through closeSheet and isClosed, which look it up among the parents
 * each time, so the sheet keeps no pointer to it. Device removal and PIN change close the sheet
 * before they run, help leaves it open, and logout leaves closing to its callback.
 */
#include "shell/features/settings_sheet/menu_bottom_sheet.h"

#include <QUrl>
#include <QVBoxLayout>

#include "config/color_config.h"
#include "framework/route/navigator.h"
#include "platform/browser.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"
#include "shell/features/settings_sheet/bottom_sheet_route.h"
#include "shell/features/settings_sheet/logout_button.h"
#include "shell/features/settings_sheet/menu_app_version.h"
#include "shell/features/settings_sheet/menu_header.h"
#include "shell/features/settings_sheet/menu_icons.h"
#include "shell/features/settings_sheet/settings_menu_item.h"

namespace rododez::shell {
namespace {

constexpr int kGap = 10;

}  // namespace

MenuBottomSheet::MenuBottomSheet(Options options, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), options_(std::move(options)) {
  const QColor primary = themeColor(&config::ColorConfig::primaryColor);
  const QColor background = themeColor(&config::ColorConfig::backgroundColor);

  // Without this the widget would not fill itself with the palette's Window colour set below, and
  // the route's barrier would show through between the entries.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  addHeader(*column, primary, background);
  addEntries(*column, primary);
  // Takes up the spare height, so the version and the logout bar sit at the bottom however few
  // entries there are.
  column->addStretch(1);
  addAppVersion(*column);
  if (options_.isLoggedIn) addLogoutButton(*column, primary, background);
}

void MenuBottomSheet::addHeader(QVBoxLayout& column, const QColor& primary,
                                const QColor& background) {
  header_ = new MenuHeader({.title = options_.textConfig.title,
                            .background = primary,
                            .foreground = background,
                            .onClose = [this] { closeSheet(); }},
                           this);
  column.addWidget(header_);
  column.addSpacing(kGap);
}

// Help is added whatever the login state, so entries_ holds one entry when logged out and three
// when logged in. It is never empty when front() is taken below.
void MenuBottomSheet::addEntries(QVBoxLayout& column, const QColor& primary) {
  // The sheet stays open while the browser shows the help page.
  entries_.append(new SettingsMenuItem({.title = options_.textConfig.help,
                                        .icon = menu_icons::help(),
                                        .color = primary,
                                        .onTap =
                                            [this] {
                                              if (!isClosed()) openHelp(options_.helpUrl);
                                            }},
                                       this));
  if (options_.isLoggedIn) {
    // The callbacks are read from options_ at the tap, not copied here. An absent one still closes
    // the sheet, as closeThen tests it only after closing.
    entries_.append(new SettingsMenuItem({.title = options_.textConfig.removeDevice,
                                          .icon = menu_icons::minus(),
                                          .color = primary,
                                          .onTap = [this] { closeThen(options_.onRemoveDevice); }},
                                         this));
    entries_.append(new SettingsMenuItem({.title = changePinLabel(),
                                          .icon = menu_icons::password(),
                                          .color = primary,
                                          .onTap = [this] { closeThen(options_.onChangePin); }},
                                         this));
  }
  for (SettingsMenuItem* entry : entries_) column.addWidget(entry);
  // The sheet opens on its first entry, its ring shown, rather than on nothing (or the close icon).
  framework::Navigator::setStartsOn(entries_.front());
}

void MenuBottomSheet::addAppVersion(QVBoxLayout& column) {
  appVersion_ = new MenuAppVersion(PackageInfo::fromPlatform(), this);
  column.addWidget(appVersion_);
  column.addSpacing(kGap);
}

void MenuBottomSheet::addLogoutButton(QVBoxLayout& column, const QColor& primary,
                                      const QColor& background) {
  // The opening page's logout closes the sheet itself; a tap during the sheet's exit must not
  // log out a second time.
  std::function<void()> onPressed = [this] {
    if (isClosed()) return;
    if (options_.onLogout) {
      options_.onLogout();
    } else {
      // With no logout callback nobody else would close the sheet, so the bar does it itself.
      closeSheet();
    }
  };
  logoutButton_ = new LogoutButton({.onPressed = std::move(onPressed),
                                    .label = options_.textConfig.logout,
                                    .buttonColor = primary,
                                    .labelColor = background},
                                   this);
  column.addWidget(logoutButton_);
}

// Strict parsing leaves a malformed address as an invalid QUrl instead of repairing it, so the
// check below judges what was really configured. The result is false when that check refuses the
// address, otherwise what the browser call reports.
bool MenuBottomSheet::openHelp(const QString& helpUrl) {
  // The address comes from configuration: only a well-formed https address is handed over.
  const QUrl url(helpUrl, QUrl::StrictMode);
  if (!AppLinksServices::canOpen(url)) return false;
  return platform::Browser::openUrl(url);
}

// May be called repeatedly: the route ignores a second close, and without a route around the sheet
// nothing happens.
void MenuBottomSheet::closeSheet() {
  if (BottomSheetRoute* route = BottomSheetRoute::of(this)) route->close();
}

// A sheet that lies in no route counts as open, so its entries still run their actions when it is
// used on its own.
bool MenuBottomSheet::isClosed() const {
  const BottomSheetRoute* route = BottomSheetRoute::of(this);
  return route != nullptr && route->isClosed();
}

// The order matters: the route is marked closed and taken off the navigator first, so the action
// starts with the sheet already leaving. For a second tap during the exit, isClosed is true and
// the action is not repeated. `action` refers to a member of options_, which is why it is copied
// before closing.
void MenuBottomSheet::closeThen(const std::function<void()>& action) {
  // Once closed, the sheet only shows its exit: a second tap runs nothing.
  if (isClosed()) return;
  // The sheet is deleted once its exit has run; the action must not live in it then.
  const std::function<void()> run = action;
  closeSheet();
  if (run) run();
}

BottomSheetRoute* showMenuBottomSheet(framework::Navigator& navigator,
                                      MenuBottomSheet::Options options) {
  // The sheet is created without a parent; the route's constructor makes itself the parent and so
  // deletes the sheet along with itself. The Options are moved into the sheet, so whatever the
  // callbacks capture must stay valid as long as the sheet can be tapped.
  return BottomSheetRoute::show(navigator, new MenuBottomSheet(std::move(options)));
}

}  // namespace rododez::shell
