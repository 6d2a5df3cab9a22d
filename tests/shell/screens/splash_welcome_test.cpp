/*
 * Tests the splash page, the welcome page, the change of language, the localised links and the
 * version label, partly on single widgets and partly inside a whole root view. Time comes from a
 * ManualClock, so a timer fires when a test advances it, and FakeBrowser catches the addresses
 * that would be opened. The message tables, the forced window size and the browser opener belong
 * to the whole process, so tests that change them put them back at the end. Widgets update through
 * queued events, and settle() lets these run before the checks.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "config/app_version_config.h"
#include "config/feature_config.h"
#include "framework/di/service_registry.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/generated/l10n.h"
#include "l10n/intl/message_registry.h"
#include "l10n/locale_services.h"
#include "platform/browser.h"
#include "screens_test_support.h"
#include "shell/core/services/app_links_services.h"
#include "shell/core/services/app_size_service.h"
#include "shell/core/widgets/app_version_label.h"
#include "shell/core/widgets/desktop/app_size_wrapper.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/settings_sheet/bottom_sheet_route.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"
#include "shell/features/settings_sheet/menu_header.h"
#include "shell/features/settings_sheet/settings_menu_item.h"
#include "shell/features/splash/ui/splash_page.h"
#include "shell/features/welcome/ui/welcome_page.h"

namespace rododez::shell {
namespace {

using namespace std::chrono_literals;
using testing::settle;

// Records what would have been opened in the browser.
struct FakeBrowser {
  QList<QUrl> opened;
  // The opener found at construction, put back by the destructor, so these objects can follow or
  // nest in one another.
  platform::Browser::Opener previous;
  // The installed function refers to this object, so it must stay in place until its destructor
  // has run.
  FakeBrowser() {
    previous = platform::Browser::setOpener([this](const QUrl& url) {
      opened.append(url);
      // Reports the address as opened, so the caller sees a success.
      return true;
    });
  }
  ~FakeBrowser() { platform::Browser::setOpener(previous); }
  QStringList addresses() const {
    QStringList list;
    for (const QUrl& url : opened) list << url.toString();
    return list;
  }
};

// ---- Splash page ------------------------------------------------------------------------------

struct SplashRun {
  // Declared before the page and therefore destroyed after it, since the page is given its
  // address.
  platform::ManualClock clock;
  std::vector<bool> sent;  // true for each InitAppSdk
  std::unique_ptr<SplashPage> page;

  // An absent configuration is passed on as it is, which is a case of its own beside a
  // configuration with nothing set.
  explicit SplashRun(std::optional<config::SplashScreenConfig> config) {
    page = std::make_unique<SplashPage>(
        SplashPage::Params{.addAppInitEvent =
                               [this](const AppInitEvent& event) {
                                 sent.push_back(std::holds_alternative<InitAppSdk>(event));
                               },
                           .clock = &clock,
                           .splashScreenConfig = std::move(config)});
  }
};

TEST(SplashPageTest, SendsInitAppSdkOnceOneSecondAfterItIsMade) {
  SplashRun run(config::SplashScreenConfig{true, true, true});
  // One millisecond short of the second nothing may be sent; the next millisecond completes the
  // 1000 and sends it.
  run.clock.advance(999ms);
  EXPECT_TRUE(run.sent.empty());
  run.clock.advance(1ms);
  ASSERT_EQ(run.sent.size(), 1u);
  EXPECT_TRUE(run.sent.front());
  // Ten more seconds add nothing, so the timer fires once and does not repeat.
  run.clock.advance(10s);
  EXPECT_EQ(run.sent.size(), 1u);
}

TEST(SplashPageTest, TheTimerIsNotCancelledWhenThePageGoesAwayFirst) {
  SplashRun run(std::nullopt);
  // The page is gone before its timer is due, yet the event is still sent. What the timer runs
  // must therefore not depend on the page, or this would use a deleted object.
  run.page.reset();
  run.clock.advance(1s);
  EXPECT_EQ(run.sent.size(), 1u);
}

TEST(SplashPageTest, ShowsOnlyWhatIsConfigured) {
  struct Case {
    std::optional<config::SplashScreenConfig> config;
    bool logo, loader, footer;
  };
  // The three configuration values stand for logo, footer and loader, while the expected columns
  // run logo, loader, footer. So {true, unset, false} shows the logo alone, and {false, true,
  // true} shows loader and footer. An unset value hides its part just as false does.
  const Case cases[] = {
      {std::nullopt, false, false, false},
      {config::SplashScreenConfig{}, false, false, false},
      {config::SplashScreenConfig{true, std::nullopt, false}, true, false, false},
      {config::SplashScreenConfig{std::nullopt, std::nullopt, true}, false, true, false},
      {config::SplashScreenConfig{false, true, true}, false, true, true},
      {config::SplashScreenConfig{true, true, true}, true, true, true},
  };
  for (const Case& row : cases) {
    SplashRun run(row.config);
    EXPECT_EQ(run.page->showsAppLogo(), row.logo);
    EXPECT_EQ(run.page->showsLoader(), row.loader);
    EXPECT_EQ(run.page->showsFooterText(), row.footer);
    // Looks for the widgets themselves beside the page's own answers: a part that is not
    // configured is not created at all, rather than created and hidden.
    EXPECT_EQ(testing::widgetOf<SplashImage>(run.page.get()) != nullptr, row.logo);
    EXPECT_EQ(testing::widgetOf<kit::CircularSpinner>(run.page.get()) != nullptr, row.loader);
    EXPECT_EQ(testing::widgetOf<SplashFooterText>(run.page.get()) != nullptr, row.footer);
  }
}

TEST(SplashPageTest, OnlyTheLoaderSitsInTheVerticalCentreBelowItsGap) {
  // Logo and footer are off, so nothing else shifts the loader from its place.
  SplashRun run(config::SplashScreenConfig{false, false, true});
  run.page->resize(testing::kReferenceWidth, testing::kReferenceHeight);
  run.page->show();
  settle();
  auto* loader = testing::widgetOf<kit::CircularSpinner>(run.page.get());
  ASSERT_NE(loader, nullptr);
  const QRect box(loader->mapTo(run.page.get(), QPoint(0, 0)), loader->size());
  // The 40-unit gap and the loader are centred as one block above the 30-unit bottom space.
  const int blockCentre = box.bottom() + 1 - (40 + box.height()) / 2;
  // Of 750 units the lowest 30 stay free, which puts the centre at 720 / 2 = 360. A loader 40 high
  // would end at 400, and 400 - (40 + 40) / 2 gives 360. QRect::bottom() is the last row inside,
  // hence the + 1 above; the tolerance of 2 takes up rounding.
  EXPECT_NEAR(blockCentre, (testing::kReferenceHeight - 30) / 2, 2);
  EXPECT_NEAR(box.center().x(), testing::kReferenceWidth / 2, 1);
}

TEST(SplashPageTest, TheRootViewStartsTheEngineFromTheSplashPage) {
  testing::RootFixture fixture;
  EXPECT_EQ(fixture.navigator().routeNames(), QStringList{"SplashRoute"});
  EXPECT_NE(qobject_cast<QWidget*>(fixture.navigator().currentWidget()), nullptr);
  EXPECT_NE(dynamic_cast<SplashPage*>(fixture.navigator().currentWidget()), nullptr);
  // The one pending timer is the splash page's start timer. The clock is not advanced, so it stays
  // pending and nothing is started.
  EXPECT_EQ(fixture.clock.pendingCount(), 1u);
}

TEST(SplashPageTest, AFailedStartShowsItsReasonWithRetryAndClose) {
  testing::RootFixture fixture;  // the configuration and the message tables of a run
  platform::ManualClock clock;
  std::vector<bool> sent;
  int quits = 0;
  // This page stands alone with its own clock and event sink. Its quit function just counts, so
  // the Close button does not end the test process.
  SplashPage page({.addAppInitEvent =
                       [&](const AppInitEvent& event) {
                         sent.push_back(std::holds_alternative<InitAppSdk>(event));
                       },
                   .clock = &clock,
                   .splashScreenConfig = config::SplashScreenConfig{true, true, true},
                   .quit = [&] { ++quits; }});
  page.resize(testing::kReferenceWidth, testing::kReferenceHeight);
  // isVisible() is true only while all ancestors are shown too, so without this the checks for
  // visible parts would fail whatever the page does.
  page.show();
  settle();
  // The panel exists from the start and is merely hidden, so showing a failure later means making
  // it visible and setting its text.
  ASSERT_NE(page.startFailurePanel(), nullptr);
  EXPECT_FALSE(page.startFailurePanel()->isVisible());

  page.showStartFailure("Cannot read the engine state: the state file is not readable");
  settle();
  EXPECT_TRUE(page.startFailurePanel()->isVisible());
  // The loader gives way to the panel but stays in the page, since Retry has to bring it back.
  EXPECT_FALSE(testing::widgetOf<kit::CircularSpinner>(&page)->isVisible());
  auto* text = page.findChild<QWidget*>("startFailureText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(dynamic_cast<kit::WlaTextView*>(text)->text(),
            "Cannot read the engine state: the state file is not readable");
  // The picture is for looking at; whether it could be saved is not checked.
  QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
  page.grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/splash_start_failure.png"));

  // Retry asks for a new start and brings the loader back.
  auto* retry = page.findChild<QWidget*>("startFailureRetry");
  ASSERT_NE(retry, nullptr);
  QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
  settle();
  // Exactly one event, and it comes from the button: the clock has not moved yet, so the page's
  // own one-second timer cannot have added one.
  EXPECT_EQ(sent, std::vector<bool>{true});
  EXPECT_FALSE(page.startFailurePanel()->isVisible());
  EXPECT_TRUE(testing::widgetOf<kit::CircularSpinner>(&page)->isVisible());

  // Close ends the program.
  page.showStartFailure("still refused");
  settle();
  auto* close = page.findChild<QWidget*>("startFailureClose");
  ASSERT_NE(close, nullptr);
  // The two seconds also pass the page's start timer, so the list of sent events is not looked at
  // again after this.
  clock.advance(2s);  // past the buttons' tap lock
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  settle();
  EXPECT_EQ(quits, 1);
}

TEST(RootLanguageTest, AChangeOfThePreferredLanguagesResolvesTheLanguageAgain) {
  // The options get a function that refers to this variable and not its value, so assigning to it
  // changes what the root view reads next time.
  std::optional<l10n::AppLocale> preferred = l10n::AppLocale(QStringLiteral("fr"));
  MyWidget::Options options;
  options.router = std::make_shared<AppRouter>();
  options.appInitBloc = std::make_shared<AppInitBloc>(AppInitBloc::Dependencies{});
  options.backend = QStringLiteral("vokas");
  options.pinLoginRegistered = [] { return false; };
  platform::ManualClock clock;
  options.clock = &clock;
  options.localeServices =
      std::make_shared<l10n::LocaleServices>([] { return QStringLiteral("de"); });
  options.preferredLocale = [&preferred] { return preferred; };
  // The constructor already resolves the language: French is in force right after it, without any
  // event having been processed.
  auto root = std::make_unique<MyWidget>(std::move(options));
  EXPECT_EQ(l10n::intl::MessageRegistry::instance().currentLocale(), "fr");
  EXPECT_EQ(l10n::S::current().titlebar_displayName(), "Banque Skelmar Rododez");

  preferred = l10n::AppLocale(QStringLiteral("it"));
  // Qt sends this event to widgets when the system's locale changes. sendEvent() delivers it
  // before it returns, so the checks need no settle(), and the event stays with the caller and can
  // be sent again.
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(root.get(), &change);
  EXPECT_EQ(l10n::intl::MessageRegistry::instance().currentLocale(), "it");
  EXPECT_EQ(l10n::S::current().titlebar_displayName(), "Banca Skelmar Rododez");

  // A language none of the configured ones: the configured default.
  preferred = l10n::AppLocale(QStringLiteral("es"));
  QApplication::sendEvent(root.get(), &change);
  EXPECT_EQ(l10n::intl::MessageRegistry::instance().currentLocale(), "de");
  // The root view goes before German is loaded again, so it takes no part in that last change.
  root.reset();
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));  // what the other tests expect
}

// The caller asks only whether a text is contained and joins the list for its failure message, so
// the order does not matter.
QStringList textsOf(const QWidget* page) {
  QStringList texts;
  for (const kit::WlaTextView* view : testing::widgetsOf<kit::WlaTextView>(page))
    texts << view->text();
  return texts;
}

// What is on the screen follows a change of the platform's languages: the window title, the
// offline view's text, the page on the stack and the sheet over it, down to texts that read the
// same in two languages (the sheet's blank title in French and Italian).
TEST(RootLanguageTest, WhatIsOnTheScreenFollowsAChangeOfLanguage) {
  std::optional<l10n::AppLocale> preferred = l10n::AppLocale(QStringLiteral("fr"));
  MyWidget::Options options;
  auto router = std::make_shared<AppRouter>();
  options.router = router;
  options.appInitBloc = std::make_shared<AppInitBloc>(AppInitBloc::Dependencies{});
  options.backend = QStringLiteral("vokas");
  options.pinLoginRegistered = [] { return false; };
  platform::ManualClock clock;
  options.clock = &clock;
  options.localeServices =
      std::make_shared<l10n::LocaleServices>([] { return QStringLiteral("de"); });
  options.preferredLocale = [&preferred] { return preferred; };
  // Fixes the window size for AppSizeWrapper, which keeps the test independent of the machine's
  // screen. It is static, hence the reset to nullopt at the end.
  AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  auto root = std::make_unique<MyWidget>(std::move(options));
  new AppSizeWrapper(*root, &MyWidget::windowTitle);
  root->navigator().setTransitionDuration(0);
  router->replaceAll({WelcomeRoute()});
  settle();
  // Kept through all steps, as is the sheet below: the widgets on the stack have to take the new
  // texts in place. A page rebuilt for each language would leave these pointers dangling.
  auto* page = dynamic_cast<WelcomePage*>(root->navigator().currentWidget());
  ASSERT_NE(page, nullptr);
  // A QPointer turns null when its object is deleted, so the check after settle() also notices a
  // sheet that closed again at once.
  const QPointer<BottomSheetRoute> sheetRoute = showMenuBottomSheet(
      root->navigator(),
      {.isLoggedIn = true, .textConfig = TextConfigModel::fromMessages(l10n::S::current())});
  settle();
  ASSERT_FALSE(sheetRoute.isNull());
  const auto* sheet = static_cast<MenuBottomSheet*>(sheetRoute->sheet());

  struct Step {
    const char* language;
    QString title;
    QString welcome;
    QString getStarted;
    QString offline;
    QString sheetTitle;
    QString help;
  };
  // The order matters for the English row: it follows Italian, so its German texts can only come
  // from the change to the default language. The window titles end in a blank, and the comparison
  // includes it.
  const Step steps[] = {
      {"fr", "Banque Skelmar Rododez ", "App «Banque Skelmar Rododez»", "Accepter",
       "Aucune connexion avec e-banking n'a pu être établie. Veuillez réessayer ultérieurement.",
       " ", " "},
      {"it", "Banca Skelmar Rododez ", "App «Banca Skelmar Rododez»", "Accetta",
       "Non è stato possibile collegarsi all'e-banking. Riprovi più tardi.", " ", " "},
      // English is not offered: an English desktop reads the configured default, German.
      {"en", "Skelmar Bank Rododez ", "Skelmar Bank Rododez App", "Akzeptieren",
       "Es konnte keine Verbindung zum E-Banking aufgebaut werden. Bitte versuchen Sie es später "
       "erneut.",
       " ", " "},
      {"de", "Skelmar Bank Rododez ", "Skelmar Bank Rododez App", "Akzeptieren",
       "Es konnte keine Verbindung zum E-Banking aufgebaut werden. Bitte versuchen Sie es später "
       "erneut.",
       " ", " "},
  };
  for (const Step& step : steps) {
    preferred = l10n::AppLocale(QString::fromLatin1(step.language));
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(root.get(), &change);
    // The event itself is handled at once, but updates it queues for the page and the sheet are
    // run here.
    settle();
    EXPECT_EQ(root->windowTitle(), step.title) << step.language;
    EXPECT_EQ(root->networkHandler().noNetworkMessage(), step.offline) << step.language;
    // Read anew in each step, so the list holds what the page shows in this language and not what
    // it held at the start.
    const QStringList texts = textsOf(page);
    EXPECT_TRUE(texts.contains(step.welcome))
        << step.language << " " << texts.join(u'|').toStdString();
    const auto* getStarted = testing::widgetOf<kit::WlaPrimaryButton>(page);
    ASSERT_NE(getStarted, nullptr);
    EXPECT_EQ(getStarted->params().label, step.getStarted) << step.language;
    const auto* description = testing::widgetOf<WelcomeDescription>(page);
    ASSERT_NE(description, nullptr);
    // Compared with the text put together for the language now in force, so the paragraph's
    // accessible name must have been renewed along with the language.
    EXPECT_EQ(description->accessibleName(), WelcomeDescription::plainText()) << step.language;
    EXPECT_EQ(sheet->header()->titleText()->text(), step.sheetTitle) << step.language;
    EXPECT_EQ(sheet->entries().front()->titleText()->text(), step.help) << step.language;
    // The accessible name is kept beside the visible text, so both are checked and cannot drift
    // apart.
    EXPECT_EQ(sheet->entries().front()->accessibleName(), step.help) << step.language;
  }
  root.reset();
  // Lifts the forced size, which would otherwise stay in force for tests that run later in the
  // same process.
  AppSizeService::forceWindowSizeForTesting(std::nullopt);
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));  // what the other tests expect
}

// ---- Welcome page -----------------------------------------------------------------------------

TEST(WelcomePageTest, TheButtonReplacesTheWelcomePageByTheActivationScreen) {
  testing::RootFixture fixture;
  fixture.router->replaceAll({WelcomeRoute()});
  settle();
  auto* page = dynamic_cast<WelcomePage*>(fixture.navigator().currentWidget());
  ASSERT_NE(page, nullptr);
  auto* button = testing::widgetOf<kit::WlaPrimaryButton>(page);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(fixture.root->focusWidget(), button);  // takes the focus when first shown
  // Without a position QTest clicks the middle of the button.
  QTest::mouseClick(button, Qt::LeftButton);
  settle();
  // ActivationRoute stands alone on the stack: the welcome page is replaced and not covered, so
  // there is nothing to go back to.
  EXPECT_EQ(fixture.navigator().routeNames(), QStringList{"ActivationRoute"});
}

TEST(WelcomePageTest, TheBandIsTheWindowHeightOver2_05) {
  // 640 / 2.05 is 312.195, which lies within the tolerance of 312.2.
  EXPECT_NEAR(WelcomeImage::bandHeight(640), 312.2, 0.05);
  testing::RootFixture fixture;
  fixture.router->replaceAll({WelcomeRoute()});
  settle();
  auto* band = testing::widgetOf<WelcomeImage>(fixture.navigator().currentWidget());
  ASSERT_NE(band, nullptr);
  // 750 / 2.05 is 365.85, so the widget's whole-number height is 366.
  EXPECT_EQ(band->height(), qRound(750 / 2.05));
  EXPECT_EQ(band->width(), testing::kReferenceWidth);
}

TEST(WelcomePageTest, TheParagraphRunsThePiecesTogetherWithoutSeparators) {
  struct Case {
    const char* language;
    const char* contains;
    const char* endsWith;
  };
  // The pieces bring their own blanks and nothing is added or trimmed between them: German
  // therefore has two blanks before the link, and French one before the full stop. In English the
  // message keys themselves come out, which shows directly that one piece follows the other
  // without a gap.
  const Case cases[] = {
      {"de", "gelesen haben und die  Nutzungsbedingungen akzeptieren.", "akzeptieren."},
      {"fr", "conditions d\u2019utilisation .", " ."},
      {"en", "splashScreen_terms1splashScreen_terms2", "splashScreen_terms5."},
  };
  for (const Case& row : cases) {
    l10n::S::load(l10n::AppLocale(QString::fromLatin1(row.language)));
    const QString text = WelcomeDescription::plainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8(row.contains))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(row.endsWith))) << text.toStdString();
  }
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
}

// Each link's focus ring is drawn whole around its words, also where a link starts a line at the
// column's edge; the paragraph's text keeps its place, 20 from the window's left like the texts
// around it.
TEST(WelcomePageTest, TheLinksFocusRingsAreDrawnWholeBesideTheText) {
  for (const char* language : {"de", "fr", "it"}) {
    SCOPED_TRACE(language);
    l10n::S::load(l10n::AppLocale(QString::fromLatin1(language)));
    testing::RootFixture fixture;
    fixture.router->replaceAll({WelcomeRoute()});
    settle();
    QWidget* page = fixture.navigator().currentWidget();
    auto* paragraph = testing::widgetOf<WelcomeDescription>(page);
    ASSERT_NE(paragraph, nullptr);
    // Starts at the paragraph's full width, the largest value that can matter, so the first link
    // already lowers it.
    int leftmostWords = paragraph->width();
    for (const char* anchor : {"privacy", "terms"}) {
      auto* target = paragraph->findChild<QWidget*>(QString::fromLatin1(anchor));
      ASSERT_NE(target, nullptr);
      const QRect words = paragraph->anchorRect(QString::fromLatin1(anchor));
      leftmostWords = qMin(leftmostWords, words.left());
      // The link's widget reaches 3 beyond its words on both sides to hold the ring. right() names
      // the last column inside for both rectangles, so words from 40 to 99 need a widget from 37
      // to 102.
      EXPECT_EQ(target->geometry().left(), words.left() - 3) << anchor;
      EXPECT_EQ(target->geometry().right(), words.right() + 3) << anchor;
    }
    // Where a link starts a line, its words begin where the paragraph's text does: 20 from the
    // window's edge, as the welcome text and the button do.
    const int textLeft = paragraph->mapTo(page, QPoint(leftmostWords, 0)).x();
    auto* button = testing::widgetOf<kit::WlaPrimaryButton>(page);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->mapTo(page, QPoint()).x(), 20);
    // No link may start left of the text column. Where a link does start a line at 20, its ring
    // begins at 17, so the paragraph widget has to reach further left than its text or the ring
    // would be cut off.
    EXPECT_GE(textLeft, 20);
    if (std::string(language) == "de") {
      EXPECT_EQ(textLeft, 20) << "the German privacy link starts the second line";
      auto* first = paragraph->findChild<QWidget*>(QStringLiteral("privacy"));
      // Gives the focus the way the Tab key does, so that the picture shows the link as a keyboard
      // user sees it.
      first->setFocus(Qt::TabFocusReason);
      settle();
      QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
      fixture.root->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/welcome_link_focused.png"));
    }
  }
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));
}

TEST(WelcomePageTest, TheLinksOpenThePrivacyAndTermsAddressesOfTheCurrentLanguage) {
  // Nothing in the run's registry: the page has the language from the root view, which resolves
  // it (French) with its locale services.
  framework::ServiceRegistry::instance().clear();
  // The test keeps its own share of the service: it asks it for the language below and still needs
  // it for openLink() once the root view is gone.
  auto locales = std::make_shared<l10n::LocaleServices>([] { return QStringLiteral("de"); });
  // Made outside the inner block, so it outlives the root view and also catches the call after it.
  FakeBrowser browser;
  {
    // A tap on each link of the paragraph as drawn.
    MyWidget::Options options;
    auto router = std::make_shared<AppRouter>();
    options.router = router;
    options.appInitBloc = std::make_shared<AppInitBloc>(AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("vokas");
    options.pinLoginRegistered = [] { return false; };
    platform::ManualClock clock;
    options.clock = &clock;
    options.localeServices = locales;
    options.preferredLocale = [] { return l10n::AppLocale(QStringLiteral("fr")); };
    auto root = std::make_unique<MyWidget>(std::move(options));
    root->navigator().setTransitionDuration(0);
    root->resize(testing::kReferenceWidth, testing::kReferenceHeight);
    root->show();
    router->replaceAll({WelcomeRoute()});
    settle();
    // The root view has resolved French into the very service handed to it, which is where the
    // links take their language from.
    EXPECT_EQ(locales->currentLocale(), l10n::AppLocale(QStringLiteral("fr")));
    auto* paragraph = testing::widgetOf<WelcomeDescription>(root->navigator().currentWidget());
    ASSERT_NE(paragraph, nullptr);
    for (const char* anchor : {"privacy", "terms"}) {
      // Searches for the link as drawn, row by row in steps of 2 down and 4 across, and both loops
      // stop at the first point that belongs to it. The click so follows the link when texts or
      // line breaks change.
      std::optional<QPoint> at;
      for (int y = 0; y < paragraph->height() && !at; y += 2) {
        for (int x = 0; x < paragraph->width() && !at; x += 4) {
          if (paragraph->anchorAt({x, y}) == anchor) at = QPoint(x, y);
        }
      }
      ASSERT_TRUE(at.has_value()) << anchor;
      QTest::mouseClick(paragraph, Qt::LeftButton, Qt::NoModifier, *at);
    }
    // A tap beside the links opens nothing. The exact list at the end would show an additional
    // address.
    QTest::mouseClick(paragraph, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));  // plain text
  }
  // A name that belongs to neither link is ignored, so the list at the end still holds just two
  // addresses.
  WelcomeDescription::openLink(QStringLiteral("elsewhere"), locales.get());
  l10n::S::load(l10n::AppLocale(QStringLiteral("de")));  // what the other tests expect
  EXPECT_EQ(browser.addresses(),
            (QStringList{"https://www.skelmar-bank.example/fr/juridique/confidentialite",
                         "https://www.skelmar-bank.example/fr/juridique/conditions-utilisation"}));
}

// ---- Localised links --------------------------------------------------------------------------

config::FeatureConfig featureConfig(const char* links) {
  // Starts from the configuration the process runs with, so everything but the links is filled in
  // as usual.
  QJsonObject json = config::FeatureConfig::instance().toJson();
  // The sample's own links are taken out first. A link the test does not mention then has no
  // record at all, instead of the sample's address.
  for (const char* key :
       {"supportUrl", "termsUrl", "conditionUrl", "privacyUrl", "forgotPinUrl", "transactionUrl"}) {
    json.remove(QLatin1String(key));
  }
  const QJsonObject extra = QJsonDocument::fromJson(QByteArray(links)).object();
  for (auto it = extra.begin(); it != extra.end(); ++it) json.insert(it.key(), it.value());
  auto config = config::FeatureConfig::fromJson(json);
  // The function returns a value, so ASSERT cannot be used here. A configuration that cannot be
  // read marks the test as failed, and an empty one is handed back so that it can go on.
  EXPECT_TRUE(config.has_value());
  return config.value_or(config::FeatureConfig{});
}

TEST(AppLinksServicesTest, OpensTheConfiguredAddressOfTheLanguageOrNothing) {
  // The sets of languages differ on purpose for the cases below: support has English alone, terms
  // has four languages, condition is left out, and the transaction address is one text for all
  // languages.
  const config::FeatureConfig config = featureConfig(R"json({
    "supportUrl": {"en": "https://bank.example/en/support"},
    "termsUrl": {"en": "https://bank.example/en/terms", "de": "https://bank.example/de/agb",
                 "fr": "https://bank.example/fr/cgu", "it": "https://bank.example/it/cg"},
    "privacyUrl": {"de": "http://bank.example/de/datenschutz", "fr": "javascript:alert(1)",
                   "it": "not an address"},
    "forgotPinUrl": {"de": "https://bank.example/de/pin"},
    "transactionUrl": "https://ebanking.example/transaction"
  })json");
  // A link names a kind, gives an address of its own, has both or has neither; each form occurs
  // below.
  struct Case {
    AppLinksServices::Link link;
    const char* language;
    const char* expected;  // nullptr: nothing opens
  };
  const Case cases[] = {
      {{.type = AppLinkType::support}, "en", "https://bank.example/en/support"},
      {{.type = AppLinkType::support}, "de", nullptr},  // only English configured
      {{.type = AppLinkType::terms}, "it", "https://bank.example/it/cg"},
      {{.type = AppLinkType::terms}, "es", nullptr},  // a fifth language
      {{.type = AppLinkType::sendTransaction}, "es", "https://ebanking.example/transaction"},
      {{.type = AppLinkType::condition}, "en", nullptr},  // no record
      {{.type = AppLinkType::forgotPassword}, "de", "https://bank.example/de/pin"},
      // The kind wins over a given address, even when the kind has none.
      {{.type = AppLinkType::condition, .dynamicUrl = "https://update.example/info"},
       "en",
       nullptr},
      {{.dynamicUrl = "https://update.example/info"}, "de", "https://update.example/info"},
      // Only https addresses are opened.
      {{.type = AppLinkType::privacy}, "de", nullptr},
      {{.type = AppLinkType::privacy}, "fr", nullptr},
      {{.type = AppLinkType::privacy}, "it", nullptr},
      {{.dynamicUrl = "file:///etc/passwd"}, "en", nullptr},
      {{.dynamicUrl = "https://"}, "en", nullptr},
      {{}, "en", nullptr},
  };
  for (const Case& row : cases) {
    // A new one for each row, so its list starts empty and an address from the row before cannot
    // be counted again.
    FakeBrowser browser;
    AppLinksServices::handleLinks(row.link, config, QString::fromLatin1(row.language));
    // An empty list stands for nothing opened, so one comparison covers both outcomes and also
    // catches an address opened twice.
    const QStringList expected =
        row.expected != nullptr ? QStringList{QString::fromLatin1(row.expected)} : QStringList{};
    // The kind is optional, so the failure message tests it before reading it.
    EXPECT_EQ(browser.addresses(), expected)
        << (row.link.type ? toString(*row.link.type).toStdString() : std::string("dynamic"))
        << " in " << row.language;
  }
}

TEST(AppLinksServicesTest, KindsHaveTheirTextForms) {
  // The text form carries the type's name in front of the kind's.
  EXPECT_EQ(toString(AppLinkType::support), "AppLinkType.support");
  EXPECT_EQ(toString(AppLinkType::sendTransaction), "AppLinkType.sendTransaction");
  EXPECT_EQ(toString(AppLinkType::forgotPassword), "AppLinkType.forgotPassword");
}

// ---- Version label ----------------------------------------------------------------------------

TEST(AppVersionLabelTest, TheBuildNumberIsShownUnlessItIsZero) {
  // A build number of 0 also drops the blank and the brackets, so the version stands alone.
  EXPECT_EQ(AppVersionLabel::versionText("2.3.1", 0), "2.3.1");
  EXPECT_EQ(AppVersionLabel::versionText("2.3.1", 57), "2.3.1 (57)");
  AppVersionLabel label;
  label.show();
  settle();
  // The expected text has the brackets in any case, so it fits as long as the sample
  // configuration's build number is not 0.
  EXPECT_EQ(label.shownText(),
            AppVersionLabel::packageVersion() + " (" +
                QString::number(config::AppVersionConfig::instance().displayBuildNumber) + ")");
}

}  // namespace
}  // namespace rododez::shell
