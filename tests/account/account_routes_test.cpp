// The account module's routes on the shell's router: what the account registers (transitions,
// records and their types), and navigation over them.

#include "account/core/account_routes.h"
#include "fakes/event_loop.h"
#include "fakes/route_table.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <vector>

namespace rododez::account {
namespace {

using framework::PageRouteInfo;
using framework::Transition;
using shell::AppRouter;
using shell::LoginRoute;
using shell::LoginRouteArgs;

// Fixture for routes registered with the account's page builders. A subclass that supplies its own
// builders has to fill pages before the base SetUp, as AccountPagesTest does.
class AccountRoutesTest : public rododez::testing::RouterFixture {
 protected:
  // The builders are moved into the registration, so pages is not to be relied on once this has
  // run.
  void registerRoutes() override { account::registerRoutes(router, std::move(pages)); }

  AccountPages pages;
};

// The last column separates the routes by their arguments: the four that
// ARequiredArgumentRecordMustBeGiven pushes without a record are true here, while ActivationRoute
// and SettingsRoute, whose records have defaults, are false.
TEST_F(AccountRoutesTest, TheRouteTableHasEveryRouteWithItsTransitionAndArguments) {
  // The shell's routes first (the account declares the activation screen's record and builds
  // the login page), then the account's own.
  const rododez::testing::RouteRow rows[] = {
      {"SplashRoute", Transition::Standard, false},
      {"HomeRoute", Transition::Standard, false},
      {"WelcomeRoute", Transition::Standard, false},
      {"ActivationRoute", Transition::Standard, false},
      {"LoginRoute", Transition::None, true},
      {"SetNewPinRoute", Transition::Standard, false},
      {"DashboardRoute", Transition::None, true},
      {"ChangePinRoute", Transition::SlideFromRight, false},
      {"SettingsRoute", Transition::SlideFromBottom, false},
      {"MenuRoute", Transition::SlideFromBottom, false},
      {"FactoryResetRoute", Transition::SlideFromBottom, true},
      {"SendTransactionStatusRoute", Transition::SlideFromBottom, true},
      {"EditUserRoute", Transition::Standard, true},
  };
  rododez::testing::expectRouteTable(router, rows);
}

// One sequence on one router: each step starts from the stack the step before it left, so steps
// cannot be reordered or removed on their own. SplashRoute is already at the bottom before the
// first push.
TEST_F(AccountRoutesTest, StackOperations) {
  router.push(shell::WelcomeRoute());
  router.push(ActivationRoute());
  router.push(ChangePinRoute());
  EXPECT_EQ(names(),
            (QStringList{"SplashRoute", "WelcomeRoute", "ActivationRoute", "ChangePinRoute"}));

  // The named route itself stays; only what lies above it goes, here ActivationRoute and
  // ChangePinRoute.
  router.popUntilRouteWithName(QStringLiteral("WelcomeRoute"));
  EXPECT_EQ(names(), (QStringList{"SplashRoute", "WelcomeRoute"}));

  // Only the top entry is exchanged, so the depth stays at two and SplashRoute is untouched.
  router.replace(ActivationRoute());
  EXPECT_EQ(names(), (QStringList{"SplashRoute", "ActivationRoute"}));

  // Pushing with a test that is always false leaves the new page alone on the stack.
  router.pushAndPopUntil(LoginRoute(LoginRouteArgs{}), [](const QString&) { return false; });
  EXPECT_EQ(names(), QStringList{"LoginRoute"});
  EXPECT_FALSE(router.maybePop());  // the last page stays
  EXPECT_EQ(names(), QStringList{"LoginRoute"});

  // The last route in the list becomes the top. With two pages on the stack maybePop has something
  // to remove and returns true, unlike the single-page case above.
  router.replaceAll({LoginRoute(LoginRouteArgs{}), SettingsRoute()});
  EXPECT_EQ(names(), (QStringList{"LoginRoute", "SettingsRoute"}));
  EXPECT_TRUE(router.maybePop());
  EXPECT_EQ(router.currentName(), QStringLiteral("LoginRoute"));
}

// Each case pairs a push with whether it is to be accepted. The refused ones name a real route and
// carry a real value, so the type of the record is the only thing wrong; a plain QString counts as
// a wrong type too.
TEST_F(AccountRoutesTest, AnArgumentRecordOfTheWrongTypeIsRefused) {
  const RecordCase cases[] = {
      {PageRouteInfo{QStringLiteral("LoginRoute"), DashboardRouteArgs{}}, false},
      {PageRouteInfo{QStringLiteral("DashboardRoute"), LoginRouteArgs{}}, false},
      {PageRouteInfo{QStringLiteral("ActivationRoute"), SetNewPinRouteArgs{}}, false},
      {PageRouteInfo{QStringLiteral("SettingsRoute"), QString("settings")}, false},
      {PageRouteInfo{QStringLiteral("EditUserRoute"), FactoryResetRouteArgs{}}, false},
      {LoginRoute(LoginRouteArgs{}), true},
      {ActivationRoute(), true},
      {EditUserRoute(EditUserRouteArgs{}), true},
  };
  expectRecordsChecked(cases);
}

TEST_F(AccountRoutesTest, ARequiredArgumentRecordMustBeGiven) {
  for (const char* name :
       {"DashboardRoute", "FactoryResetRoute", "SendTransactionStatusRoute", "EditUserRoute"}) {
    // Emptied in each round, so the count of one below belongs to this push alone and not to the
    // routes tried before it.
    errors.clear();
    EXPECT_FALSE(router.push(PageRouteInfo{QString::fromLatin1(name), {}})) << name;
    EXPECT_EQ(errors.size(), 1u) << name;
  }
  // Four refused pushes leave the stack as it was at the start.
  EXPECT_EQ(names(), QStringList{"SplashRoute"});
}

// Reads records through argsOr without pushing anything: a route made without a record yields a
// default-constructed one, and a route made with a record yields that record.
TEST_F(AccountRoutesTest, OptionalRecordsFallBackToTheirDefaults) {
  const ActivationRouteArgs activation = framework::argsOr<ActivationRouteArgs>(ActivationRoute());
  EXPECT_FALSE(activation.isAddUserFlow);
  EXPECT_FALSE(activation.showUpdateNecessaryWarning);
  EXPECT_TRUE(activation.usersList.isEmpty());
  const SettingsRouteArgs settings = framework::argsOr<SettingsRouteArgs>(SettingsRoute());
  EXPECT_FALSE(settings.isLoginFlow);
  EXPECT_FALSE(settings.isUserLoggedIn);
  const auto given =
      framework::argsOr<ActivationRouteArgs>(ActivationRoute(ActivationRouteArgs{true, true, {}}));
  EXPECT_TRUE(given.isAddUserFlow);
}

TEST_F(AccountRoutesTest, SlidingPagesEndInPlace) {
  // The duration must not be zero here, since the test needs to catch the page before it has
  // arrived.
  navigator.setTransitionDuration(50);
  router.push(ChangePinRoute());
  QWidget* page = navigator.currentWidget();
  // Read straight after the push, before the event loop has run the animation. The check shows
  // only that the page is away from its final place, not on which side.
  EXPECT_NE(page->pos(), QPoint(0, 0));  // starts offset to the right
  ASSERT_TRUE(rododez::testing::runUntil([&] { return page->pos() == QPoint(0, 0); }));
}

// The pages get their records typed: what was pushed, or the defaults of an optional record.
class AccountPagesTest : public AccountRoutesTest {
 protected:
  // The builders have to be in place before the base SetUp, because registration moves them out of
  // pages; set afterwards, they would never reach the router.
  void SetUp() override {
    pages.settings = [this](const SettingsRouteArgs& args) {
      // Keeps a copy of each record in build order, so a test can compare what was pushed with
      // what the page received.
      settingsSeen.push_back(args);
      return framework::placeholderPage(QStringLiteral("settings page"));
    };
    pages.changePin = [this] {
      ++changePinBuilt;
      return framework::placeholderPage(QStringLiteral("change PIN page"));
    };
    AccountRoutesTest::SetUp();
  }

  std::vector<SettingsRouteArgs> settingsSeen;
  int changePinBuilt = 0;
};

TEST_F(AccountPagesTest, EachPageIsHandedItsOwnRecord) {
  SettingsRouteArgs loginFlow;
  loginFlow.isLoginFlow = true;
  ASSERT_TRUE(router.push(SettingsRoute(loginFlow)));
  ASSERT_TRUE(router.push(SettingsRoute()));
  ASSERT_TRUE(router.push(ChangePinRoute()));
  // Two entries for three pushes: the change PIN page has its own builder and leaves this list
  // alone. The builders have already run when push returns, as no event loop runs in between.
  ASSERT_EQ(settingsSeen.size(), 2u);
  EXPECT_TRUE(settingsSeen[0].isLoginFlow);
  EXPECT_FALSE(settingsSeen[1].isLoginFlow);
  EXPECT_TRUE(settingsSeen[1].loginBloc.isNull());
  EXPECT_EQ(changePinBuilt, 1);
  // A record of another type never reaches the page.
  EXPECT_FALSE(router.push(PageRouteInfo{QStringLiteral("SettingsRoute"), MenuRouteArgs{}}));
  // Still two, so the refusal came before the builder was called.
  EXPECT_EQ(settingsSeen.size(), 2u);
}

}  // namespace
}  // namespace rododez::account
