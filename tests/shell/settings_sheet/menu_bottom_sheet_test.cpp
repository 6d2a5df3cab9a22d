/*
 * Drives the settings sheet with simulated taps, drags and route pops, and checks what it shows,
 * where its parts lie and what each gesture does. Most tests share the fixture's navigator, route
 * and list of opened addresses: open() puts the sheet on the navigator, a gesture follows, and the
 * route, the stack depth or a counter then tells the outcome. Gestures sent as raw mouse events or
 * direct calls to close() need settle() before a result that depends on the finished exit is read.
 * Tests that change the language or the application version put it back at their end, since both
 * outlive the test.
 */
#include <QCoreApplication>

#include "kit/scale/size_scale_wrapper.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/generated/l10n.h"
#include "settings_sheet_fixture.h"
#include "shell/core/services/app_links_services.h"
#include "shell/features/settings_sheet/build_settings.h"
#include "shell/features/settings_sheet/logout_button.h"
#include "shell/features/settings_sheet/menu_app_version.h"
#include "shell/features/settings_sheet/menu_header.h"
#include "shell/features/settings_sheet/menu_icons.h"
#include "shell/features/settings_sheet/settings_menu_item.h"

namespace rododez::shell {
namespace {

using testing::doubleTap;
using testing::dragDown;
using testing::settle;
using testing::tap;

class MenuBottomSheetTest : public testing::SheetFixture {};

// Keeps the order of entries(), so one comparison with a list checks the titles, their order and
// their number.
QStringList titlesOf(const MenuBottomSheet* sheet) {
  QStringList titles;
  for (const SettingsMenuItem* entry : sheet->entries()) titles << entry->title();
  return titles;
}

// Collects the SVG sources, not rendered pixels, so they can be compared directly with what the
// menu_icons functions return.
QStringList iconsOf(const MenuBottomSheet* sheet) {
  QStringList icons;
  for (const SettingsMenuItem* entry : sheet->entries()) icons << entry->icon()->svg();
  return icons;
}

// --- what the sheet shows --------------------------------------------------------------------

struct EntriesCase {
  // Becomes the last part of the test's name, so it must be unique in its suite and hold only
  // letters, digits and underscores.
  const char* name;
  bool isLoggedIn;
  QStringList titles;
  QStringList icons;
  // Whether logoutButton() must be non-null; a user who is not logged in gets a sheet without the
  // bar.
  bool hasLogoutBar;
};

// The leading colons are needed: inside this namespace plain testing means rododez::testing, which
// holds the fixture, while the parameter interface belongs to GoogleTest.
class MenuBottomSheetEntriesTest : public testing::SheetFixture,
                                   public ::testing::WithParamInterface<EntriesCase> {};

TEST_P(MenuBottomSheetEntriesTest, ShowsTheEntriesOfTheUserInOrder) {
  const EntriesCase& c = GetParam();
  MenuBottomSheet* sheet = open({.isLoggedIn = c.isLoggedIn,
                                 .onLogout = {},
                                 .helpUrl = defaultHelpUrl(),
                                 .textConfig = englishTexts(),
                                 .onRemoveDevice = {},
                                 .onChangePin = {}});

  EXPECT_EQ(sheet->header()->title(), QStringLiteral("Settings"));
  EXPECT_EQ(titlesOf(sheet), c.titles);
  EXPECT_EQ(iconsOf(sheet), c.icons);
  for (const SettingsMenuItem* entry : sheet->entries()) {
    EXPECT_TRUE(entry->icon()->isValidSvg()) << entry->title().toStdString();
    EXPECT_EQ(entry->arrow()->svg(), menu_icons::forwardArrow());
    EXPECT_TRUE(entry->isVisible());
  }
  // Asserted rather than expected, because the branch for the bar below dereferences the button.
  ASSERT_EQ(sheet->logoutButton() != nullptr, c.hasLogoutBar);

  // Top to bottom: header, a gap, the entries one below the other, the version, the bar.
  int y = sheet->header()->geometry().bottom();
  EXPECT_EQ(sheet->header()->y(), 0);
  EXPECT_EQ(sheet->entries().front()->y(), MenuHeader::kHeight + 10);
  for (const SettingsMenuItem* entry : sheet->entries()) {
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. A widget at 0 with
    // height 50 ends at 49, so a neighbour may start at 50; strictly greater therefore means no
    // overlap, and touching is allowed.
    EXPECT_GT(entry->y(), y) << entry->title().toStdString();
    y = entry->geometry().bottom();
  }
  // The flexible space pushes the version and the bar to the foot of the sheet.
  const QRect version = sheet->appVersion()->geometry();
  // After the loop y is the last entry's bottom row, so this asks for a clear stretch of about 100
  // pixels above the version.
  EXPECT_GT(version.top(), y + 100);
  if (c.hasLogoutBar) {
    const QRect bar = sheet->logoutButton()->geometry();
    // bottom() + 1 is the first row below the version, and the bar starts 10 pixels after it.
    EXPECT_EQ(bar.top(), version.bottom() + 1 + 10);
    EXPECT_EQ(bar.bottom(), sheet->height() - 1);
    EXPECT_EQ(bar.height(), LogoutButton::kHeight);
    EXPECT_EQ(sheet->logoutButton()->label(), QStringLiteral("Logout"));
  } else {
    // Without the bar the same gap of 10 pixels lies between the version and the sheet's last row,
    // height() - 1.
    EXPECT_EQ(version.bottom(), sheet->height() - 1 - 10);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Users, MenuBottomSheetEntriesTest,
    ::testing::Values(
        EntriesCase{"NotLoggedIn", false, {QStringLiteral("Help")}, {menu_icons::help()}, false},
        EntriesCase{
            "LoggedIn",
            true,
            {QStringLiteral("Help"), QStringLiteral("Remove device"), QStringLiteral("Change Pin")},
            {menu_icons::help(), menu_icons::minus(), menu_icons::password()},
            true}),
    [](const ::testing::TestParamInfo<EntriesCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(MenuBottomSheetTest, LiesAlongTheBottomOverABarrierAndThePage) {
  MenuBottomSheet* sheet = open({.isLoggedIn = true});
  ASSERT_TRUE(sheetOnStack());
  EXPECT_EQ(navigator.depth(), 2);
  // The sheet's route has no name of its own, so an empty current name means that it, and not the
  // dashboard, is on top.
  EXPECT_EQ(navigator.currentName(), QString());
  // The page stays visible under the overlay.
  EXPECT_TRUE(navigator.routeWidgets().front()->isVisible());
  // The route covers the whole window; the barrier is the part of it that the sheet leaves free.
  EXPECT_EQ(route->geometry(), QRect(0, 0, testing::kReferenceWidth, testing::kReferenceHeight));
  // The sheet takes nine sixteenths of the height, rounded to whole pixels: 750 would give 421.875
  // and so 422.
  const int height = qRound(testing::kReferenceHeight * 9.0 / 16.0);
  EXPECT_EQ(sheet->geometry(),
            QRect(0, testing::kReferenceHeight - height, testing::kReferenceWidth, height));
}

TEST_F(MenuBottomSheetTest, UsesTheThemeColours) {
  MenuBottomSheet* sheet = open({.isLoggedIn = true});
  const QColor primary = QColor::fromRgba(0xFF144B3C);
  const QColor background = QColor::fromRgba(0xFFFFFFFF);
  EXPECT_EQ(sheet->palette().color(QPalette::Window), background);
  for (const SettingsMenuItem* entry : sheet->entries()) {
    EXPECT_EQ(entry->icon()->tint(), primary);
    EXPECT_EQ(entry->arrow()->tint(), primary);
  }
  EXPECT_EQ(sheet->header()->closeIcon()->tint(), background);
  EXPECT_EQ(sheet->header()->titleText()->effectiveColor(), background);
  EXPECT_EQ(sheet->logoutButton()->labelText()->effectiveColor(), background);
  // The grab holds the sheet alone, so pixel positions are the sheet's own coordinates as long as
  // the device pixel ratio is 1.
  const QImage image = sheet->grab().toImage();
  EXPECT_EQ(image.pixelColor(5, 5), primary);  // the header bar
  // buttonRect() is relative to the bar; adding the bar's position turns it into the sheet's
  // coordinates, which the image uses.
  const QRect button = sheet->logoutButton()->buttonRect().translated(sheet->logoutButton()->pos());
  // Sampled near the left edge at half height, to meet the button's fill and not its centred
  // label.
  EXPECT_EQ(image.pixelColor(button.left() + 10, button.center().y()), primary);
}

TEST_F(MenuBottomSheetTest, TextsComeFromTheMessageTables) {
  EXPECT_EQ(TextConfigModel::fromMessages(l10n::S::current()), englishTexts());
  // Loading also switches S::current() for the whole process, not just the returned table.
  const auto german = l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
  const QString blank = QStringLiteral(" ");
  // The German table holds a single blank for these texts, and the model must pass it on unchanged
  // instead of treating it as absent.
  EXPECT_EQ(
      TextConfigModel::fromMessages(*german),
      (TextConfigModel{.help = blank, .logout = blank, .title = blank, .removeDevice = blank}));
  // Back to English, the language the first check of this test relies on.
  l10n::S::load(l10n::AppLocale(QStringLiteral("en")));
}

// --- the version line ------------------------------------------------------------------------

TEST(MenuAppVersionTest, ShowsVersionAndBuildNumberInParentheses) {
  EXPECT_EQ(MenuAppVersion::versionText({QStringLiteral("3.2.0"), QStringLiteral("41")}),
            QStringLiteral("3.2.0 (41)"));
  const MenuAppVersion version(PackageInfo{QStringLiteral("3.2.0"), QStringLiteral("41")});
  EXPECT_EQ(version.shownText(), QStringLiteral("3.2.0 (41)"));
}

TEST_F(MenuBottomSheetTest, VersionLineReadsThePackageInformationAtEachBuild) {
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.0"));
  MenuBottomSheet* sheet = open({.isLoggedIn = false});
  // The build number is read from the same function the sheet's information comes from, so the
  // check holds for whatever number this build carries.
  EXPECT_EQ(sheet->appVersion()->shownText(),
            QStringLiteral("3.2.0 (%1)").arg(packageBuildNumber()));
  // The first sheet goes away with its route, so the sheet pointer must not be used again until
  // the next open() assigns it.
  route->close();
  settle();

  // A second, different version tells a fresh read from a value kept since the first sheet was
  // built.
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.1"));
  sheet = open({.isLoggedIn = false});
  EXPECT_EQ(sheet->appVersion()->info().version, QStringLiteral("3.2.1"));
  QCoreApplication::setApplicationVersion(before);
}

TEST(BuildSettingsTest, DefaultsAreUsable) {
  // Strict parsing rejects a malformed address instead of repairing it, so a default address with
  // a typing error fails here.
  EXPECT_TRUE(AppLinksServices::canOpen(QUrl(defaultHelpUrl(), QUrl::StrictMode)))
      << defaultHelpUrl().toStdString();
  bool isNumber = false;
  // toInt() returns 0 both for "0" and on failure; only the flag tells them apart, and an empty
  // build number leaves it false.
  packageBuildNumber().toInt(&isNumber);
  EXPECT_TRUE(isNumber) << packageBuildNumber().toStdString();
}

// --- actions ---------------------------------------------------------------------------------

struct ActionCase {
  const char* name;
  int entry;  // index in the logged-in sheet
  // When false, both entries get a null callback, and the tap must still close the sheet without
  // calling anything.
  bool withCallback;
};

class MenuBottomSheetActionTest : public testing::SheetFixture,
                                  public ::testing::WithParamInterface<ActionCase> {};

TEST_P(MenuBottomSheetActionTest, ClosesTheSheetBeforeTheActionRuns) {
  const ActionCase& c = GetParam();
  int runs = 0;
  // Starts as true, so the later check for false passes only if the action ran and found the sheet
  // already off the stack.
  bool openWhileRunning = true;
  std::function<void()> action = [&] {
    ++runs;
    openWhileRunning = sheetOnStack();
  };
  int otherRuns = 0;
  std::function<void()> other = [&] { ++otherRuns; };
  // Entry 1 is remove device and entry 2 is change pin. For entry 1 the action goes to
  // onRemoveDevice and the counter of wrong calls to onChangePin; for entry 2 they swap. Logout
  // gets the wrong-call counter in both cases, so crossed wiring shows up in otherRuns.
  const bool removeDevice = c.entry == 1;
  MenuBottomSheet* sheet =
      open({.isLoggedIn = true,
            .onLogout = other,
            .helpUrl = defaultHelpUrl(),
            .textConfig = englishTexts(),
            .onRemoveDevice = !c.withCallback ? nullptr : (removeDevice ? action : other),
            .onChangePin = !c.withCallback ? nullptr : (removeDevice ? other : action)});

  tap(sheet->entries().at(c.entry));

  EXPECT_EQ(runs, c.withCallback ? 1 : 0);
  if (c.withCallback) {
    EXPECT_FALSE(openWhileRunning);
  }
  EXPECT_EQ(otherRuns, 0);
  EXPECT_TRUE(route.isNull()) << "the sheet's route is removed and deleted";
  EXPECT_EQ(navigator.depth(), 1);
  EXPECT_EQ(navigator.currentName(), QStringLiteral("DashboardRoute"));
}

// The guard must rest on the route being closed, not on the widget being gone, because the entry
// still receives taps throughout its exit.
TEST_P(MenuBottomSheetActionTest, DoubleTapRunsTheActionOnce) {
  const ActionCase& c = GetParam();
  int runs = 0;
  std::function<void()> action = [&] { ++runs; };
  // A running exit keeps the sheet on screen, so a late second tap still reaches it.
  navigator.setTransitionDuration(60'000);
  MenuBottomSheet* sheet =
      open({.isLoggedIn = true,
            .onLogout = {},
            .helpUrl = defaultHelpUrl(),
            .textConfig = englishTexts(),
            .onRemoveDevice = c.withCallback && c.entry == 1 ? action : nullptr,
            .onChangePin = c.withCallback && c.entry == 2 ? action : nullptr});
  SettingsMenuItem* entry = sheet->entries().at(c.entry);

  doubleTap(entry);
  EXPECT_EQ(runs, c.withCallback ? 1 : 0);
  // The exit lasts 60 seconds, so the route object is still alive here although it already counts
  // as closed.
  ASSERT_FALSE(route.isNull());
  EXPECT_TRUE(route->isClosed());

  tap(entry);
  EXPECT_EQ(runs, c.withCallback ? 1 : 0) << "a tap during the exit runs nothing";
  // The depth drops when the exit begins, not when it ends. Another pop from the late tap would
  // have taken the dashboard too.
  EXPECT_EQ(navigator.depth(), 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, MenuBottomSheetActionTest,
                         ::testing::Values(ActionCase{"RemoveDevice", 1, true},
                                           ActionCase{"RemoveDeviceAbsent", 1, false},
                                           ActionCase{"ChangePin", 2, true},
                                           ActionCase{"ChangePinAbsent", 2, false}),
                         [](const ::testing::TestParamInfo<ActionCase>& param) {
                           return std::string(param.param.name);
                         });

// Unlike the entries, the bar does not close the sheet before its callback runs; a callback that
// leaves the sheet alone finds it still open afterwards.
TEST_F(MenuBottomSheetTest, LogoutBarRunsTheLogoutAndLeavesClosingToIt) {
  int logouts = 0;
  MenuBottomSheet* sheet = open({.isLoggedIn = true,
                                 .onLogout = [&] { ++logouts; },
                                 .helpUrl = defaultHelpUrl(),
                                 .textConfig = englishTexts(),
                                 .onRemoveDevice = {},
                                 .onChangePin = {}});
  LogoutButton* bar = sheet->logoutButton();

  // The bar is wider than the button drawn on it, so the tap has to aim at buttonRect() and not at
  // the middle of an assumed area.
  tap(bar, bar->buttonRect().center());
  EXPECT_EQ(logouts, 1);
  EXPECT_TRUE(sheetOnStack());

  doubleTap(bar, bar->buttonRect().center());
  EXPECT_EQ(logouts, 2) << "a double tap presses once";

  // Beside the button, on the bar itself, nothing happens.
  tap(bar, QPoint(5, bar->height() / 2));
  EXPECT_EQ(logouts, 2);
  EXPECT_TRUE(sheetOnStack());
}

TEST_F(MenuBottomSheetTest, LogoutDuringTheExitRunsNothing) {
  int logouts = 0;
  navigator.setTransitionDuration(60'000);
  // As the dashboard does it: close the sheet, then log out.
  MenuBottomSheet* sheet = open({.isLoggedIn = true,
                                 .onLogout =
                                     [&] {
                                       // The pop only starts the long exit, so the bar stays on
                                       // screen for the second tap below.
                                       navigator.pop();
                                       ++logouts;
                                     },
                                 .helpUrl = defaultHelpUrl(),
                                 .textConfig = englishTexts(),
                                 .onRemoveDevice = {},
                                 .onChangePin = {}});
  LogoutButton* bar = sheet->logoutButton();
  tap(bar, bar->buttonRect().center());
  ASSERT_EQ(logouts, 1);
  ASSERT_FALSE(route.isNull());
  EXPECT_TRUE(route->isClosed()) << "popped by the page counts as closed";
  tap(bar, bar->buttonRect().center());
  EXPECT_EQ(logouts, 1);
  // The callback pops as well as counts, so running it a second time would have removed the
  // dashboard.
  EXPECT_EQ(navigator.depth(), 1);
}

// With no callback there is nobody to leave the closing to, so the bar closes the sheet itself.
TEST_F(MenuBottomSheetTest, LogoutBarWithoutLogoutClosesTheSheet) {
  MenuBottomSheet* sheet = open({.isLoggedIn = true});
  LogoutButton* bar = sheet->logoutButton();
  tap(bar, bar->buttonRect().center());
  EXPECT_FALSE(sheetOnStack());
  EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(MenuBottomSheetTest, HeaderCloseIconClosesTheSheet) {
  MenuBottomSheet* sheet = open({.isLoggedIn = false});
  QWidget* close = sheet->header()->closeButton();
  // The close button ends flush with the sheet's right edge; right() is the last column inside it,
  // hence width() - 1.
  EXPECT_EQ(close->geometry().right(), sheet->width() - 1);
  tap(close);
  EXPECT_FALSE(sheetOnStack());
}

// --- help ------------------------------------------------------------------------------------

struct HelpCase {
  const char* name;
  const char* url;
  // Whether the address must reach the browser's opener, which the fixture records in its opened
  // list.
  bool opens;
};

class MenuBottomSheetHelpTest : public testing::SheetFixture,
                                public ::testing::WithParamInterface<HelpCase> {};

TEST_P(MenuBottomSheetHelpTest, OpensOnlyHttpsAddressesAndStaysOpen) {
  const HelpCase& c = GetParam();
  MenuBottomSheet* sheet = open({.isLoggedIn = true,
                                 .onLogout = {},
                                 .helpUrl = QString::fromUtf8(c.url),
                                 .textConfig = englishTexts(),
                                 .onRemoveDevice = {},
                                 .onChangePin = {}});

  tap(sheet->entries().front());

  if (c.opens) {
    // Asserted, because front() on an empty list is undefined.
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front(), QUrl(QString::fromUtf8(c.url)));
  } else {
    // The streamed message is evaluated only when the check fails, that is, when the list has a
    // first element to show.
    EXPECT_TRUE(opened.empty()) << opened.front().toString().toStdString();
  }
  EXPECT_TRUE(sheetOnStack()) << "help leaves the sheet open";
}

// Each refused address breaks one condition: a scheme other than https, no address at all, https
// without a host, or a blank inside the host. The accepted address with a path and a query must
// arrive whole.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MenuBottomSheetHelpTest,
    ::testing::Values(HelpCase{"Https", "https://ebanking.example.com", true},
                      HelpCase{"HttpsWithPath", "https://ebanking.example.com/help?lang=en", true},
                      HelpCase{"Http", "http://ebanking.example.com", false},
                      HelpCase{"Empty", "", false}, HelpCase{"NoHost", "https://", false},
                      HelpCase{"Unparseable", "https://exa mple.com", false},
                      HelpCase{"Script", "javascript:alert(1)", false},
                      HelpCase{"File", "file:///etc/passwd", false}),
    [](const ::testing::TestParamInfo<HelpCase>& param) { return std::string(param.param.name); });

TEST_F(MenuBottomSheetTest, HelpThatTheBrowserRefusesReportsNothing) {
  // An opener that returns false plays a browser that will not open the address.
  platform::Browser::setOpener([](const QUrl&) { return false; });
  // The refusal comes back as the return value; the tap below shows that the sheet does not react
  // to it.
  EXPECT_FALSE(MenuBottomSheet::openHelp(defaultHelpUrl()));
  MenuBottomSheet* sheet = open({.isLoggedIn = false,
                                 .onLogout = {},
                                 .helpUrl = defaultHelpUrl(),
                                 .textConfig = englishTexts(),
                                 .onRemoveDevice = {},
                                 .onChangePin = {}});
  tap(sheet->entries().front());
  EXPECT_TRUE(sheetOnStack());
}

// --- closing from outside --------------------------------------------------------------------

TEST_F(MenuBottomSheetTest, TapOnTheBarrierClosesTheSheet) {
  MenuBottomSheet* sheet = open({.isLoggedIn = true});
  // On the sheet's empty middle: nothing.
  const QPoint empty(sheet->width() / 2, sheet->entries().back()->geometry().bottom() + 40);
  tap(sheet, empty);
  EXPECT_TRUE(sheetOnStack());

  // The route fills the window and the sheet only its lower part, so a point 100 pixels from the
  // top is on the barrier.
  tap(route.data(), QPoint(route->width() / 2, 100));
  EXPECT_FALSE(sheetOnStack());
  EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(MenuBottomSheetTest, BarrierPressThatEndsOnTheSheetDoesNotClose) {
  MenuBottomSheet* sheet = open({.isLoggedIn = true});
  QTest::mousePress(route.data(), Qt::LeftButton, {}, QPoint(100, 100));
  // Sent to the route, as Qt does when the widget that took the press keeps the mouse until
  // release. The sheet's geometry is in the route's coordinates, so its centre can be used as it
  // is.
  QTest::mouseRelease(route.data(), Qt::LeftButton, {}, sheet->geometry().center());
  settle();
  EXPECT_TRUE(sheetOnStack());
}

TEST_F(MenuBottomSheetTest, DownwardDragBeyondHalfTheSheetClosesIt) {
  MenuBottomSheet* sheet = open({.isLoggedIn = true});
  // Twenty pixels past the half: a sheet 422 high closes at this distance of 231, while its half
  // is 211.
  dragDown(sheet->entries().front(), sheet->height() / 2 + 20);
  EXPECT_FALSE(sheetOnStack());
  EXPECT_TRUE(opened.empty()) << "a drag is no tap on the entry it started on";
}

TEST_F(MenuBottomSheetTest, ShortDragLetsTheSheetSpringBack) {
  int removals = 0;
  // A drag that starts on the remove-device entry must not remove the device.
  MenuBottomSheet* sheet = open({.isLoggedIn = true,
                                 .onLogout = {},
                                 .helpUrl = defaultHelpUrl(),
                                 .textConfig = englishTexts(),
                                 .onRemoveDevice = [&] { ++removals; },
                                 .onChangePin = {}});
  const QRect rest = sheet->geometry();

  QWidget* entry = sheet->entries().at(1);
  const QPoint start = entry->rect().center();
  // Kept in global coordinates because the entry moves along with the sheet; a point relative to
  // the entry would shift during the drag.
  const QPoint startGlobal = entry->mapToGlobal(start);
  QTest::mousePress(entry, Qt::LeftButton, {}, start);
  testing::moveDown(entry, startGlobal, 30);
  // Distances count from the start point, not from the previous move, so 30 and then 60 give an
  // offset of 60, not 90.
  testing::moveDown(entry, startGlobal, 60);
  EXPECT_EQ(route->dragOffset(), 60);
  EXPECT_EQ(sheet->y(), rest.y() + 60) << "the sheet follows the pointer";
  // The pointer comes back up a little before it is let go.
  testing::moveDown(entry, startGlobal, 40);
  EXPECT_EQ(sheet->y(), rest.y() + 40);
  // The entry has moved down by 40 like the pointer, so the mapped point is again the entry's
  // centre. Released over the entry it was pressed on, the drag would pass for a tap if movement
  // were not taken into account.
  QTest::mouseRelease(entry, Qt::LeftButton, {}, entry->mapFromGlobal(startGlobal + QPoint(0, 40)));
  settle();

  EXPECT_TRUE(sheetOnStack());
  // The last offset, 40, is well under half the sheet's height, so the sheet returns to its exact
  // resting place.
  EXPECT_EQ(sheet->geometry(), rest);
  EXPECT_EQ(removals, 0);

  // An ordinary tap still works afterwards.
  tap(entry);
  EXPECT_EQ(removals, 1);
}

// The sheet's texts are sized in the screen-size adapter's unit: 12.5 (entries), 20 (title) and
// 15 (logout) times the window's width over 420, whatever its height (S); a resized window
// rebuilds them.
TEST(MenuBottomSheetFontsTest, FollowTheWindowWidthInTheAdaptersUnit) {
  kit::SizeScaleWrapper window;
  auto* navigator = new framework::Navigator;
  // Without transitions, settle() is enough to bring the sheet to its final state.
  navigator->setTransitionDuration(0);
  window.setChild(navigator);
  window.resize(432, 750);
  navigator->push(new QWidget, QStringLiteral("DashboardRoute"));
  window.show();
  settle();
  QPointer<BottomSheetRoute> route = showMenuBottomSheet(
      *navigator, {.isLoggedIn = true,
                   .textConfig = {.help = QStringLiteral("Help"),
                                  .logout = QStringLiteral("Logout"),
                                  .title = QStringLiteral("Settings"),
                                  .removeDevice = QStringLiteral("Remove device")}});
  settle();
  ASSERT_FALSE(route.isNull());
  // The cast is unchecked and relies on showMenuBottomSheet() having put a MenuBottomSheet into
  // the route.
  auto* sheet = static_cast<MenuBottomSheet*>(route->sheet());

  struct Case {
    QSize window;
    int entry;
    int title;
    int logout;
  };
  // Sizes are rounded to the nearest pixel with halves going up. A width of 630 gives the factor
  // 630 / 420 = 1.5, so 12.5 becomes 18.75 and then 19, and 15 becomes 22.5 and then 23.
  const Case cases[] = {
      {{432, 750}, 13, 21, 15},  // 12.86, 20.57, 15.43
      {{840, 750}, 25, 40, 30},
      {{630, 750}, 19, 30, 23},  // 18.75, 30, 22.5
      {{420, 500}, 13, 20, 15},  // S = 0.8 plays no part
  };
  for (const Case& c : cases) {
    window.resize(c.window);
    settle();
    // The same open sheet is measured after each resize, so a size fixed when the sheet was built
    // would fail from the second case on.
    for (const SettingsMenuItem* entry : sheet->entries()) {
      EXPECT_EQ(entry->titleText()->effectiveFont().pixelSize(), c.entry) << c.window.width();
    }
    EXPECT_EQ(sheet->header()->titleText()->effectiveFont().pixelSize(), c.title)
        << c.window.width();
    ASSERT_NE(sheet->logoutButton(), nullptr);
    EXPECT_EQ(sheet->logoutButton()->labelText()->effectiveFont().pixelSize(), c.logout)
        << c.window.width();
  }
}

TEST_F(MenuBottomSheetTest, SheetRemovedByThePageCountsAsClosed) {
  open({.isLoggedIn = true});
  // Set after opening, so that it is the exit that is slow and the popped route is still there to
  // be asked.
  navigator.setTransitionDuration(60'000);
  navigator.pop();
  ASSERT_FALSE(route.isNull());
  EXPECT_TRUE(route->isClosed());
  route->close();  // a second close pops nothing more
  EXPECT_EQ(navigator.depth(), 1);
}

}  // namespace
}  // namespace rododez::shell
