#include "platform/unhandled_error.h"
#include "shell/route/app_router.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace rododez::shell {
namespace {

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navigator.resize(432, 750);
    navigator.setTransitionDuration(0);
    router.attach(&navigator);
    ASSERT_TRUE(router.replaceAll({AppRouter::initialRoute()}));
    previous = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { errors.emplace_back(text); });
  }
  void TearDown() override { platform::setUnhandledErrorHandler(previous); }

  QStringList names() const { return router.stackNames(); }

  Navigator navigator;
  AppRouter router;
  std::vector<std::string> errors;
  platform::UnhandledErrorHandler previous;
};

TEST_F(RouterTest, TheRouteTableHasEveryRouteWithItsTransitionAndArguments) {
  struct Row {
    const char* name;
    Transition transition;
    bool required;
  };
  const Row rows[] = {
      {"SplashRoute", Transition::Standard, false},
      {"HomeRoute", Transition::Standard, false},
      {"WelcomeRoute", Transition::Standard, false},
      {"ActivationRoute", Transition::Standard, false},
      {"SetNewPinRoute", Transition::Standard, false},
      {"DashboardRoute", Transition::None, true},
      {"LoginRoute", Transition::None, true},
      {"ChangePinRoute", Transition::SlideFromRight, false},
      {"SettingsRoute", Transition::SlideFromBottom, false},
      {"MenuRoute", Transition::SlideFromBottom, false},
      {"FactoryResetRoute", Transition::SlideFromBottom, true},
      {"SendTransactionStatusRoute", Transition::SlideFromBottom, true},
      {"EditUserRoute", Transition::Standard, true},
      {"TrelluRoute", Transition::Standard, true},
  };
  ASSERT_EQ(router.routes().size(), static_cast<qsizetype>(std::size(rows)));
  for (qsizetype i = 0; i < router.routes().size(); ++i) {
    const auto& route = router.routes()[i];
    const Row& row = rows[i];
    EXPECT_EQ(route.name, QString::fromLatin1(row.name));
    EXPECT_EQ(route.transition, row.transition) << row.name;
    EXPECT_EQ(route.argsRequired, row.required) << row.name;
  }
}

TEST_F(RouterTest, StartsWithTheSplashPageAlone) {
  EXPECT_EQ(names(), QStringList{"SplashRoute"});
  EXPECT_EQ(navigator.currentWidget()->objectName(), QStringLiteral("SplashRoute"));
}

TEST_F(RouterTest, StackOperations) {
  router.push(WelcomeRoute());
  router.push(ActivationRoute());
  router.push(ChangePinRoute());
  EXPECT_EQ(names(),
            (QStringList{"SplashRoute", "WelcomeRoute", "ActivationRoute", "ChangePinRoute"}));

  router.popUntilRouteWithName(QStringLiteral("WelcomeRoute"));
  EXPECT_EQ(names(), (QStringList{"SplashRoute", "WelcomeRoute"}));

  router.replace(ActivationRoute());
  EXPECT_EQ(names(), (QStringList{"SplashRoute", "ActivationRoute"}));

  // Pushing with a test that is always false leaves the new page alone on the stack.
  router.pushAndPopUntil(LoginRoute(LoginRouteArgs{}), [](const QString&) { return false; });
  EXPECT_EQ(names(), QStringList{"LoginRoute"});
  EXPECT_FALSE(router.maybePop());  // the last page stays
  EXPECT_EQ(names(), QStringList{"LoginRoute"});

  router.replaceAll({LoginRoute(LoginRouteArgs{}), SettingsRoute()});
  EXPECT_EQ(names(), (QStringList{"LoginRoute", "SettingsRoute"}));
  EXPECT_TRUE(router.maybePop());
  EXPECT_EQ(router.currentName(), QStringLiteral("LoginRoute"));
}

TEST_F(RouterTest, ARequiredArgumentRecordMustBeGiven) {
  PageRouteInfo withoutArgs{QStringLiteral("LoginRoute"), {}};
  EXPECT_FALSE(router.push(withoutArgs));
  EXPECT_FALSE(router.push(PageRouteInfo{QStringLiteral("NoSuchRoute"), {}}));
  EXPECT_EQ(names(), QStringList{"SplashRoute"});
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(RouterTest, AnArgumentRecordOfTheWrongTypeIsRefused) {
  const struct {
    PageRouteInfo route;
    bool taken;
  } cases[] = {
      {PageRouteInfo{QStringLiteral("LoginRoute"), DashboardRouteArgs{}}, false},
      {PageRouteInfo{QStringLiteral("DashboardRoute"), LoginRouteArgs{}}, false},
      {PageRouteInfo{QStringLiteral("ActivationRoute"), SetNewPinRouteArgs{}}, false},
      {PageRouteInfo{QStringLiteral("SettingsRoute"), QString("settings")}, false},
      {LoginRoute(LoginRouteArgs{}), true},
      {ActivationRoute(), true},
      {PageRouteInfo{QStringLiteral("TrelluRoute"), QString("its own record")}, true},
  };
  for (const auto& c : cases) {
    errors.clear();
    EXPECT_EQ(router.push(c.route), c.taken) << c.route.routeName.toStdString();
    EXPECT_EQ(errors.size(), c.taken ? 0u : 1u) << c.route.routeName.toStdString();
    if (!c.taken && !errors.empty()) {
      EXPECT_EQ(errors.front().rfind("Wrong parameters for " + c.route.routeName.toStdString(), 0),
                0u);
    }
  }
}

TEST_F(RouterTest, OptionalRecordsFallBackToTheirDefaults) {
  const ActivationRouteArgs activation = argsOr<ActivationRouteArgs>(ActivationRoute());
  EXPECT_FALSE(activation.isAddUserFlow);
  EXPECT_FALSE(activation.showUpdateNecessaryWarning);
  EXPECT_TRUE(activation.usersList.isEmpty());
  const SettingsRouteArgs settings = argsOr<SettingsRouteArgs>(SettingsRoute());
  EXPECT_FALSE(settings.isLoginFlow);
  EXPECT_FALSE(settings.isUserLoggedIn);
  const auto given =
      argsOr<ActivationRouteArgs>(ActivationRoute(ActivationRouteArgs{true, true, {}}));
  EXPECT_TRUE(given.isAddUserFlow);
}

TEST_F(RouterTest, PagesBuiltLaterPlugInTheirBuilders) {
  QString seenUser;
  router.setPageBuilder(QStringLiteral("LoginRoute"), [&](const PageRouteInfo& route) {
    seenUser = argsOr<LoginRouteArgs>(route).usersList.front()->userId;
    return placeholderPage(QStringLiteral("real login page"));
  });
  auto user = std::make_shared<const UserDetails>(UserDetails{"alice", "tenant", ""});
  ASSERT_TRUE(router.replaceAll({LoginRoute(LoginRouteArgs{{user}})}));
  EXPECT_EQ(seenUser, QStringLiteral("alice"));
  EXPECT_EQ(names(), QStringList{"LoginRoute"});
}

TEST_F(RouterTest, OverlaysLeaveThePageBelowVisible) {
  auto* dialog = new QWidget;
  navigator.push(dialog, QString(), Transition::None, /*overlay=*/true);
  testing::settle();
  ASSERT_EQ(navigator.depth(), 2);
  // The overlay has no route name, so route-name tests do not see it.
  EXPECT_FALSE(navigator.contains(
      [](const QString& name) { return name.isEmpty() ? false : name != "SplashRoute"; }));
  router.push(WelcomeRoute());
  EXPECT_EQ(names(), (QStringList{"SplashRoute", "", "WelcomeRoute"}));
}

// A dialog pushed while the navigator is out of sight (behind the offline view) lies over the
// pages below it once the navigator is shown again.
TEST_F(RouterTest, AnOverlayPushedWhileTheNavigatorIsHiddenIsOnTopWhenItIsShownAgain) {
  QWidget window;
  window.resize(432, 750);
  auto* hidden = new Navigator(&window);
  hidden->resize(window.size());
  window.show();
  auto* page = new QWidget;
  hidden->push(page, QStringLiteral("DashboardRoute"), Transition::None);
  hidden->hide();
  auto* dialog = new QWidget;
  hidden->push(dialog, QString(), Transition::None, /*overlay=*/true);
  hidden->show();
  testing::settle();
  ASSERT_TRUE(dialog->isVisible());
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(hidden->childAt(hidden->rect().center()), dialog);
}

TEST_F(RouterTest, SlidingPagesEndInPlace) {
  navigator.setTransitionDuration(50);
  router.push(ChangePinRoute());
  QWidget* page = navigator.currentWidget();
  EXPECT_NE(page->pos(), QPoint(0, 0));  // starts offset to the right
  ASSERT_TRUE(testing::runUntil([&] { return page->pos() == QPoint(0, 0); }));
}

}  // namespace
}  // namespace rododez::shell
