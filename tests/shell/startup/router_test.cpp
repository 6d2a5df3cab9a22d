#include "fakes/route_table.h"
#include "shell/route/app_router.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <memory>

namespace rododez::shell {
namespace {

using RouterTest = rododez::testing::RouterFixture;

// The shell's own table: the routes the shell opens itself. The modules above add theirs
// (account_routes_test, and the whole program's table in app_startup_test).
TEST_F(RouterTest, TheShellsRouteTableHasTheRoutesItOpens) {
  const rododez::testing::RouteRow rows[] = {
      {"SplashRoute", framework::Transition::Standard, false},
      {"HomeRoute", framework::Transition::Standard, false},
      {"WelcomeRoute", framework::Transition::Standard, false},
      {"ActivationRoute", framework::Transition::Standard, false},
      {"LoginRoute", framework::Transition::None, true},
  };
  rododez::testing::expectRouteTable(router, rows);
}

TEST_F(RouterTest, StartsWithTheSplashPageAlone) {
  EXPECT_EQ(names(), QStringList{"SplashRoute"});
  EXPECT_EQ(navigator.currentWidget()->objectName(), QStringLiteral("SplashRoute"));
}

TEST_F(RouterTest, ARequiredArgumentRecordMustBeGiven) {
  framework::PageRouteInfo withoutArgs{QStringLiteral("LoginRoute"), {}};
  EXPECT_FALSE(router.push(withoutArgs));
  EXPECT_FALSE(router.push(framework::PageRouteInfo{QStringLiteral("NoSuchRoute"), {}}));
  EXPECT_EQ(names(), QStringList{"SplashRoute"});
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(RouterTest, PagesBuiltLaterPlugInTheirBuilders) {
  QString seenUser;
  router.setPageBuilder(QStringLiteral("LoginRoute"), [&](const framework::PageRouteInfo& route) {
    seenUser = framework::argsOr<LoginRouteArgs>(route).usersList.front()->userId;
    return framework::placeholderPage(QStringLiteral("real login page"));
  });
  auto user = std::make_shared<const UserDetails>(UserDetails{"alice", "tenant", ""});
  ASSERT_TRUE(router.replaceAll({LoginRoute(LoginRouteArgs{{user}})}));
  EXPECT_EQ(seenUser, QStringLiteral("alice"));
  EXPECT_EQ(names(), QStringList{"LoginRoute"});
}

// A module's route as a module declares it: its name and its record type with the route value.
struct NoteArgs {
  QString text = QStringLiteral("default");
};
struct NoteRoute : framework::PageRouteInfo {
  using Args = NoteArgs;
  static constexpr char kName[] = "NoteRoute";
  NoteRoute() : framework::PageRouteInfo{QString::fromLatin1(kName), {}} {}
  explicit NoteRoute(Args a) : framework::PageRouteInfo{QString::fromLatin1(kName), std::move(a)} {}
};

TEST_F(RouterTest, AModulesRouteIsAddedWithItsRecordTypeAndItsPageGetsTheRecord) {
  QStringList seen;
  router.addRoute<NoteRoute>(framework::Transition::SlideFromBottom, false,
                             [&](const NoteArgs& args) {
                               seen.append(args.text);
                               return framework::placeholderPage(QStringLiteral("note page"));
                             });
  ASSERT_NE(router.definition(QStringLiteral("NoteRoute")), nullptr);
  EXPECT_EQ(router.routes().back().name, QStringLiteral("NoteRoute"));
  EXPECT_EQ(router.routes().back().transition, framework::Transition::SlideFromBottom);

  EXPECT_TRUE(router.push(NoteRoute(NoteArgs{QStringLiteral("given")})));
  EXPECT_TRUE(router.push(NoteRoute()));  // an optional record: its defaults
  EXPECT_EQ(seen, (QStringList{"given", "default"}));
  // A record of another type never reaches the page.
  EXPECT_FALSE(
      router.push(framework::PageRouteInfo{QStringLiteral("NoteRoute"), LoginRouteArgs{}}));
  EXPECT_EQ(seen.size(), 2);
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RouterTest, AddingARouteTheTableHasReplacesItWhereItStands) {
  const qsizetype count = router.routes().size();
  bool built = false;
  router.addRoute(AppRouter::RouteDefinition{QString::fromLatin1(kActivationRouteName),
                                             framework::Transition::SlideFromRight, true,
                                             [&](const framework::PageRouteInfo& route) {
                                               built = true;
                                               return framework::placeholderPage(route.routeName);
                                             },
                                             &typeid(NoteArgs)});
  ASSERT_EQ(router.routes().size(), count);
  EXPECT_EQ(router.routes()[3].name, QStringLiteral("ActivationRoute"));
  EXPECT_EQ(router.routes()[3].transition, framework::Transition::SlideFromRight);
  EXPECT_TRUE(router.push(framework::routeNamed(kActivationRouteName, NoteArgs{})));
  EXPECT_TRUE(built);
}

TEST_F(RouterTest, AnArgumentRecordOfTheWrongTypeIsRefused) {
  const RecordCase cases[] = {
      {framework::PageRouteInfo{QStringLiteral("LoginRoute"), SplashRouteArgs{}}, false},
      {framework::PageRouteInfo{QStringLiteral("SplashRoute"), LoginRouteArgs{}}, false},
      {framework::PageRouteInfo{QStringLiteral("LoginRoute"), QString("login")}, false},
      {LoginRoute(LoginRouteArgs{}), true},
      {SplashRoute(SplashRouteArgs{}), true},
      // Until the module that builds the activation screen declares its record, the shell's
      // route takes whatever it is handed.
      {framework::routeNamed(kActivationRouteName), true},
  };
  expectRecordsChecked(cases);
}

TEST_F(RouterTest, OverlaysLeaveThePageBelowVisible) {
  auto* dialog = new QWidget;
  navigator.push(dialog, QString(), framework::Transition::None, /*overlay=*/true);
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
  auto* hidden = new framework::Navigator(&window);
  hidden->resize(window.size());
  window.show();
  auto* page = new QWidget;
  hidden->push(page, QStringLiteral("DashboardRoute"), framework::Transition::None);
  hidden->hide();
  auto* dialog = new QWidget;
  hidden->push(dialog, QString(), framework::Transition::None, /*overlay=*/true);
  hidden->show();
  testing::settle();
  ASSERT_TRUE(dialog->isVisible());
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(hidden->childAt(hidden->rect().center()), dialog);
}

// A page that closes its own sheet as it goes (the identity-provider dashboard does) may go with
// the whole navigator: it then finds no route to remove, not a navigator half torn down.
TEST_F(RouterTest, APageThatClosesItsSheetAsItGoesMayGoWithTheNavigator) {
  struct ClosesItsSheet : QWidget {
    QPointer<framework::Navigator> navigator;
    QPointer<QWidget> sheet;
    ~ClosesItsSheet() override {
      if (navigator && sheet) navigator->remove(sheet);
    }
  };
  auto owned = std::make_unique<QWidget>();
  auto* navigatorInWindow = new framework::Navigator(owned.get());
  auto* page = new ClosesItsSheet;
  page->navigator = navigatorInWindow;
  navigatorInWindow->push(page, QStringLiteral("DashboardRoute"), framework::Transition::None);
  auto* sheet = new QWidget;
  page->sheet = sheet;
  navigatorInWindow->push(sheet, QString(), framework::Transition::None, /*overlay=*/true);
  testing::settle();
  ASSERT_EQ(navigatorInWindow->depth(), 2);
  owned.reset();  // under AddressSanitizer a use of the half-destroyed navigator is reported here
  SUCCEED();
}

}  // namespace
}  // namespace rododez::shell
