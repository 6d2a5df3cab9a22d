// The account screens after the login, in the running program over the stand-in engine with
// three enrolled users: the PIN change from the dashboard's settings, removing users from the
// login list, the factory reset, the settings and help screens.

#include "account/account_test_support.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/edit_user/ui/edit_user_page.h"
#include "account/features/factory_reset/ui/factory_reset_page.h"
#include "account/features/internal/screen_layout.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/menu/ui/menu_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "config/feature_config.h"
#include "fakes/accessibility_walk.h"
#include "fakes/tab_walk.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/scale/size_scale_service.h"
#include "kit/scale/size_scale_wrapper.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/tap_lock.h"
#include "platform/browser.h"
#include "shell/core/services/app_links_services.h"
#include "shell/core/widgets/desktop/app_size_wrapper.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rododez::account::testing {
namespace {

const QList<std::pair<QString, QString>> kUsers = {
    {"alice", "135790"}, {"bob", "246801"}, {"carol", "975310"}};
constexpr const char* kNewPin = "Neu2024pass";

QString pinOf(const QString& userId) {
  for (const auto& [id, pin] : kUsers) {
    if (id == userId) return pin;
  }
  return {};
}

// Enrols again whichever of the three users the tests before removed.
bool enrolMissingUsers(bridge::SdkHandlerRepo& repo) {
  for (const auto& [userId, pin] : kUsers) {
    if (engineUsers().contains(userId)) continue;
    const auto added = QCoro::waitFor(
        repo.activateMultiUserWithPinFlow(kActivationCode, true, pin, kTenant, userId));
    if (!added.has_value()) return false;
  }
  return true;
}

QList<int> accountRequests() {
  QList<int> ids;
  for (int id : requestIds()) {
    if (id == 1 || id == 11 || id == 12) ids.append(id);
  }
  return ids;
}

class AccountFlowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RunningApp::start(kUsers);
    useLanguage("de");
  }
  static void TearDownTestSuite() { RunningApp::stop(); }

  void SetUp() override {
    useLanguage("de");
    control({{"command", "setAccountEngine"}, {"enabled", true}});
    control({{"command", "clearScripts"}});
    ASSERT_TRUE(app().restartToLogin());
    control({{"command", "clearRecords"}});
  }
  void TearDown() override { control({{"command", "clearScripts"}}); }

  static RunningApp& app() { return RunningApp::instance(); }

  static void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  static void type(kit::WlaSecureTextFieldWrapper* field, const QString& text) {
    QTest::keyClicks(field->field(), text);
    settle();
  }
  static bool waitForPopup() {
    return runUntil([] { return app().popup().has_value() && !app().loadingShown(); });
  }
  static bool closePopup(int button = -1) {
    app().pressPopupButton(button);
    return runUntil([] { return !app().popup().has_value(); });
  }

  // Logs the selected user in and opens the settings from the dashboard's header.
  static SettingsPage* settingsFromTheDashboard(const QString& pin) {
    LoginPage* login = app().page<LoginPage>();
    if (login == nullptr) return nullptr;
    QTest::keyClicks(login->pinField()->field(), pin);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    if (!app().waitForStack({"DashboardRoute"})) return nullptr;
    auto* dashboard = app().page<DashboardPage>();
    if (dashboard == nullptr) return nullptr;
    QTest::mouseClick(dashboard->header()->trailingButton(), Qt::LeftButton);
    if (!app().waitForStack({"DashboardRoute", "SettingsRoute"})) return nullptr;
    return app().page<SettingsPage>();
  }

  // The user the login screen has chosen.
  static QString loggedInCandidate() {
    LoginPage* login = app().page<LoginPage>();
    return login == nullptr ? QString() : login->bloc().state().selectedUser.userId;
  }

  static void fillChangePin(ChangePinPage* page, const QString& current, const QString& fresh,
                            const QString& confirm) {
    type(page->currentPinField(), current);
    type(page->newPinField(), fresh);
    type(page->confirmPinField(), confirm);
  }
};

// Every account screen through Qt's accessibility interface: each control a customer operates has
// a role, a name and a place in the Tab chain. Each screen is reached from the login screen; this
// runs first, while every user still has the PIN enrolled.
TEST_F(AccountFlowsTest, EveryScreenNamesEachControlACustomerOperates) {
  const auto openList = [] { click(app().page<LoginPage>()->usernameDropdown()->field()); };
  const auto listAction = [openList](int row) {
    return [openList, row] {
      openList();
      click(app().page<LoginPage>()->usernameDropdown()->actionRows().value(row));
    };
  };
  const auto loginSettings = [] { click(app().page<LoginPage>()->header()->trailingButton()); };
  const auto dashboardSettings = [] {
    ASSERT_NE(settingsFromTheDashboard(pinOf(loggedInCandidate())), nullptr);
  };
  struct Screen {
    const char* name;
    std::function<void()> open;
    QStringList stack;
  };
  const std::vector<Screen> screens = {
      {"login", [] {}, {"LoginRoute"}},
      {"login with the user list open", openList, {"LoginRoute"}},
      {"adding a user", listAction(0), {"LoginRoute", "ActivationRoute"}},
      {"edit users", listAction(1), {"LoginRoute", "EditUserRoute"}},
      {"settings from the login", loginSettings, {"LoginRoute", "SettingsRoute"}},
      {"help menu",
       [loginSettings] {
         loginSettings();
         ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
         click(app().page<SettingsPage>()->helpEntry());
       },
       {"LoginRoute", "SettingsRoute", "MenuRoute"}},
      {"factory reset",
       [loginSettings] {
         loginSettings();
         ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
         click(app().page<SettingsPage>()->factoryResetEntry());
       },
       {"LoginRoute", "SettingsRoute", "FactoryResetRoute"}},
      {"dashboard",
       [] {
         LoginPage* login = app().page<LoginPage>();
         QTest::keyClicks(login->pinField()->field(), pinOf(loggedInCandidate()));
         QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
       },
       {"DashboardRoute"}},
      {"settings from the dashboard", dashboardSettings, {"DashboardRoute", "SettingsRoute"}},
      {"change PIN",
       [dashboardSettings] {
         dashboardSettings();
         click(app().page<SettingsPage>()->changePinEntry());
       },
       {"DashboardRoute", "SettingsRoute", "ChangePinRoute"}},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    ASSERT_TRUE(app().restartToLogin());
    screen.open();
    ASSERT_TRUE(app().waitForStack(screen.stack));
    settle();
    const auto findings = rododez::testing::accessibilityFindings(&app().root());
    EXPECT_TRUE(findings.empty()) << rododez::testing::describe(findings).toStdString();
    for (const auto& control : rododez::testing::interactiveControls(&app().root())) {
      for (const auto& [user, pin] : kUsers)
        EXPECT_FALSE(control.name.contains(pin)) << control.path.toStdString();
    }
  }
  // The user list open by keyboard is walked as well: it is a window of its own when shown.
  ASSERT_TRUE(app().restartToLogin());
  openList();
  if (QWidget* panel = app().page<LoginPage>()->usernameDropdown()->panel();
      panel != nullptr && panel->isWindow()) {
    const auto findings = rododez::testing::accessibilityFindings(panel);
    EXPECT_TRUE(findings.empty()) << rododez::testing::describe(findings).toStdString();
  }
}

// Each screen that waits for the engine, replaced while its request is out (an engine restart or
// the idle time-out replaces the route stack): the late answer reaches neither the page nor its
// state machine. Its failure is still told over what replaced them, since the engine's dialogue
// was cut short. This runs while every user still has the PIN enrolled, and changes none.
TEST_F(AccountFlowsTest, AScreenReplacedWhileTheEngineWorksIsLeftAloneByTheLateAnswer) {
  struct Case {
    const char* name;
    std::function<QWidget*()> open;     // the screen, ready for its request
    std::function<void(QWidget*)> ask;  // starts the request
    int requestId;
  } cases[] = {
      {"change PIN",
       []() -> QWidget* {
         const QString pin = pinOf(loggedInCandidate());
         SettingsPage* settings = settingsFromTheDashboard(pin);
         if (settings == nullptr) return nullptr;
         click(settings->changePinEntry());
         if (!app().waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}))
           return nullptr;
         ChangePinPage* page = app().page<ChangePinPage>();
         fillChangePin(page, pin, kNewPin, kNewPin);
         return page;
       },
       [](QWidget* page) {
         QTest::mouseClick(static_cast<ChangePinPage*>(page)->changeButton(), Qt::LeftButton);
       },
       19},
      {"edit users",
       []() -> QWidget* {
         click(app().page<LoginPage>()->usernameDropdown()->field());
         click(app().page<LoginPage>()->usernameDropdown()->actionRows().value(1));
         if (!app().waitForStack({"LoginRoute", "EditUserRoute"})) return nullptr;
         EditUserPage* page = app().page<EditUserPage>();
         click(page->rows().front()->trailingButton());
         return waitForPopup() ? page : nullptr;
       },
       [](QWidget*) { QTest::mouseClick(app().popup()->buttons.at(1), Qt::LeftButton); }, 11},
      {"factory reset",
       []() -> QWidget* {
         click(app().page<LoginPage>()->header()->trailingButton());
         if (!app().waitForStack({"LoginRoute", "SettingsRoute"})) return nullptr;
         click(app().page<SettingsPage>()->factoryResetEntry());
         if (!app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}))
           return nullptr;
         return app().page<FactoryResetPage>();
       },
       [](QWidget* page) {
         QTest::mouseClick(static_cast<FactoryResetPage*>(page)->resetButton(), Qt::LeftButton);
       },
       11},
  };
  const QStringList users = engineUsers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(app().restartToLogin());
    QPointer<QWidget> page = c.open();
    ASSERT_FALSE(page.isNull());
    // The engine keeps the request unanswered until the screen has gone.
    control({{"command", "setAccountEngine"}, {"enabled", false}});
    control({{"command", "clearRecords"}});
    c.ask(page);
    ASSERT_TRUE(runUntil([&] { return requested(c.requestId); }));
    app().navigator().replaceAll(
        {{"ReplacedRoute", framework::placeholderPage("ReplacedRoute"), false}},
        framework::Transition::None);
    settle();
    ASSERT_TRUE(page.isNull());
    control({{"command", "postError"}, {"text", "engine gone"}});
    control({{"command", "setAccountEngine"}, {"enabled", true}});
    ASSERT_TRUE(waitForPopup());
    EXPECT_EQ(app().navigator().routeNames().front(), "ReplacedRoute");
    EXPECT_EQ(app().popup()->message,
              "Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu");
    ASSERT_TRUE(closePopup());
    drain();
    EXPECT_EQ(app().navigator().routeNames(), QStringList{"ReplacedRoute"});
    EXPECT_EQ(engineUsers(), users);
  }
}

// A page with PIN fields and a footer, shown while the desktop's text size changes: the fields
// become 40 x T high and the footer S x 74 x T / 1.3 (T above 1.5); back at normal size both
// return. A wide window leaves them as they are (they follow S, the window's height).
TEST_F(AccountFlowsTest, TheChangePinPageFollowsTheDesktopsTextSizeWhileShown) {
  SettingsPage* settings = settingsFromTheDashboard(pinOf(loggedInCandidate()));
  ASSERT_NE(settings, nullptr);
  click(settings->changePinEntry());
  ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
  ChangePinPage* page = app().page<ChangePinPage>();
  ASSERT_NE(page, nullptr);
  auto* footer = rododez::testing::widgetOf<internal::ScreenFooter>(page);
  ASSERT_NE(footer, nullptr);

  struct Step {
    double textScale;
    int field;
    int footer;
    const char* screenshot;
  };
  const Step steps[] = {{1.0, 40, 74, nullptr},
                        {2.0, 80, 114, "change_pin_text_scale_2"},  // 74 x 2 / 1.3 = 113.8
                        {1.5, 60, 74, nullptr},
                        {1.0, 40, 74, nullptr}};
  for (const Step& step : steps) {
    kit::SizeScaleService::setTextScaleFactorProvider([step] { return step.textScale; });
    kit::SizeScaleWrapper::rescaleAllWindows();
    settle();
    for (auto* field : {page->currentPinField(), page->newPinField(), page->confirmPinField()}) {
      EXPECT_EQ(field->height(), step.field) << step.textScale;
    }
    EXPECT_EQ(footer->height(), step.footer) << step.textScale;
    if (step.screenshot != nullptr) app().saveScreenshot(step.screenshot);
  }
  kit::SizeScaleService::setTextScaleFactorProvider({});

  // The window keeps its computed size: the size keeper re-applies it on focus changes and once
  // more 200 ms later (a pending re-apply would undo a wider window whenever the machine is slow
  // enough), so it goes before the window is made wide.
  delete app().root().findChild<shell::AppSizeWrapper*>();
  app().root().setFixedSize(840, 750);
  settle();
  ASSERT_EQ(app().root().width(), 840);
  EXPECT_EQ(page->currentPinField()->height(), 40);
  EXPECT_EQ(footer->height(), 74);
  EXPECT_EQ(footer->width(), 840);
  app().saveScreenshot("change_pin_wide");
  app().root().setFixedSize(432, 750);
  settle();
}

// Tab on the PIN screens follows the order on the screen: each field, then its own show/hide
// toggle, then the next field, so what is typed after the toggle lands in the next field; the
// change-PIN fields line up with the button and the other screens, 20 from the left.
TEST_F(AccountFlowsTest, TabGoesFromEachPinFieldToItsToggleAndTheChangePinFieldsLineUp) {
  LoginPage* login = app().page<LoginPage>();
  ASSERT_NE(login, nullptr);
  type(login->pinField(), QStringLiteral("1"));  // the toggle shows once the field holds something
  ASSERT_TRUE(login->pinField()->iconButton()->isVisible());
  EXPECT_TRUE(rododez::testing::eachFieldThenItsToggle({login->pinField()->field()},
                                                       {login->pinField()->iconButton()}));
  login->pinField()->field()->clear();
  settle();

  SettingsPage* settings = settingsFromTheDashboard(pinOf(loggedInCandidate()));
  ASSERT_NE(settings, nullptr);
  click(settings->changePinEntry());
  ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
  ChangePinPage* page = app().page<ChangePinPage>();
  ASSERT_NE(page, nullptr);
  const QList<kit::WlaSecureTextFieldWrapper*> wrappers{
      page->currentPinField(), page->newPinField(), page->confirmPinField()};
  // Tab from each field reaches its own toggle, the next Tab the next field, where what is typed
  // lands.
  type(page->currentPinField(), QStringLiteral("a"));
  for (int i = 1; i < wrappers.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), wrappers[i - 1]->iconButton()) << i;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    settle();
    EXPECT_EQ(wrappers[i]->heldCharacters(), QStringList{QStringLiteral("b")}) << i;
  }
  QList<QWidget*> fields;
  QList<QWidget*> toggles;
  for (auto* wrapper : wrappers) {
    fields.append(wrapper->field());
    toggles.append(wrapper->iconButton());
  }
  EXPECT_TRUE(rododez::testing::eachFieldThenItsToggle(fields, toggles));
  // Walking the screen changed nothing: every field keeps what was typed.
  for (auto* wrapper : wrappers) EXPECT_EQ(wrapper->heldCharacters().size(), 1);
  EXPECT_FALSE(page->changeButton()->isDisabled());

  QWidget* window = page->window();
  const QRect button(page->changeButton()->mapTo(window, QPoint()), page->changeButton()->size());
  EXPECT_EQ(button.left(), 20);
  for (auto* wrapper : wrappers) {
    const QPoint topLeft = wrapper->mapTo(window, QPoint());
    EXPECT_EQ(topLeft.x(), button.left());
    EXPECT_EQ(topLeft.x() + wrapper->width(), button.left() + button.width());
  }
  app().saveScreenshot("change_pin_keyboard");
  QTest::mouseClick(page->header()->trailingButton(), Qt::LeftButton);
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
}

TEST_F(AccountFlowsTest, APinChangedFromTheDashboardSettingsIsTheOneTheNextLoginNeeds) {
  const QString user = app().page<LoginPage>()->bloc().state().selectedUser.userId;
  const QString oldPin = pinOf(user);
  SettingsPage* settings = settingsFromTheDashboard(oldPin);
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(settings->changePinEntry(), nullptr);
  EXPECT_EQ(settings->factoryResetEntry(), nullptr);
  ASSERT_NE(settings->logoutButton(), nullptr);
  EXPECT_EQ(settings->changePinEntry()->titleText()->text(), "Passwort ändern");
  app().saveScreenshot("settings_logged_in");

  click(settings->changePinEntry());
  ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
  ChangePinPage* page = app().page<ChangePinPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->changeButton()->isDisabled());
  EXPECT_EQ(QApplication::focusWidget(), page->currentPinField()->field());
  app().saveScreenshot("change_pin");

  struct Case {
    const char* name;
    QString current;
    QString fresh;
    QString confirm;
    QString title;
    QString message;
    bool engineAsked;
  } cases[] = {
      {"mismatch before weakness", oldPin, "abc", "abd", "Fehler", "Passwort stimmt nicht überein.",
       false},
      {"weak", oldPin, "abc", "abc", "Ungenügendes Passwort",
       "Ihr Passwort verstösst gegen die Bedingungen für die Passwortvergabe.", false},
      {"wrong current PIN", "000000", kNewPin, kNewPin, "Falsche PIN",
       "Login fehlgeschlagen\nSie haben noch 2 Versuch(e).", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control({{"command", "clearRecords"}});
    fillChangePin(page, c.current, c.fresh, c.confirm);
    EXPECT_FALSE(page->changeButton()->isDisabled());
    click(page->changeButton());
    ASSERT_TRUE(waitForPopup());
    EXPECT_EQ(app().popup()->title, c.title);
    EXPECT_EQ(app().popup()->message, c.message);
    if (c.name == std::string("wrong current PIN"))
      app().saveScreenshot("change_pin_wrong_current_de");
    EXPECT_TRUE(page->currentPinField()->heldCharacters().isEmpty());
    EXPECT_TRUE(page->newPinField()->heldCharacters().isEmpty());
    EXPECT_TRUE(page->confirmPinField()->heldCharacters().isEmpty());
    EXPECT_TRUE(page->changeButton()->isDisabled());
    ASSERT_TRUE(closePopup());
    drain();
    EXPECT_EQ(requested(20), c.engineAsked);
    EXPECT_EQ(requested(1), c.engineAsked) << "a refused change cancels the engine's dialogue";
    // The tap lock of the button lets the next case's tap through.
    app().clock().advance(kit::TapLock::kLockTime);
  }

  // An engine that fails the change: the indicator closes and the customer is told.
  scriptReply({{"requestId", 20}, {"status", 39}});
  fillChangePin(page, oldPin, kNewPin, kNewPin);
  click(page->changeButton());
  ASSERT_TRUE(waitForPopup());
  EXPECT_EQ(app().popup()->title, "Fehler");
  EXPECT_EQ(app().popup()->message,
            "Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu");
  ASSERT_TRUE(closePopup());
  app().clock().advance(kit::TapLock::kLockTime);

  // The right current PIN and a strong new one: success, and OK returns to the settings.
  fillChangePin(page, oldPin, kNewPin, kNewPin);
  QTest::keyClick(page->confirmPinField()->field(), Qt::Key_Return);  // Enter submits as well
  ASSERT_TRUE(waitForPopup());
  EXPECT_EQ(app().popup()->title, "Erfolgreich");
  EXPECT_EQ(app().popup()->message, "Ihr Passwort wurde erfolgreich geändert.");
  app().pressPopupButton();
  ASSERT_TRUE(app().waitForStack({"DashboardRoute", "SettingsRoute"}));

  // The logout from the settings leads back to the login screen.
  settings = app().page<SettingsPage>();
  click(settings->logoutButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  ASSERT_TRUE(runUntil([] { return !app().loadingShown(); }));

  // The old PIN is refused now, the new one logs in.
  LoginPage* login = app().page<LoginPage>();
  ASSERT_EQ(login->bloc().state().selectedUser.userId, user);
  QTest::keyClicks(login->pinField()->field(), oldPin);
  QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
  ASSERT_TRUE(waitForPopup());
  EXPECT_EQ(app().popup()->message, "Login fehlgeschlagen\nSie haben noch 2 Versuch(e).");
  ASSERT_TRUE(closePopup());
  QTest::keyClicks(login->pinField()->field(), kNewPin);
  QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
  ASSERT_TRUE(app().waitForStack({"DashboardRoute"}));
}

TEST_F(AccountFlowsTest, OneOfThreeUsersIsRemovedAfterItsConfirmation) {
  LoginPage* login = app().page<LoginPage>();
  ASSERT_EQ(login->bloc().state().usersList.size(), 3);
  click(login->usernameDropdown()->field());
  ASSERT_EQ(login->usernameDropdown()->actionRows().size(), 2);
  click(login->usernameDropdown()->actionRows().at(1));
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "EditUserRoute"}));
  EXPECT_EQ(login->usernameDropdown()->panel(), nullptr)
      << "the list closes before the next screen";
  EditUserPage* edit = app().page<EditUserPage>();
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->rows().size(), 3);
  app().saveScreenshot("edit_users");

  auto rowOf = [&](const QString& userId) -> kit::WlaMenuItem* {
    for (kit::WlaMenuItem* row : app().page<EditUserPage>()->rows()) {
      if (row->titleText()->text() == userId) return row;
    }
    return nullptr;
  };
  // A tap on the row itself does nothing; only its remove control asks.
  click(rowOf("bob"));
  EXPECT_FALSE(app().popup().has_value());
  click(rowOf("bob")->trailingButton());
  ASSERT_TRUE(waitForPopup());
  EXPECT_EQ(app().popup()->title, "Vertrag löschen?");
  EXPECT_EQ(app().popup()->message, "Möchten Sie diesen Vertrag wirklich löschen?");
  ASSERT_EQ(app().popup()->buttons.size(), 2);
  EXPECT_EQ(app().popup()->buttons.at(0)->label(), "Abbrechen");
  EXPECT_EQ(app().popup()->buttons.at(1)->label(), "Löschen");
  app().saveScreenshot("edit_users_confirm");
  ASSERT_TRUE(closePopup(0));
  drain();
  EXPECT_FALSE(requested(11)) << "cancelling leaves the engine untouched";
  EXPECT_EQ(engineUsers().size(), 3);

  click(rowOf("bob")->trailingButton());
  ASSERT_TRUE(waitForPopup());
  ASSERT_TRUE(closePopup(1));
  ASSERT_TRUE(runUntil([&] { return app().page<EditUserPage>()->rows().size() == 2; }));
  EXPECT_TRUE(runUntil([] { return !app().loadingShown(); }));
  EXPECT_EQ(rowOf("bob"), nullptr);
  EXPECT_FALSE(engineUsers().contains("bob"));
  EXPECT_EQ(engineUsers().size(), 2);

  // Escape goes back to the login screen below, whose user list no longer offers bob.
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(&app().root()),
                  Qt::Key_Escape);
  settle();
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  ASSERT_EQ(app().page<LoginPage>(), login);
  click(login->usernameDropdown()->field());
  QStringList offered;
  for (QWidget* row : login->usernameDropdown()->userRows()) offered.append(row->accessibleName());
  EXPECT_EQ(offered.size(), 2);
  EXPECT_FALSE(offered.contains("bob"));
  EXPECT_NE(login->bloc().state().selectedUser.userId, "bob");
  app().saveScreenshot("edit_users_back_to_login");

  // Done, from the screen opened again: the login screen lists the two that are left.
  click(login->usernameDropdown()->actionRows().at(1));
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "EditUserRoute"}));
  click(app().page<EditUserPage>()->doneButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  QStringList listed;
  for (const auto& user : app().page<LoginPage>()->bloc().state().usersList)
    listed.append(user->userId);
  EXPECT_EQ(listed.size(), 2);
  EXPECT_FALSE(listed.contains("bob"));
}

TEST_F(AccountFlowsTest, TheHelpMenuOpensTheConfiguredPagesAndClosesBackToTheLogin) {
  QList<QUrl> opened;
  const auto previous = platform::Browser::setOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  // One login page in the window, and no user list left open by an earlier screen.
  EXPECT_EQ(widgetsOf<LoginPage>(&app().root()).size(), 1);
  EXPECT_EQ(app().page<LoginPage>()->usernameDropdown()->panel(), nullptr);
  click(app().page<LoginPage>()->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
  SettingsPage* settings = app().page<SettingsPage>();
  EXPECT_EQ(settings->changePinEntry(), nullptr);
  ASSERT_NE(settings->factoryResetEntry(), nullptr);
  EXPECT_EQ(settings->factoryResetEntry()->subtitleText()->text(),
            QStringLiteral("Alle aktivierten Verträge werden gelöscht.") + QChar(0x00A0));
  EXPECT_EQ(settings->logoutButton(), nullptr);
  app().saveScreenshot("settings_login_flow");

  click(settings->helpEntry());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "MenuRoute"}));
  MenuPage* menu = app().page<MenuPage>();
  ASSERT_EQ(menu->entries().size(), 4);
  app().saveScreenshot("help_menu");
  for (kit::WlaMenuItem* entry : menu->entries()) click(entry);
  const config::FeatureConfig& config = config::FeatureConfig::instance();
  const shell::AppLinkType kinds[] = {shell::AppLinkType::support, shell::AppLinkType::terms,
                                      shell::AppLinkType::condition, shell::AppLinkType::privacy};
  ASSERT_EQ(opened.size(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto address = shell::AppLinksServices::addressFor(kinds[i], config, "de");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(opened.at(i), QUrl(*address));
    EXPECT_EQ(opened.at(i).scheme(), "https");
  }
  platform::Browser::setOpener(previous);

  click(menu->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));

  // Opened without a route record (as from the activation screen): help and the version only.
  ASSERT_TRUE(app().root().navigator().routeNames() == QStringList{"LoginRoute"});
  app().registry().get<shell::AppRouter>()->push(SettingsRoute());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
  settings = app().page<SettingsPage>();
  EXPECT_NE(settings->helpEntry(), nullptr);
  EXPECT_EQ(settings->changePinEntry(), nullptr);
  EXPECT_EQ(settings->factoryResetEntry(), nullptr);
  EXPECT_EQ(settings->logoutButton(), nullptr);
  EXPECT_NE(settings->versionLabel(), nullptr);
  click(settings->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
}

TEST(ChangePinTexts, AWrongCurrentPinTellsTheAttemptsLeft) {
  useLanguage("de");
  const struct {
    AuthStatusType status;
    int counter;
    const char* title;
    const char* message;
  } cases[] = {
      {AuthStatusType::invalidPin, 2, "Falsche PIN",
       "Login fehlgeschlagen\nSie haben noch 2 Versuch(e)."},
      {AuthStatusType::invalidPin, 1, "Falsche PIN", "Falsche PIN. Dies ist Ihr letzter Versuch."},
      {AuthStatusType::invalidPin, 0, "Falsche PIN",
       "Die App ist deaktiviert. Bitte wenden Sie sich an den Support."},
      {AuthStatusType::invalidPin, -1, "Falsche PIN",
       "Die App ist deaktiviert. Bitte wenden Sie sich an den Support."},
      {AuthStatusType::ok, 0, "Erfolgreich", "Ihr Passwort wurde erfolgreich geändert."},
      {AuthStatusType::failed, 0, "Fehler",
       "Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu"},
      {AuthStatusType::temporaryLocked, 0, "Fehler",
       "Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu"},
  };
  for (const auto& c : cases) {
    ChangePinResultEntity result;
    result.status = c.status;
    result.retryCounter = c.counter;
    EXPECT_EQ(ChangePinBloc::popupTitle(result).toStdString(), c.title);
    EXPECT_EQ(ChangePinBloc::popupMessage(result).toStdString(), c.message);
  }
}

// An engine restart at a wait of a removal or of a factory reset ends that wait: the loading
// indicator goes, the customer stays on the screen they were on and it takes taps and Escape again,
// nobody is removed and the login list keeps every user. Right after the engine asked which user to
// delete, the restart's login prompt is the notice the program swallows (no login screen is shown
// for it); it ends the wait all the same.
TEST_F(AccountFlowsTest, AnEngineRestartDuringARemovalOrAResetLeavesAScreenThatWorksAndEveryUser) {
  struct Restart {
    const char* name;
    int requestId;
    // "restart": the engine restarts instead of answering the request; "never": it leaves the
    // request unanswered and restarts on its own later.
    const char* hostile;
  };
  const std::vector<Restart> restarts = {
      {"instead of asking which user to delete", 11, "restart"},
      {"right after asking which user to delete", 12, "restart"},
      {"while the question which user to delete is awaited", 11, "never"},
      {"while the deletion's result is awaited", 12, "never"},
  };
  const auto rowOf = [](const QString& userId) -> kit::WlaMenuItem* {
    for (kit::WlaMenuItem* row : app().page<EditUserPage>()->rows()) {
      if (row->titleText()->text() == userId) return row;
    }
    return nullptr;
  };
  struct Flow {
    const char* name;
    QStringList stack;
    std::function<void()> open;
    std::function<void()> start;
    // Shows the screen works: a tap or Escape acts, ending on the login screen.
    std::function<void()> leave;
  };
  const std::vector<Flow> flows = {
      {"edit users",
       {"LoginRoute", "EditUserRoute"},
       [] {
         click(app().page<LoginPage>()->usernameDropdown()->field());
         click(app().page<LoginPage>()->usernameDropdown()->actionRows().value(1));
       },
       [&] {
         click(rowOf("bob")->trailingButton());
         ASSERT_TRUE(waitForPopup());
         ASSERT_TRUE(closePopup(1));
       },
       [&] {
         click(rowOf("bob")->trailingButton());
         ASSERT_TRUE(waitForPopup()) << "the remove control takes taps again";
         ASSERT_TRUE(closePopup(0));
         QWidget* focused = QApplication::focusWidget();
         QTest::keyClick(focused != nullptr ? focused : static_cast<QWidget*>(&app().root()),
                         Qt::Key_Escape);
         settle();
       }},
      {"factory reset",
       {"LoginRoute", "SettingsRoute", "FactoryResetRoute"},
       [] {
         click(app().page<LoginPage>()->header()->trailingButton());
         ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
         click(app().page<SettingsPage>()->factoryResetEntry());
       },
       [] { click(app().page<FactoryResetPage>()->resetButton()); },
       [] { click(app().page<FactoryResetPage>()->header()->trailingButton()); }},
  };
  auto repo = app().registry().get<bridge::SdkHandlerRepo>();
  for (const Flow& flow : flows) {
    for (const Restart& restart : restarts) {
      SCOPED_TRACE(std::string(flow.name) + ", the engine restarts " + restart.name);
      control({{"command", "setActivationCode"}, {"code", kActivationCode}});
      ASSERT_TRUE(enrolMissingUsers(*repo));
      ASSERT_TRUE(app().restartToLogin());
      const QStringList usersBefore = engineUsers();
      ASSERT_EQ(usersBefore.size(), 3);
      const auto listed = [] {
        QStringList ids;
        for (const auto& user : app().page<LoginPage>()->bloc().state().usersList)
          ids.append(user->userId);
        return ids;
      };
      const QStringList listedBefore = listed();
      ASSERT_EQ(listedBefore.size(), 3);

      ASSERT_NO_FATAL_FAILURE(flow.open());
      ASSERT_TRUE(app().waitForStack(flow.stack));
      control({{"command", "clearRecords"}});
      scriptReply({{"requestId", restart.requestId}, {"hostile", restart.hostile}});
      ASSERT_NO_FATAL_FAILURE(flow.start());
      ASSERT_TRUE(runUntil([&] { return requested(restart.requestId); }));
      drain();
      if (std::string_view(restart.hostile) == "never") {
        // The program sets no time-out of its own: the wait lasts until the engine restarts.
        EXPECT_TRUE(app().loadingShown());
        control({{"command", "restartEngine"}});
      }
      EXPECT_TRUE(runUntil([] { return !app().loadingShown(); })) << "the indicator stays";
      drain();
      EXPECT_EQ(app().navigator().routeNames(), flow.stack)
          << app().navigator().routeNames().join(" > ").toStdString();
      EXPECT_FALSE(app().popup().has_value()) << "the ended removal tells nothing of its own";
      EXPECT_EQ(engineUsers(), usersBefore);
      EXPECT_EQ(listed(), listedBefore);
      if (auto* edit = app().page<EditUserPage>()) {
        EXPECT_EQ(edit->rows().size(), 3);
      }
      // Nobody is removed because of the restart: the restarted engine is asked nothing more.
      EXPECT_EQ(std::ranges::count(requestIds(), 11), 1);
      EXPECT_LE(std::ranges::count(requestIds(), 12), 1);

      ASSERT_NO_FATAL_FAILURE(flow.leave());
      EXPECT_TRUE(app().waitForStack({"LoginRoute"})) << "the screen cannot be left";
      EXPECT_EQ(engineUsers(), usersBefore);
      EXPECT_EQ(listed(), listedBefore);
    }
  }
}

TEST_F(AccountFlowsTest, AFailedRemovalLeavesItsUserWhileTheResetGoesOnAndAFullOneLeavesNoUser) {
  // Three users again, whatever the tests before removed.
  auto repo = app().registry().get<bridge::SdkHandlerRepo>();
  control({{"command", "setActivationCode"}, {"code", kActivationCode}});
  ASSERT_TRUE(enrolMissingUsers(*repo));
  ASSERT_EQ(engineUsers().size(), 3);
  ASSERT_TRUE(app().restartToLogin());
  ASSERT_EQ(app().page<LoginPage>()->bloc().state().usersList.size(), 3);

  click(app().page<LoginPage>()->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
  click(app().page<SettingsPage>()->factoryResetEntry());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
  app().saveScreenshot("factory_reset");
  // Back returns to the settings, close to the login screen; neither removes anyone.
  click(app().page<FactoryResetPage>()->header()->leadingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
  click(app().page<SettingsPage>()->factoryResetEntry());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
  click(app().page<FactoryResetPage>()->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  EXPECT_EQ(engineUsers().size(), 3);
  click(app().page<LoginPage>()->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
  click(app().page<SettingsPage>()->factoryResetEntry());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));

  // The engine fails the first two removals: each removal stands on its own, so the third still
  // goes, and each failure is told as it happens: the engine's dialogue is cancelled, the loading
  // indicator closes and a popup of its own opens. The users whose removal failed stay listed.
  const auto listedBefore = app().page<LoginPage>()->bloc().state().usersList;
  const QStringList failing{listedBefore.at(0)->userId, listedBefore.at(1)->userId};
  control({{"command", "clearRecords"}});
  scriptReply({{"requestId", 11}, {"error", "engine down"}});
  scriptReply({{"requestId", 11}, {"error", "engine down"}});
  const auto errorPopups = [] {
    int count = 0;
    for (QWidget* route : app().navigator().routeWidgets()) {
      auto* title = widgetOf<shell::PopupTitle>(route);
      if (title != nullptr && title->text() == "Fehler") ++count;
    }
    return count;
  };
  click(app().page<FactoryResetPage>()->resetButton());
  const auto remaining = [] {
    QStringList users = engineUsers();
    users.sort();
    return users;
  };
  QStringList failingSorted = failing;
  failingSorted.sort();
  ASSERT_TRUE(runUntil([&] { return errorPopups() == 2 && remaining() == failingSorted; }));
  drain();
  EXPECT_EQ(errorPopups(), 2);
  EXPECT_FALSE(app().loadingShown());
  // Cancel, removal, cancel after the failure; twice; then cancel, removal, confirmation.
  EXPECT_EQ(accountRequests(), (QList<int>{1, 11, 1, 1, 11, 1, 1, 11, 12}));
  EXPECT_EQ(app().popup()->message,
            "Etwas ist schief gelaufen. Bitte starten Sie die Anwendung neu");
  app().saveScreenshot("factory_reset_partly_failed");
  app().pressPopupButton(-1);
  ASSERT_TRUE(runUntil([&] { return errorPopups() == 1; }));
  ASSERT_TRUE(closePopup());
  EXPECT_FALSE(app().loadingShown());
  QStringList listed;
  for (const auto& user : app().page<LoginPage>()->bloc().state().usersList)
    listed.append(user->userId);
  EXPECT_EQ(listed, failing);
  EXPECT_EQ(app().navigator().routeNames(),
            (QStringList{"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
  // Back on the login screen the user list offers only who is left.
  click(app().page<FactoryResetPage>()->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute"}));
  LoginPage* login = app().page<LoginPage>();
  click(login->usernameDropdown()->field());
  ASSERT_EQ(login->usernameDropdown()->userRows().size(), 2);
  EXPECT_EQ(login->usernameDropdown()->userRows().at(0)->accessibleName(), failing.at(0));
  EXPECT_EQ(login->usernameDropdown()->userRows().at(1)->accessibleName(), failing.at(1));
  EXPECT_EQ(login->usernameDropdown()->controller()->text(), failing.at(0));
  app().saveScreenshot("factory_reset_partly_failed_login");
  kit::WlaUsernameDropdown::showDialog().setValue(false);
  settle();

  // Now all three go, one after the other: each removal's dialogue ends before the next begins.
  ASSERT_TRUE(enrolMissingUsers(*repo));
  ASSERT_TRUE(app().restartToLogin());
  ASSERT_EQ(app().page<LoginPage>()->bloc().state().usersList.size(), 3);
  click(app().page<LoginPage>()->header()->trailingButton());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute"}));
  click(app().page<SettingsPage>()->factoryResetEntry());
  ASSERT_TRUE(app().waitForStack({"LoginRoute", "SettingsRoute", "FactoryResetRoute"}));
  control({{"command", "clearRecords"}});
  click(app().page<FactoryResetPage>()->resetButton());
  ASSERT_TRUE(app().waitForStack({"WelcomeRoute"}));
  EXPECT_TRUE(runUntil([] { return !app().loadingShown(); }));
  drain();
  EXPECT_EQ(accountRequests(), (QList<int>{1, 11, 12, 1, 11, 12, 1, 11, 12}));
  EXPECT_TRUE(engineUsers().isEmpty());
  const QString statePath = control({{"command", "engineState"}}).value("storagePath").toString() +
                            "/standin_engine_state.json";
  QFile stateFile(statePath);
  ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly)) << statePath.toStdString();
  const QJsonObject state = QJsonDocument::fromJson(stateFile.readAll()).object();
  EXPECT_TRUE(state.value("users").toArray().isEmpty())
      << QJsonDocument(state).toJson().toStdString();
  app().saveScreenshot("factory_reset_done_welcome");
}

}  // namespace
}  // namespace rododez::account::testing
