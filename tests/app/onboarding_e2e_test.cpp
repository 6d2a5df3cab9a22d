// Onboarding end to end: the program started in-process, offscreen, on the sample archive and the
// stand-in engine, which talks HTTPS to the fake onboarding server. A newcomer taps the activation
// screen's onboarding link, walks the onboarding pages (user name, PIN, card), comes back to the
// set-new-PIN page with code and user name filled in, sets the PIN and reaches the dashboard.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "account/features/activation/ui/activation_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "app/application.h"
#include "app/onboarding_wiring.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/model/http_models.h"
#include "config/feature_config.h"
#include "fakes/event_loop.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/focus_ring.h"
#include "fakes/https_test_server.h"
#include "fakes/onboarding_program.h"
#include "fakes/program_start.h"
#include "fakes/route_focus_watch.h"
#include "fakes/standin_client.h"
#include "fakes/widget_lookup.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "l10n/generated/l10n.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "onboarding/trellu/ui/trellu_pages.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "platform/clock.h"
#include "platform/unhandled_error.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/route/app_router.h"

namespace rododez::app {
namespace {

using account::ActivationPage;
using account::ActivationSuccessRoute;
using account::SetNewPinPage;
using rododez::testing::await;
using rododez::testing::FakeOnboardingServer;
using rododez::testing::runUntil;
using rododez::testing::standinControl;
using rododez::testing::widgetOf;
using namespace std::chrono_literals;

using rododez::testing::settleProgram;

using rododez::testing::saveScreenshot;

class Onboarding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new QTemporaryDir;
    server_ = new FakeOnboardingServer;
    clock_ = new platform::ManualClock;
    root_ = rododez::testing::startProgram(*data_, clock_);
    ASSERT_NE(root_, nullptr);
    l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
    ActivationSuccessRoute::setTransitionDuration(0);
    platform::setUnhandledErrorHandler([](std::string_view text) { errors_.emplace_back(text); });
    ASSERT_TRUE(rododez::testing::openOnboardingProgram(
        *root_, *clock_, *server_, [](const auto& bloc, const auto& repository) {
          runs_.push_back({bloc, repository});
        }));
  }
  static void TearDownTestSuite() {
    delete root_;
    settleProgram();
    delete server_;
  }
  void SetUp() override {
    ASSERT_NE(root_, nullptr);
    errors_.clear();
    server_->setSwitches({});
    standinControl({{"command", "clearScripts"}});
    router().replaceAll({account::ActivationRoute()});
    settleProgram();
  }

  static framework::Navigator& navigator() { return root_->navigator(); }
  static shell::AppRouter& router() {
    return *framework::ServiceRegistry::instance().get<shell::AppRouter>();
  }
  static QWidget* top() { return navigator().currentWidget(); }
  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settleProgram();
  }
  // A key as the keyboard sends it: pressed on what holds the focus (the window when nothing does)
  // and released on what holds it then, since the press may have moved it.
  static void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const auto receiver = [] {
      QWidget* focused = QApplication::focusWidget();
      return focused != nullptr ? focused : static_cast<QWidget*>(root_);
    };
    QTest::keyPress(receiver(), key, modifiers);
    QTest::keyRelease(receiver(), key, modifiers);
    settleProgram();
  }
  static onboarding::TrelluPage* onboardingPage() {
    return dynamic_cast<onboarding::TrelluPage*>(top());
  }
  static QWidget* named(const char* name) {
    auto* page = onboardingPage();
    return page == nullptr || page->currentPage() == nullptr
               ? nullptr
               : page->currentPage()->findChild<QWidget*>(QString::fromLatin1(name));
  }
  template <typename P>
  static P* shown() {
    auto* page = onboardingPage();
    return page == nullptr ? nullptr : dynamic_cast<P*>(page->currentPage());
  }
  static bool loadingShown() {
    for (QWidget* route : navigator().routeWidgets()) {
      if (shell::LoadingIndicatorService::isLoadingDialog(route)) return true;
    }
    return false;
  }

  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeOnboardingServer* server_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
  static inline std::vector<std::string> errors_;
  // Each run's state machine and repository, which only the run holds.
  struct Run {
    std::weak_ptr<onboarding::TrelluBloc> bloc;
    std::weak_ptr<onboarding::TrelluRepoImpl> repository;
  };
  static inline std::vector<Run> runs_;
};

// What the customer types on an onboarding page shown afresh goes to its input from the first key:
// the user name, the PIN and the card number are typed without a click. Each change of the stack
// on the way (the onboarding route pushed, the PIN page in its place, the dashboard) leaves the
// focus on what is on top, never on a header's icon.
TEST_F(Onboarding, FromTheActivationLinkThroughTheCardBackToSetPinAndTheDashboard) {
  root_->activateWindow();
  ASSERT_TRUE(runUntil([] { return root_->isActiveWindow(); }));
  testing::RouteFocusWatch routes(navigator(), [](const QWidget* widget) {
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
      if (dynamic_cast<const kit::WlaHeader*>(at) != nullptr) return true;
    }
    return false;
  });
  const auto typeAtFocus = [](const QString& text) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing holds the focus";
    ASSERT_EQ(focused, named("input")) << "the focus is on " << focused->metaObject()->className()
                                       << " " << focused->objectName().toStdString();
    QTest::keyClicks(focused, text);
  };
  auto* activation = dynamic_cast<ActivationPage*>(top());
  ASSERT_NE(activation, nullptr);
  tap(activation->getActivationCodeLink());
  // The loading indicator shown while the configuration was fetched goes away.
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return onboardingPage() != nullptr && !loadingShown();
  }));
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "TrelluRoute"}));
  ASSERT_NE(shown<onboarding::FormPage>(), nullptr);
  saveScreenshot(*root_, "onboarding_e2e_username");

  auto* input = dynamic_cast<QLineEdit*>(named("input"));
  ASSERT_NE(input, nullptr);
  ASSERT_NO_FATAL_FAILURE(typeAtFocus(QStringLiteral("new bie")));
  EXPECT_EQ(input->text(), QStringLiteral("NEWBIE"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The PIN page has the secure field.
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return dynamic_cast<kit::WlaSecureTextField*>(named("input")) != nullptr;
  }));
  ASSERT_NO_FATAL_FAILURE(typeAtFocus(QStringLiteral("4711")));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return shown<onboarding::DevicePage>() != nullptr;
  }));
  const auto entries =
      onboardingPage()->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry"));
  ASSERT_EQ(entries.size(), 3);
  tap(entries[1]);
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return shown<onboarding::CardPage>() != nullptr;
  }));
  auto* card = shown<onboarding::CardPage>();
  ASSERT_NO_FATAL_FAILURE(typeAtFocus(QStringLiteral("123456789")));
  EXPECT_EQ(card->input()->text(), QStringLiteral("12345678-9"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  // The code comes back: set-new-PIN lies directly on the activation screen, filled in.
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return dynamic_cast<SetNewPinPage*>(top()) != nullptr;
  }));
  EXPECT_EQ(navigator().routeNames(), (QStringList{"ActivationRoute", "SetNewPinRoute"}));
  auto* setPin = dynamic_cast<SetNewPinPage*>(top());
  EXPECT_EQ(setPin->bloc().state().activationCode, QStringLiteral("ACT-7788"));
  EXPECT_EQ(setPin->bloc().state().username, QStringLiteral("NEWBIE"));
  EXPECT_EQ(server_->lastSession().value("cardNumberMaster").toString(),
            QStringLiteral("12345678-9"));
  saveScreenshot(*root_, "onboarding_e2e_set_new_pin");

  QTest::keyClicks(setPin->newPinField()->field(), QStringLiteral("Sommer2026!"));
  QTest::keyClicks(setPin->confirmPinField()->field(), QStringLiteral("Sommer2026!"));
  settleProgram();
  tap(setPin->activateButton());
  ASSERT_TRUE(runUntil([] { return dynamic_cast<ActivationSuccessRoute*>(top()) != nullptr; }));
  ASSERT_TRUE(runUntil([] { return !loadingShown(); }));
  tap(dynamic_cast<ActivationSuccessRoute*>(top())->page()->button());
  EXPECT_EQ(navigator().routeNames(), QStringList{"DashboardRoute"});
  bool enrolled = false;
  for (const auto& user : standinControl({{"command", "engineState"}}).value("users").toArray()) {
    if (user.toObject().value("userId").toString() == QLatin1String("NEWBIE")) enrolled = true;
  }
  EXPECT_TRUE(enrolled);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_TRUE(routes.findings().isEmpty()) << routes.findings().join(u'\n').toStdString();
  EXPECT_TRUE(routes.routesOnTop().contains(QStringLiteral("TrelluRoute")));
}

// On the onboarding route a Tab drops the focus, yet the keyboard is never shut out: the next Tab
// or Shift+Tab brings the focus back into the page's order, one step on from the field, and from
// the user-name field the keyboard alone reaches every control of the page (the back arrow, the
// field, "Next", the help link) and then "Next", sees it focused and presses it.
TEST_F(Onboarding, AfterTabDropsTheFocusTheKeyboardAloneReachesNextAndPressesIt) {
  struct Direction {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* stepFromInput;  // the control one step on from the user-name field
  };
  const Direction directions[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier, "mainButton"},
                                  {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "backArrow"}};
  for (const Direction& direction : directions) {
    SCOPED_TRACE(direction.name);
    router().replaceAll({account::ActivationRoute()});
    settleProgram();
    root_->activateWindow();
    ASSERT_TRUE(runUntil([] { return root_->isActiveWindow(); }));
    auto* activation = dynamic_cast<ActivationPage*>(top());
    ASSERT_NE(activation, nullptr);
    tap(activation->getActivationCodeLink());
    ASSERT_TRUE(runUntil([] {
      settleProgram();
      return shown<onboarding::FormPage>() != nullptr && !loadingShown();
    }));
    QWidget* input = named("input");
    QWidget* next = named("mainButton");
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), input);
    QTest::keyClicks(input, QStringLiteral("newbie"));

    const auto inPage = [](const QWidget* widget) {
      return widget != nullptr && onboardingPage() != nullptr &&
             onboardingPage()->isAncestorOf(widget);
    };
    pressKey(direction.key, direction.modifiers);
    EXPECT_FALSE(inPage(QApplication::focusWidget())) << "the Tab kept the focus";
    pressKey(direction.key, direction.modifiers);
    QWidget* back = QApplication::focusWidget();
    ASSERT_TRUE(inPage(back)) << "the focus did not come back into the page";
    EXPECT_EQ(back, named(direction.stepFromInput)) << back->objectName().toStdString();
    // On round the page until every control has come, then on to "Next".
    const QList<QWidget*> controls{named("backArrow"), input, next, named("footer")};
    QList<QWidget*> seen{back};
    for (int i = 0; i < 20 && (QApplication::focusWidget() != next || seen.size() < 4); ++i) {
      pressKey(direction.key, direction.modifiers);
      QWidget* focused = QApplication::focusWidget();
      if (controls.contains(focused) && !seen.contains(focused)) seen.append(focused);
    }
    EXPECT_EQ(seen.size(), controls.size()) << "the keyboard does not reach every control";
    ASSERT_EQ(QApplication::focusWidget(), next) << "the keyboard never reaches Next";
    EXPECT_TRUE(rododez::testing::showsFocus(next));
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(runUntil([] {
      settleProgram();
      return dynamic_cast<kit::WlaSecureTextField*>(named("input")) != nullptr;
    })) << "Next was not pressed";  // the server answered the user name with the PIN page
  }
}

TEST_F(Onboarding, AnUnreachableConfigurationShowsTheNoInternetPopupAndKeepsTheScreen) {
  FakeOnboardingServer::Switches switches;
  switches.malformedConfig = true;
  server_->setSwitches(switches);
  auto* activation = dynamic_cast<ActivationPage*>(top());
  ASSERT_NE(activation, nullptr);
  tap(activation->getActivationCodeLink());
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return widgetOf<shell::PopupDescription>(top()) != nullptr;
  }));
  EXPECT_FALSE(loadingShown());
  EXPECT_EQ(widgetOf<shell::PopupDescription>(top())->text(),
            l10n::S::current().no_internet_message());
  saveScreenshot(*root_, "onboarding_e2e_no_internet");
  tap(widgetOf<shell::PopupButton>(top()));
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});

  // The link can be used again: a new run starts from its beginning.
  server_->setSwitches({});
  tap(dynamic_cast<ActivationPage*>(top())->getActivationCodeLink());
  ASSERT_TRUE(runUntil([] { return onboardingPage() != nullptr; }));
  // Back from the onboarding page returns to the activation screen.
  tap(named("backArrow"));
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
}

TEST_F(Onboarding, FailedStartsKeepOnlyTheLatestRun) {
  FakeOnboardingServer::Switches switches;
  switches.malformedConfig = true;
  server_->setSwitches(switches);
  runs_.clear();
  for (int attempt = 0; attempt < 3; ++attempt) {
    tap(dynamic_cast<ActivationPage*>(top())->getActivationCodeLink());
    ASSERT_TRUE(runUntil([] {
      settleProgram();
      return widgetOf<shell::PopupButton>(top()) != nullptr;
    }));
    tap(widgetOf<shell::PopupButton>(top()));
    ASSERT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  }
  ASSERT_EQ(runs_.size(), 3U);
  EXPECT_TRUE(runs_[0].bloc.expired());
  EXPECT_TRUE(runs_[1].bloc.expired());
  EXPECT_FALSE(runs_[2].bloc.expired());
}

TEST_F(Onboarding, TheActivationScreenGoesWhileTheConfigurationIsFetched) {
  FakeOnboardingServer::Switches switches;
  switches.slowMilliseconds = 500;
  server_->setSwitches(switches);
  runs_.clear();
  tap(dynamic_cast<ActivationPage*>(top())->getActivationCodeLink());
  ASSERT_EQ(runs_.size(), 1U);
  ASSERT_FALSE(runs_[0].repository.expired());  // the start page is on its way
  router().replaceAll({account::ActivationRoute()});
  // The run went with its screen; the answer that still came finds nothing of it.
  ASSERT_TRUE(runUntil([] {
    settleProgram();
    return runs_[0].bloc.expired() && runs_[0].repository.expired();
  }));
  settleProgram();
  EXPECT_EQ(navigator().routeNames(), QStringList{"ActivationRoute"});
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Which runs have the onboarding flow, and that it comes before the account use cases.
struct RegistrationCase {
  const char* name;
  const char* backend;
  std::optional<config::TrlConfig> trlConfig;
  bool registered;
};

TEST_F(Onboarding, RegisteredForTheManagementServerWithAnAddressOnly) {
  config::TrlConfig withAddress;
  withAddress.trlUrl = QStringLiteral("https://onboarding.example/{tenant}/start");
  const config::TrlConfig withoutAddress;
  const RegistrationCase cases[] = {
      {"management server with an address", "vokas", withAddress, true},
      {"\"trlConfig\" without \"trlUrl\"", "vokas", withoutAddress, false},
      {"no \"trlConfig\"", "vokas", std::nullopt, false},
      {"identity provider", "zephon", withAddress, false},
      {"another back end", "other", withAddress, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    config::FeatureConfig config = config::FeatureConfig::instance();
    config.trlConfig = c.trlConfig;
    framework::ServiceRegistry registry;
    registry.registerSingleton<bridge::SdkHandlerRepo>(
        framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>());
    registry.registerSingleton<shell::AppRouter>(std::make_shared<shell::AppRouter>());
    bool accountRan = false;
    bool onboardingBefore = false;
    registerUseCasesWithOnboarding(registry, QString::fromLatin1(c.backend), config,
                                   [&](framework::ServiceRegistry& r, const QString&) {
                                     accountRan = true;
                                     onboardingBefore =
                                         r.isRegistered<onboarding::TrelluRepository>();
                                   });
    EXPECT_TRUE(accountRan);
    EXPECT_EQ(registry.isRegistered<onboarding::TrelluRepository>(), c.registered);
    EXPECT_EQ(registry.isRegistered<onboarding::GetPages>(), c.registered);
    EXPECT_EQ(registry.isRegistered<onboarding::TrelluBloc>(), c.registered);
    EXPECT_EQ(onboardingBefore, c.registered);
    if (c.registered) {
      auto repository = std::dynamic_pointer_cast<onboarding::TrelluRepoImpl>(
          registry.get<onboarding::TrelluRepository>());
      ASSERT_NE(repository, nullptr);
      EXPECT_EQ(repository->startUrl(), QStringLiteral("https://onboarding.example/%1/start")
                                            .arg(config.servers.front().tenants.front()));
    }
  }
}

TEST_F(Onboarding, TheConfiguredOnboardingIsRegistered) {
  auto& registry = framework::ServiceRegistry::instance();
  const auto& config = config::FeatureConfig::instance();
  ASSERT_TRUE(config.trlConfig && config.trlConfig->trlUrl);
  const QString start = trelluStartUrl(config);
  EXPECT_FALSE(start.contains(QStringLiteral("{tenant}")));
  EXPECT_TRUE(start.contains(QStringLiteral("/") + config.servers.front().tenants.front() +
                             QStringLiteral("/")))
      << start.toStdString();
  auto repository = std::dynamic_pointer_cast<onboarding::TrelluRepoImpl>(
      registry.get<onboarding::TrelluRepository>());
  ASSERT_NE(repository, nullptr);
  EXPECT_EQ(repository->startUrl(), start);
  EXPECT_EQ(registry.get<onboarding::TrelluRepository>(),
            registry.get<onboarding::TrelluRepository>());
  EXPECT_TRUE(registry.isRegistered<onboarding::GetPages>());
  EXPECT_TRUE(registry.isRegistered<onboarding::SubmitNonce>());
  EXPECT_TRUE(registry.isRegistered<onboarding::CheckTransactionStatus>());
  EXPECT_TRUE(registry.isRegistered<onboarding::Card>());
  EXPECT_TRUE(registry.isRegistered<onboarding::Letter>());
  EXPECT_TRUE(registry.isRegistered<onboarding::VerifyWaiting>());
  // A fresh state machine for every request, with the texts of the current language.
  auto first = registry.get<onboarding::TrelluBloc>();
  auto second = registry.get<onboarding::TrelluBloc>();
  EXPECT_NE(first, second);
  EXPECT_EQ(first->strings().noInternetMessage, l10n::S::current().no_internet_message());

  // Without "trlConfig" nothing is registered.
  config::FeatureConfig without = config;
  without.trlConfig.reset();
  framework::ServiceRegistry empty;
  registerTrellu(empty, without);
  EXPECT_FALSE(empty.isRegistered<onboarding::TrelluBloc>());
  EXPECT_FALSE(empty.isRegistered<onboarding::TrelluRepository>());
}

}  // namespace
}  // namespace rododez::app
