// The identity-provider variant's welcome page, dashboard, settings sheet and the texts of its form
// popups in every language the variant offers, and on a desktop in a language it does not offer,
// loaded by the root view as the desktop's language changes: what the customer reads is words, no
// message key, and no button, entry or title is blank.

#include "fakes/screen_words.h"
#include "config/feature_config.h"
#include "fakes/widget_lookup.h"
#include "idp/features/home/models/form_text_config_model.h"
#include "idp/features/home/ui/edit_users_list_bottom_sheet.h"
#include "idp/features/home/ui/idp_pages.h"
#include "l10n/generated/l10n.h"
#include "l10n/intl/message_registry.h"
#include "l10n/locale_services.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/root/my_widget.h"
#include "shell/features/settings_sheet/logout_button.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"
#include "shell/features/settings_sheet/menu_header.h"
#include "shell/features/settings_sheet/settings_menu_item.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace rododez::idp {
namespace {

void settleScreen() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class IdpScreenWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::MyWidget::Options options;
    options.router = router_;
    options.appInitBloc = std::make_shared<shell::AppInitBloc>(shell::AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("zephon");
    options.pinLoginRegistered = [] { return false; };
    options.clock = &clock_;
    options.timeOutClock = &clock_;
    options.localeServices = std::make_shared<l10n::LocaleServices>(
        [] { return config::FeatureConfig::instance().localization.defaultLanguage; });
    options.preferredLocale = [this] { return preferred_; };
    root_ = std::make_unique<shell::MyWidget>(std::move(options));
    root_->navigator().setTransitionDuration(0);
    root_->resize(432, 750);
    root_->show();
    settleScreen();
  }

  void TearDown() override {
    root_.reset();
    settleScreen();
    l10n::S::load(l10n::AppLocale(QStringLiteral("en")));  // what the other tests expect
  }

  void desktopLanguage(const QString& language) {
    preferred_ = l10n::AppLocale(language);
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(root_.get(), &change);
    settleScreen();
  }

  void expectWords(const QString& screen) {
    settleScreen();
    const QStringList findings = rododez::testing::wordFindings(root_.get());
    EXPECT_TRUE(findings.isEmpty()) << screen.toStdString() << ":\n"
                                    << findings.join(u'\n').toStdString();
  }

  // The page's only texts: none may be blank.
  void expectNoBlankLabel(QWidget* page, const QString& screen) {
    for (const QLabel* label : page->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(page) || !label->pixmap().isNull()) continue;
      EXPECT_FALSE(label->text().trimmed().isEmpty())
          << screen.toStdString() << ": " << label->objectName().toStdString() << " is blank";
    }
  }

  void screenshot(const QString& name) {
    settleScreen();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
  }

  void walkScreens(const QString& language) {
    const auto screen = [&language](const char* name) {
      return QStringLiteral("%1 in \"%2\"").arg(QLatin1String(name), language);
    };
    auto* welcome = new IdpWelcomePage([] { return new QWidget; });
    root_->navigator().push(welcome, QStringLiteral("HomeRoute"));
    expectWords(screen("welcome"));
    expectNoBlankLabel(welcome, screen("welcome"));
    screenshot(QStringLiteral("words_idp_welcome_%1").arg(language));

    PageContext context;
    context.navigator = &root_->navigator();
    auto* dashboard = new IdpDashboardPage(nullptr, context);
    root_->navigator().push(dashboard, QStringLiteral("DashboardRoute"));
    expectWords(screen("dashboard"));
    // Its title is the logged-in user's name (none here); its text is the page's only word.
    const auto* content = dashboard->findChild<QLabel*>(QStringLiteral("DashboardContent"));
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->text().trimmed().isEmpty()) << screen("dashboard").toStdString();

    dashboard->openMenu();
    settleScreen();
    auto* sheet = rododez::testing::widgetOf<shell::MenuBottomSheet>(&root_->navigator());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->entries().size(), 3);
    expectWords(screen("settings sheet"));
    screenshot(QStringLiteral("words_idp_menu_%1").arg(language));
    // The sheet reads in one language: the German, French and Italian tables word none of its
    // texts, so every desktop reads the English ones, "Change Pin" among them.
    QStringList shown{sheet->header()->title()};
    for (const shell::SettingsMenuItem* entry : sheet->entries()) shown << entry->title();
    ASSERT_NE(sheet->logoutButton(), nullptr);
    shown << sheet->logoutButton()->label();
    EXPECT_EQ(shown.join(u" / ").toStdString(),
              "Settings / Help / Remove device / Change Pin / Logout")
        << screen("settings sheet").toStdString();
    // The header's icons are named as the sheet names what they open and do.
    const auto* menuIcon = dashboard->findChild<QWidget*>(QStringLiteral("MenuIcon"));
    const auto* logoutIcon = dashboard->findChild<QWidget*>(QStringLiteral("LogoutIcon"));
    ASSERT_NE(menuIcon, nullptr);
    ASSERT_NE(logoutIcon, nullptr);
    EXPECT_EQ(menuIcon->accessibleName().toStdString(), sheet->header()->title().toStdString())
        << screen("dashboard").toStdString();
    EXPECT_EQ(logoutIcon->accessibleName().toStdString(),
              sheet->logoutButton()->label().toStdString())
        << screen("dashboard").toStdString();
    // The buttons and titles the form flow's popups take from the tables.
    const FormTextConfigModel popups = FormTextConfigModel::fromMessages();
    for (const QString& text : {popups.okText, popups.cancelText, popups.networkPopup.title,
                                popups.networkPopup.retryText}) {
      EXPECT_FALSE(text.trimmed().isEmpty()) << screen("form popups").toStdString();
      EXPECT_FALSE(rododez::testing::tableKeys().contains(text)) << text.toStdString();
    }
    EXPECT_EQ(popups.cancelText, language == QStringLiteral("en")
                                     ? QStringLiteral("Cancel")
                                     : l10n::S::current().loginScreen_cancelLabel());

    // The list of accounts the login form opens, and the popup that confirms a removal, have no
    // message of their own in any table: they read in English on every desktop.
    PageContext sheetContext;
    sheetContext.navigator = &root_->navigator();
    const auto account = std::make_shared<const shell::UserDetails>(
        shell::UserDetails{QStringLiteral("anna"), QStringLiteral("t"), QStringLiteral("a@b.c")});
    ASSERT_NE(EditUsersListBottomSheet::show({account}, sheetContext), nullptr);
    settleScreen();
    auto* users = rododez::testing::widgetOf<EditUsersListBottomSheet>(&root_->navigator());
    ASSERT_NE(users, nullptr);
    expectWords(screen("list of accounts"));
    const auto* sheetTitle = users->findChild<QLabel*>(QStringLiteral("SheetTitle"));
    ASSERT_NE(sheetTitle, nullptr);
    EXPECT_EQ(sheetTitle->text(), QStringLiteral("Remove user"))
        << screen("list of accounts").toStdString();
    users->requestRemoval(0);
    expectWords(screen("removal popup"));
    screenshot(QStringLiteral("words_idp_remove_account_%1").arg(language));
    QWidget* dialog = root_->navigator().currentWidget();
    const auto* removeTitle = rododez::testing::widgetOf<shell::PopupTitle>(dialog);
    ASSERT_NE(removeTitle, nullptr);
    QStringList removal{removeTitle->text()};
    for (const shell::PopupButton* button : rododez::testing::widgetsOf<shell::PopupButton>(dialog))
      removal << button->label();
    EXPECT_EQ(removal.join(u" / ").toStdString(), "Remove Account? / Remove / Cancel")
        << screen("removal popup").toStdString();

    root_->navigator().popUntil([](const QString& name) { return name == "SplashRoute"; });
    settleScreen();
  }

  platform::ManualClock clock_;
  std::optional<l10n::AppLocale> preferred_;
  std::shared_ptr<shell::AppRouter> router_ = std::make_shared<shell::AppRouter>();
  std::unique_ptr<shell::MyWidget> root_;
};

TEST_F(IdpScreenWordsTest, TheWelcomeDashboardAndSettingsSheetReadAsWordsInEachLanguageOffered) {
  const config::Localization& localization = config::FeatureConfig::instance().localization;
  // The configured default last, then a desktop language the variant does not offer.
  QStringList desktops = localization.supportedLanguages;
  desktops.removeAll(localization.defaultLanguage);
  desktops << localization.defaultLanguage << QStringLiteral("es");
  for (const QString& desktop : desktops) {
    desktopLanguage(desktop);
    const QString shown =
        localization.supportedLanguages.contains(desktop) ? desktop : localization.defaultLanguage;
    ASSERT_EQ(l10n::intl::MessageRegistry::instance().currentLocale(), shown);
    walkScreens(shown);
  }
}

}  // namespace
}  // namespace rododez::idp
