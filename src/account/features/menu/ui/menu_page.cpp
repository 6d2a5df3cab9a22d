/*
 * Builds the help menu once, in the constructor: a header, a column of link rows and the version
 * label below them. Nothing is updated afterwards. The login flag is not stored but captured by
 * the header's close handling, and a tapped row passes its link type to AppLinksServices with the
 * locale services of the stored context.
 */
#include "account/features/menu/ui/menu_page.h"

#include "account/features/internal/screen_layout.h"
#include "config/color_config.h"
#include "kit/headers/wla_header.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"
#include "shell/core/widgets/app_version_label.h"

#include <QVBoxLayout>

namespace rododez::account {
namespace {

using internal::svgAsset;

QColor menuBackground() { return shell::themeColor(&config::ColorConfig::backgroundColor); }

}  // namespace

MenuPage::MenuPage(PageContext context, bool isUserLoggedIn, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  QVBoxLayout* page = internal::pageColumn(this, menuBackground());
  addHeader(page, isUserLoggedIn);
  auto* body = new internal::ScaledColumn(QMarginsF(10, 10, 10, 10));
  addEntries(body->column());
  addVersion(body->column());
  page->addWidget(body, 1);
}

// Close leaves the help menu and the settings screen under it.
void MenuPage::addHeader(QVBoxLayout* page, bool isUserLoggedIn) {
  header_ = internal::backAndCloseHeader(
      context_.router, l10n::S::current().settingsScreen_settingsTitle(), menuBackground(),
      [isUserLoggedIn](const QString& name) {
        // Tells by name the route at which closing stops. A logged-in user returns to the
        // dashboard; otherwise the flow began at either the activation or the login screen, so
        // both names match.
        if (isUserLoggedIn) return name == QLatin1String("DashboardRoute");
        return name == QLatin1String("ActivationRoute") || name == QLatin1String("LoginRoute");
      });
  page->addWidget(header_);
}

// One entry for each configured web page, in the language current when it is tapped.
void MenuPage::addEntries(QVBoxLayout* column) {
  const l10n::S& s = l10n::S::current();
  const QString disclosure = svgAsset(QStringLiteral("assets/settings_screen/disclosure.svg"));
  struct Entry {
    QString title;
    const char* icon;
    shell::AppLinkType link;
  };
  // The order here is the order on screen and in entries_.
  const Entry entries[] = {
      {s.supportScreen_contactSupport(), "assets/settings_screen/contact.svg",
       shell::AppLinkType::support},
      {s.settingsScreen_termsOfUse(), "assets/settings_screen/term.svg", shell::AppLinkType::terms},
      {s.settingsScreen_licences(), "assets/settings_screen/licences.svg",
       shell::AppLinkType::condition},
      {s.settingsScreen_legalEntity(), "assets/settings_screen/legal.svg",
       shell::AppLinkType::privacy},
  };
  for (const Entry& entry : entries) {
    // Copied out because the handler runs long after this local array is gone; capturing `entry`
    // by reference would leave it dangling.
    const shell::AppLinkType link = entry.link;
    auto* row = new kit::WlaMenuItem({.leadingIcon = svgAsset(QString::fromLatin1(entry.icon)),
                                      .title = entry.title,
                                      .trailingIcon = disclosure,
                                      .onTap =
                                          [this, link] {
                                            shell::AppLinksServices::handleLinks(
                                                {.type = link}, context_.localeServices.get());
                                          },
                                      .showDivider = true});
    entries_.append(row);
    column->addWidget(row);
  }
}

// The application version at the foot of the list.
void MenuPage::addVersion(QVBoxLayout* column) {
  // The stretch takes the spare height and so pushes the label to the bottom edge; it has to be
  // added before the label.
  column->addStretch(1);
  version_ = new shell::AppVersionLabel;
  column->addWidget(version_, 0, Qt::AlignHCenter);
}

}  // namespace rododez::account
