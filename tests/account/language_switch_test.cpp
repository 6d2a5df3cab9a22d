// A change of the platform's language while an account screen is shown: texts the screens join
// from several messages (or from a message and the user's id) follow, like the single ones.

#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/set_new_pin/ui/pin_validation_hint.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "fakes/widget_lookup.h"
#include "kit/headers/wla_header.h"
#include "kit/texts/wla_texts.h"
#include "l10n/generated/l10n.h"
#include "l10n/locale_services.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/root/my_widget.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace rododez::account {
namespace {

void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The root view in French, on a manual clock, with the platform's preferred language in the
// test's hands.
class LanguageSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::MyWidget::Options options;
    options.router = router_;
    options.appInitBloc = std::make_shared<shell::AppInitBloc>(shell::AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("vokas");
    options.pinLoginRegistered = [] { return true; };
    options.clock = &clock_;
    options.timeOutClock = &clock_;
    options.localeServices =
        std::make_shared<l10n::LocaleServices>([] { return QStringLiteral("de"); });
    options.preferredLocale = [this] { return preferred_; };
    root_ = std::make_unique<shell::MyWidget>(std::move(options));
    root_->navigator().setTransitionDuration(0);
    root_->resize(432, 750);
    root_->show();
    settle();
    ASSERT_EQ(l10n::S::current().activationScreen_labelUsername(),
              QStringLiteral("Numéro de contrat"));
  }

  void TearDown() override {
    root_.reset();
    settle();
    l10n::S::load(l10n::AppLocale(QStringLiteral("de")));  // what the other tests expect
  }

  void show(QWidget* page, const QString& name) {
    root_->navigator().push(page, name);
    settle();
  }

  void switchTo(const char* language) {
    preferred_ = l10n::AppLocale(QString::fromLatin1(language));
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(root_.get(), &change);
    settle();
  }

  void screenshot(const QString& name) {
    settle();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
  }

  // The pages' context: the dashboard's use cases are never called while only the language
  // changes.
  PageContext context() {
    if (!registry_.isRegistered<Logout>()) {
      registry_.registerSingleton<Logout>(nullptr);
      registry_.registerSingleton<AuthRepository>(nullptr);
    }
    PageContext context;
    context.registry = &registry_;
    context.clock = &clock_;
    return context;
  }

  platform::ManualClock clock_;
  framework::ServiceRegistry registry_;
  std::optional<l10n::AppLocale> preferred_ = l10n::AppLocale(QStringLiteral("fr"));
  std::shared_ptr<shell::AppRouter> router_ = std::make_shared<shell::AppRouter>();
  std::unique_ptr<shell::MyWidget> root_;
};

QString titleOf(const kit::WlaHeader* header) { return header->titleText()->text(); }

TEST_F(LanguageSwitchTest, TheDashboardsHeaderFollowsWithTheUsersId) {
  bridge::UserIdModel user;
  user.userId = QStringLiteral("u1");
  auto* dashboard = new DashboardPage(context(), user);
  show(dashboard, QStringLiteral("DashboardRoute"));
  EXPECT_EQ(titleOf(dashboard->header()), QStringLiteral("Numéro de contrat: u1"));

  switchTo("de");
  EXPECT_EQ(titleOf(dashboard->header()), QStringLiteral("Vertragsnummer: u1"));
  EXPECT_EQ(dashboard->header()->titleText()->accessibleName(),
            QStringLiteral("Vertragsnummer: u1"));
  screenshot(QStringLiteral("language_dashboard_de"));

  // The status page over it has the same header.
  SendTransactionStatusRouteArgs args;
  args.dashboardBloc = &dashboard->bloc();
  auto* status = new SendTransactionStatusPage(context(), std::move(args));
  show(status, QStringLiteral("SendTransactionStatusRoute"));
  switchTo("fr");
  EXPECT_EQ(titleOf(status->header()), QStringLiteral("Numéro de contrat: u1"));
  EXPECT_EQ(titleOf(dashboard->header()), QStringLiteral("Numéro de contrat: u1"));
  // English is not offered: an English desktop reads the configured default.
  switchTo("en");
  EXPECT_EQ(titleOf(status->header()), QStringLiteral("Vertragsnummer: u1"));
}

// The root view loads the language with the configured default behind it: a text French lacks
// reads in German, not as its key, before and after a change of language.
TEST_F(LanguageSwitchTest, ATextTheLanguageLacksIsTheConfiguredDefaultsNotItsKey) {
  const QString german =
      QStringLiteral("Benutzer ist gesperrt. Bitte wenden Sie sich an den Support.");
  EXPECT_EQ(l10n::S::current().loginError_errorUserLocked(), german);
  switchTo("it");
  EXPECT_EQ(l10n::S::current().loginError_errorUserLocked(), german);
  EXPECT_EQ(l10n::S::current().activationScreen_labelUsername(),
            QStringLiteral("Numero di contratto"));
}

TEST_F(LanguageSwitchTest, TheSetPinPagesHintFollowsAsAWhole) {
  auto* page = new SetNewPinPage(context(), {});
  show(page, QStringLiteral("SetNewPinRoute"));
  const QString french = PinValidationHint::plainText();
  EXPECT_EQ(page->hint()->shownText(), french);

  switchTo("de");
  const QString german = PinValidationHint::plainText();
  ASSERT_NE(german, french) << "the fixture needs texts that differ";
  EXPECT_EQ(page->hint()->shownText(), german);
  EXPECT_TRUE(german.startsWith(QStringLiteral("Hinweis:"))) << german.toStdString();
  screenshot(QStringLiteral("language_set_pin_de"));
}

}  // namespace
}  // namespace rododez::account
