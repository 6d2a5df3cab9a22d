// The shell's screens walked through Qt's accessibility interface: the splash and welcome pages
// and the popups expose every control with a role and a name, and can be used by keyboard alone.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QTest>

#include "fakes/accessibility_walk.h"
#include "fakes/focus_ring.h"
#include "kit/buttons/wla_primary_button.h"
#include "l10n/locale_services.h"
#include "platform/browser.h"
#include "screens_test_support.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/splash/ui/splash_page.h"
#include "shell/features/welcome/ui/welcome_page.h"

namespace rododez::shell {
namespace {

using rododez::testing::accessibilityFindings;
using rododez::testing::describe;
using rododez::testing::interactiveControls;
using testing::RootFixture;
using testing::settle;

QStringList controlNames(QWidget* root) {
  QStringList names;
  for (const auto& control : interactiveControls(root)) names << control.name;
  return names;
}

TEST(ScreenAccessibilityTest, TheSplashPageHasNothingToOperate) {
  RootFixture fixture;
  ASSERT_NE(dynamic_cast<SplashPage*>(fixture.navigator().currentWidget()), nullptr);
  EXPECT_TRUE(interactiveControls(fixture.root.get()).empty())
      << controlNames(fixture.root.get()).join(", ").toStdString();
}

TEST(ScreenAccessibilityTest, TheWelcomePageIsReadAndOperatedWithoutAMouse) {
  struct Browser {
    QList<QUrl> opened;
    platform::Browser::Opener previous = platform::Browser::setOpener([this](const QUrl& url) {
      opened.append(url);
      return true;
    });
    ~Browser() { platform::Browser::setOpener(previous); }
  } browser;
  auto locales = std::make_shared<l10n::LocaleServices>([] { return QStringLiteral("en"); });
  locales->resolutionCallback(l10n::AppLocale(QStringLiteral("en")),
                              {l10n::AppLocale(QStringLiteral("en"))});
  {
    RootFixture fixture;
    // The links open in English, while the texts stay in the language the run has loaded.
    fixture.router->setPage<WelcomeRoute>([&fixture, locales] {
      return new WelcomePage({.router = fixture.router.get(), .localeServices = locales});
    });
    fixture.router->replaceAll({WelcomeRoute()});
    settle();
    auto* page = dynamic_cast<WelcomePage*>(fixture.navigator().currentWidget());
    ASSERT_NE(page, nullptr);
    const auto findings = accessibilityFindings(fixture.root.get());
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();

    // The paragraph is read as one text; its two links are stops of their own over the linked
    // words.
    auto* paragraph = testing::widgetOf<WelcomeDescription>(page);
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(paragraph)->text(QAccessible::Name),
              WelcomeDescription::plainText());
    QList<QWidget*> links;
    for (const auto& control : interactiveControls(page)) {
      if (control.role == QAccessible::Link) links << control.widget;
    }
    ASSERT_EQ(links.size(), 2);
    for (QWidget* link : links) {
      // Across the stop's middle line only its own link is hit (and the rest of its line is not).
      QSet<QString> hit;
      const QRect box = link->geometry();
      for (int x = box.left(); x <= box.right(); ++x)
        hit.insert(paragraph->anchorAt({x, box.center().y()}));
      hit.remove(QString());
      EXPECT_EQ(hit, QSet<QString>{link->objectName()}) << "the stop lies over its link";
    }

    // Tab from the button reaches both links; Space on each opens its address.
    auto* button = testing::widgetOf<kit::WlaPrimaryButton>(page);
    ASSERT_EQ(fixture.root->focusWidget(), button);
    QSet<QWidget*> reached;
    for (int i = 0; i < 6 && reached.size() < 2; ++i) {
      QTest::keyClick(fixture.keyTarget(), Qt::Key_Tab);
      if (!links.contains(fixture.root->focusWidget())) continue;
      reached.insert(fixture.root->focusWidget());
      QTest::keyClick(fixture.keyTarget(), Qt::Key_Space);
    }
    EXPECT_TRUE(reached.contains(links[0]) && reached.contains(links[1]));
    EXPECT_EQ(browser.opened.size(), 2);
    links[1]->setFocus(Qt::TabFocusReason);
    settle();
    QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
    EXPECT_TRUE(fixture.root->grab().toImage().save(
        QStringLiteral(RODODEZ_SCREENS_DIR "/welcome_link_focus.png")));

    // A dialog closed by keyboard hands the focus back to where it was when the dialog opened.
    button->setFocus(Qt::TabFocusReason);
    fixture.root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Try again", {}});
    settle();
    ASSERT_NE(fixture.topDialog(), nullptr);
    EXPECT_TRUE(fixture.topDialog()->isAncestorOf(fixture.root->focusWidget()));
    QTest::keyClick(fixture.keyTarget(), Qt::Key_Tab);
    QTest::keyClick(fixture.keyTarget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(fixture.topDialog(), nullptr);
    EXPECT_EQ(fixture.root->focusWidget(), button);

    // Enter on the button goes on to activation.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    settle();
    EXPECT_EQ(fixture.navigator().routeNames(), QStringList{"ActivationRoute"});
  }
}

TEST(ScreenAccessibilityTest, EveryPopupButtonIsNamedAndTabStaysInsideTheDialog) {
  RootFixture fixture;
  int pressed = 0;
  struct Case {
    const char* what;
    std::function<void()> open;
    QStringList buttons;
    QString startsOn;   // the button a Return meets as the dialog opens; none: the dialog itself
    QString pressedBy;  // a button with a callback of its own
  };
  const std::vector<Case> cases = {
      {"one button",
       [&] {
         fixture.root->popupBloc().add(
             ShowSingleButtonPopupEvent{"Error", "Try again", [&] { ++pressed; }});
       },
       {"OK"},
       "OK",
       "OK"},
      {"two buttons",
       [&] {
         fixture.root->popupBloc().add(ShowDoubleButtonPopupEvent{
             "Remove?", "Sure?", [&] { ++pressed; }, "Remove", "Cancel"});
       },
       {"Cancel", "Remove"},
       "",
       "Remove"},
      {"three buttons",
       [&] {
         fixture.root->popupBloc().add(
             ShowTripleButtonPopupEvent{"Update", "New version", [&] { ++pressed; }, "Now",
                                        [&] { ++pressed; }, "Later", [&] { ++pressed; }, "Info"});
       },
       {"Later", "Now", "Info"},
       "",
       "Later"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.open();
    settle();
    DialogRoute* dialog = fixture.topDialog();
    ASSERT_NE(dialog, nullptr);
    const auto findings = accessibilityFindings(dialog);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    QStringList buttons;
    for (const auto& control : interactiveControls(dialog)) {
      if (control.role == QAccessible::Button) buttons << control.name;
    }
    EXPECT_EQ(buttons, c.buttons);
    // A dialog that Return answers opens on that button, whose ring shows where the key acts,
    // however it was opened; one that Return must not answer opens on itself.
    QWidget* start = fixture.root->focusWidget();
    ASSERT_NE(start, nullptr);
    if (c.startsOn.isEmpty()) {
      EXPECT_EQ(start, dialog);
    } else {
      EXPECT_EQ(QAccessible::queryAccessibleInterface(start)->text(QAccessible::Name), c.startsOn);
      EXPECT_TRUE(rododez::testing::showsFocus(start));
    }

    // Tab goes round the dialog's own buttons only, never to the page beneath.
    for (int i = 0; i < 2 * c.buttons.size() + 2; ++i) {
      QTest::keyClick(fixture.keyTarget(), Qt::Key_Tab);
      EXPECT_TRUE(dialog->isAncestorOf(fixture.root->focusWidget()));
    }
    // Space on a button does what a tap does.
    for (int i = 0; i < 4 && QAccessible::queryAccessibleInterface(fixture.root->focusWidget())
                                     ->text(QAccessible::Name) != c.pressedBy;
         ++i) {
      QTest::keyClick(fixture.keyTarget(), Qt::Key_Tab);
    }
    const int before = pressed;
    QTest::keyClick(fixture.root->focusWidget(), Qt::Key_Space);
    settle();
    EXPECT_EQ(pressed, before + 1) << c.pressedBy.toStdString();
    while (fixture.topDialog() != nullptr) {
      fixture.topDialog()->close();
      settle();
    }
  }
  // The one-button dialog, its OK focused, is read out as an alert with its title.
  fixture.root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Try again", {}});
  settle();
  QWidget* focused = fixture.root->focusWidget();
  ASSERT_NE(focused, nullptr);
  QWidget* alert = focused->parentWidget();
  while (alert != nullptr &&
         QAccessible::queryAccessibleInterface(alert)->role() != QAccessible::AlertMessage) {
    alert = alert->parentWidget();
  }
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(alert)->text(QAccessible::Name), "Error");
}

}  // namespace
}  // namespace rododez::shell
