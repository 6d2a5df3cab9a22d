// The form screen, its field controls and the login wrapper as real widgets offscreen, against
// the fake identity server through the stand-in engine.

#include "fakes/accessibility_walk.h"
#include "fakes/focus_ring.h"
#include "fakes/tab_walk.h"
#include "fakes/widget_lookup.h"
#include "framework/route/navigator.h"
#include "idp/authentication_data/auth_repo_impl.h"
#include "idp/authentication_ui/auth_screen.h"
#include "idp/features/home/ui/idp_dialogs.h"
#include "idp/headless_v2/ui/custom_countdown.h"
#include "idp/headless_v2/ui/field_views.h"
#include "idp/headless_v2/ui/headless_v2_screen.h"
#include "idp/idp_flow_fixture.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/inputs/wla_reveal_overlay.h"
#include "kit/texts/wla_text_view.h"
#include "kit/utils/wla_accessible_texts.h"
#include "shell/core/services/app_size_service.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/settings_sheet/menu_bottom_sheet.h"
#include "shell/features/settings_sheet/menu_header.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace rododez::testing {
namespace {

using idp::JsonFormScope;

// Takes a picture of a widget for people to look at. The twenty event rounds let pending layout
// and paint events run first, so the grab shows the finished picture. The result of save() is
// dropped: a picture that can't be written does not fail a test.
void saveScreenshot(QWidget& widget, const QString& name) {
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  widget.grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
}

// Base of the screen tests: one small window with a navigator, on which each test pushes the
// screen it looks at. Screens talk to the fake server through what IdpFlowTest sets up, and report
// back through callbacks that fill the fixture's lists, which the tests then read.
class FormScreenTest : public IdpFlowTest {
 protected:
  // The base class goes first because the screens' parameters are built from its members, such as
  // config_, repo_ and textConfig_.
  void SetUp() override {
    IdpFlowTest::SetUp();
    // The forced size equals the size given to the window and the navigator below, so code that
    // asks the service and code that measures the widgets work with the same 432 by 750.
    shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
    window_ = std::make_unique<QWidget>();
    window_->resize(432, 750);
    navigator_ = new framework::Navigator(window_.get());
    navigator_->resize(432, 750);
    // Without a transition a pushed or popped route is in its final place at once, so the tests
    // need not wait for an animation before they look for widgets or take a picture.
    navigator_->setTransitionDuration(0);
    // An empty route at the bottom. Tests clean up by popping while the depth is greater than 1,
    // which leaves this route standing, and they recognise a closed dialog by "Base" being the one
    // name left.
    navigator_->push(new QWidget, QStringLiteral("Base"));
    window_->show();
  }
  void TearDown() override {
    // The window goes first and takes the navigator with it, while clock_, picked_ and the base
    // class's members that the screens point to are still there. The settle() after it lets what
    // the destruction queued run before the base class is torn down. From here on navigator_
    // dangles.
    window_.reset();
    settle();
    IdpFlowTest::TearDown();
  }

  // The parameters that the screen tests share. Callbacks for adding or removing a user, the back
  // action, the user list and the menu are left at their defaults; a test that needs one sets it
  // on the returned value before it shows the screen.
  idp::HeadlessV2Screen::Params screenParams(JsonFormScope scope) {
    idp::HeadlessV2Screen::Params params;
    params.config = config_;
    params.scope = scope;
    params.tenantId = QStringLiteral("skelmar");
    params.repo = repo_;
    params.textConfig = textConfig_;
    params.byteList = bridge::httpRequestConstantBytes();
    // Picks pile up over the whole test, so a test that shows several screens has to look at the
    // last entry or at the growth of the list, not at its size alone.
    params.onUserPicked = [this](const QString& email) { picked_.append(email); };
    params.onSubsequentLogin = [] {};
    params.onSuccess = [this](JsonFormScope s, std::optional<QString> token,
                              std::optional<QString> code, idp::FlowEnd end) {
      successes_.push_back({s, std::move(token), std::move(code), end});
    };
    params.navigator = navigator_;
    // The screen gets the hand-driven clock, so its count-downs move when a test advances the
    // clock and not while the test waits for the server.
    params.clock = &clock_;
    return params;
  }

  // A screen whose flow starts at a canned page of the server.
  idp::HeadlessV2Screen* showPage(const QString& path, idp::HeadlessV2Screen::Params params) {
    // Pointing the flow's start address at a canned path is what makes the page the first one the
    // screen loads. It has to happen before show(), which hands the parameters over to the new
    // screen.
    params.config.baseAuthUrl = url(path);
    auto* screen = show(std::move(params));
    // An EXPECT, since the fatal ASSERT macros can't be used in a function that returns a value. A
    // page that fails to load is therefore reported here, but the caller still gets its screen and
    // goes on.
    EXPECT_TRUE(idle(*screen));
    return screen;
  }

  // Pushes the screen and returns without waiting for its page, so that a test can look at the
  // loading state or interfere with it. The pointer is for looking only: the screen belongs to the
  // navigator and must not be used once it has been popped.
  idp::HeadlessV2Screen* show(idp::HeadlessV2Screen::Params params) {
    auto* screen = new idp::HeadlessV2Screen(std::move(params));
    navigator_->push(screen, QStringLiteral("FormRoute"));
    return screen;
  }

  // Waits until the driver reports that nothing is loading, then lets queued events run so that
  // the widgets have caught up with the driver's state. The result tells whether loading really
  // ended, which the caller has to check.
  bool idle(idp::HeadlessV2Screen& screen) {
    const bool done = runUntil([&] { return !screen.driver().state().isLoading; });
    settle();
    return done;
  }

  // Owns the navigator and, through it, the pushed screens. Members are destroyed in reverse
  // order, so clock_ and picked_ would go before the window if TearDown did not reset it
  // explicitly.
  std::unique_ptr<QWidget> window_;
  framework::Navigator* navigator_ = nullptr;
  platform::ManualClock clock_;
  QStringList picked_;
};

// A page with one field of every kind the controls draw.
const char* kGalleryFields = R"([
  {"key":"name","type":"text","name":{"en":"Name"},"placeholder":{"en":"Your name"},"value":"Anna"},
  {"key":"iban","type":"changeText","name":{"en":"Account"},"value":"CH93 0076","attributes":{"mask":"#### ####"}},
  {"key":"pin","type":"password","name":{"en":"PIN"},"placeholder":{"en":"6 digits"}},
  {"key":"born","type":"date","name":{"en":"Date of birth"},"placeholder":{"en":"DD.MM.YYYY"},"attributes":{"mask":"##.##.####","regex":"^\\d{2}\\.\\d{2}\\.\\d{4}$"}},
  {"key":"otp","type":"otp","placeholder":{"en":"Code from the SMS"},"attributes":{"maxLength":6,"resendCodeModel":{"resend":false,"timer":45,"resendTimerText":{"en":"New code in "}},"actionButton":{"text":{"en":"No SMS?"},"action":"showPopup"}}},
  {"key":"go","type":"button","value":"outlined","attributes":{"actionButton":{"text":{"en":"Continue"},"action":"submit"}}},
  {"key":"help","type":"button","attributes":{"actionButton":{"text":{"en":"Need help?"},"action":"ok"}}},
  {"key":"info","type":"displayText","name":{"en":"We never ask for your PIN by e-mail."}},
  {"key":"symbol","type":"symbol"},
  {"key":"user","type":"username","name":{"en":"User"},"value":"anna.muster@example.com"},
  {"key":"terms","type":"checkbox","name":{"en":"I accept the terms"},"isClicked":false}
])";

// Shows the gallery page, in which each field stands at a known index. The same index is used for
// the view, for the control in the driver's state and for the picture's name, so a field added to
// the gallery in the middle shifts the numbers used here.
TEST_F(FormScreenTest, EveryFieldControlIsDrawn) {
  cannedPage(
      "/t/gallery", "/t/post",
      formJson(
          "gallery", QString::fromUtf8(kGalleryFields),
          R"(,"formDisplayTitle":{"en":"All controls"},"formDescription":{"en":"One of each kind."})"));
  auto params = screenParams(JsonFormScope::changePin);
  params.users = {"anna.muster@example.com", "beat.beispiel@example.com"};
  auto* screen = showPage("/t/gallery", std::move(params));
  const auto views = screen->fieldViews();
  // Fatal, because the names below and the fixed indexes 1, 8 and 10 are only valid for exactly
  // eleven views.
  ASSERT_EQ(views.size(), 11);
  // Picture names in the order of the gallery's fields. The two buttons differ by their value: the
  // one with "outlined" gives button_outlined, the one without a value gives button_text.
  const char* names[] = {"text",   "change_text",     "password",    "date",
                         "otp",    "button_outlined", "button_text", "display_text",
                         "symbol", "username",        "checkbox"};
  for (int i = 0; i < views.size(); ++i) {
    saveScreenshot(*views[i], QStringLiteral("idp_field_") + QLatin1String(names[i]));
  }
  saveScreenshot(*window_, QStringLiteral("idp_form_gallery"));

  // The symbol control always reads the same; the checkbox keeps its tick in the field.
  EXPECT_TRUE(views[8]->findChild<QLabel*>(QStringLiteral("SymbolText"))->text() ==
              QStringLiteral("Delete Account?"));
  auto* box = views[10]->findChild<QCheckBox*>(QStringLiteral("FieldCheckbox"));
  ASSERT_NE(box, nullptr);
  box->setChecked(true);
  EXPECT_EQ(screen->driver().state().forms[10]->isClicked(), true);
  // The masked input lays the digits out as the mask says and sends them without it.
  QLineEdit* iban = views[1]->findChild<QLineEdit*>(QStringLiteral("FieldInput"));
  // The server delivers this field filled with "CH93 0076", so it is emptied before typing. The
  // eight digits then go through the mask "#### ####": a space appears after the fourth, while
  // getValue() gives the digits without it.
  iban->clear();
  QTest::keyClicks(iban, QStringLiteral("12345678"));
  EXPECT_EQ(iban->text(), QStringLiteral("1234 5678"));
  EXPECT_EQ(screen->driver().state().forms[1]->getValue(), QStringLiteral("12345678"));
}

// The form screen through Qt's accessibility interface: every field control, the back arrow, the
// bottom buttons, the user list and the popup have a role, a name and a place in the Tab chain, and
// no name carries what the customer typed.
TEST_F(FormScreenTest, EveryControlOfEveryPageIsNamed) {
  cannedPage("/t/gallery", "/t/post", formJson("gallery", QString::fromUtf8(kGalleryFields)));
  cannedPage("/t/user", "/t/post",
             formJson("u", R"([{"key":"user","type":"username","value":"u0@x.ch"}])"));
  // One state of the screen to be walked. The step in "then" runs after the inputs have been
  // filled and brings up what the page doesn't show by itself, such as the open user list or a
  // popup.
  struct Case {
    const char* what;
    JsonFormScope scope;
    const char* path;
    std::function<void(idp::HeadlessV2Screen&)> then;
  };
  const std::vector<Case> cases = {
      {"every field control", JsonFormScope::changePin, "/t/gallery",
       [](idp::HeadlessV2Screen&) {}},
      {"with a logo header", JsonFormScope::login, "/t/gallery", [](idp::HeadlessV2Screen&) {}},
      {"the user list open", JsonFormScope::subsequentLogin, "/t/user",
       [](idp::HeadlessV2Screen&) { idp::setUserListOpen(true); }},
      {"a popup", JsonFormScope::login, "/t/gallery",
       [](idp::HeadlessV2Screen& screen) {
         screen.driver().showPopup(QStringLiteral("Message"), QStringLiteral("Title"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whether the user list is open is kept outside the screen, behind a free function, so it
    // survives a popped screen. It is closed before and after each case; otherwise one case's open
    // list would show up in the next.
    idp::setUserListOpen(false);
    auto params = screenParams(c.scope);
    params.users = {"u0@x.ch", "u1@x.ch"};
    params.userEmail = QStringLiteral("u0@x.ch");
    auto* screen = showPage(QString::fromLatin1(c.path), std::move(params));
    // Puts a recognisable text into each input that a customer could type in, for the check of the
    // names below. Four digits also stay under the gallery's code length of 6, so the code field
    // does not submit the form and replace the page under test.
    for (QLineEdit* input : window_->findChildren<QLineEdit*>()) {
      if (input->isVisible() && input->isEnabled() && !input->isReadOnly())
        QTest::keyClicks(input, QStringLiteral("4711"));
    }
    c.then(*screen);
    settle();
    const auto findings = accessibilityFindings(window_.get());
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    // A separate check from the findings above: those would accept a name made of typed text,
    // since it is a name. Here "4711" in the name of a control means that the control reads the
    // customer's input aloud as its label.
    for (const auto& control : interactiveControls(window_.get())) {
      EXPECT_FALSE(control.name.contains(QStringLiteral("4711"))) << control.path.toStdString();
    }
    idp::setUserListOpen(false);
    // One pop takes the top route. In the popup case, the last one, that is the popup, and the
    // form screen beneath it goes with the window in TearDown.
    navigator_->pop();
    settle();
  }
}

// Covers three rules of the bottom buttons in one page: their order, the label of a button whose
// text is empty, and that they stay disabled until the form's input is filled.
TEST_F(FormScreenTest, ButtonsStandInReverseOrderAndWaitForTheInputs) {
  cannedPage(
      "/t/buttons", "/t/post",
      formJson(
          "b", R"([{"key":"a","type":"text"}])",
          R"(,"formDisplayButtons":[{"text":{"en":"A"},"action":"submit"},{"text":{"en":"B"},"action":"exit"},{"text":{}}])"));
  auto* screen = showPage("/t/buttons", screenParams(JsonFormScope::changePin));
  ASSERT_EQ(screen->bottomButtons().size(), 3);
  QStringList labels;
  for (auto* button : screen->bottomButtons()) labels.append(button->params().label);
  // The server sends A, B and a button with an empty text. Reversed, that is the third one first,
  // and it reads "Next" because it has no text of its own.
  EXPECT_EQ(labels, (QStringList{"Next", "B", "A"}));
  // The one input is still empty. The rule does not ask what a button does: "B" with the action
  // "exit" is disabled just like the submitting "A".
  for (auto* button : screen->bottomButtons())
    EXPECT_TRUE(button->isDisabled()) << button->params().label.toStdString();
  QLineEdit* input =
      screen->fieldViews().front()->findChild<QLineEdit*>(QStringLiteral("FieldInput"));
  // A single character is enough because the field has no minimum length. The settle() after it
  // gives the buttons the chance to follow the changed form before they are read.
  QTest::keyClicks(input, QStringLiteral("x"));
  settle();
  for (auto* button : screen->bottomButtons())
    EXPECT_FALSE(button->isDisabled()) << button->params().label.toStdString();
  saveScreenshot(*window_, QStringLiteral("idp_form_buttons"));
}

TEST_F(FormScreenTest, LayoutFollowsTheScopeWhileTheFirstPageLoads) {
  struct Case {
    JsonFormScope scope;
    bool logo;
  };
  // The first page is held by the server, so each screen is still loading when it is looked at.
  cannedPage("/t/held", "/t/post", formJson(QStringLiteral("held")));
  // From here on the server keeps its canned answers back. That is why the loop uses show() and
  // not showPage(), which would wait for a page that does not come.
  server_.setHoldCannedAnswers(true);
  for (const Case c :
       {Case{JsonFormScope::login, true}, Case{JsonFormScope::subsequentLogin, true},
        Case{JsonFormScope::changePin, false}, Case{JsonFormScope::removeDevice, false}}) {
    // The server's list of requests keeps growing over the loop, so each round remembers the count
    // it starts from and waits for one more. Waiting for a non-empty list would already be
    // satisfied in the second round by the first round's request.
    const std::size_t asked = requestsTo("/t/held").size();
    auto params = screenParams(c.scope);
    params.config.baseAuthUrl = url("/t/held");
    auto* screen = show(std::move(params));
    ASSERT_TRUE(runUntil([&] { return requestsTo("/t/held").size() > asked; }));
    settle();
    // Proves that the layout below is judged before the form is known, so it can come from the
    // scope alone and not from anything in the page.
    EXPECT_TRUE(screen->driver().state().isLoading);
    EXPECT_EQ(screen->showsLogoHeader(), c.logo) << idp::toString(c.scope).toStdString();
    if (c.scope == JsonFormScope::login)
      saveScreenshot(*window_, QStringLiteral("idp_form_loading_login"));
    navigator_->pop();
  }
  // The popped screens' pending events run while the answers are still held; the hold is lifted
  // after that, so that the server is back to answering at once when the test ends.
  settle();
  server_.setHoldCannedAnswers(false);
}

// The icons on the screen's coloured header show the focus Tab gives them, in both layouts.
TEST_F(FormScreenTest, TheHeadersIconsShowTheFocusTabGivesThem) {
  cannedPage("/t/header", "/t/post", formJson("h", R"([{"key":"a","type":"text"}])"));
  // changePin gives the header without a logo and login the one with it, so the two scopes cover
  // both headers with the same page.
  for (const JsonFormScope scope : {JsonFormScope::changePin, JsonFormScope::login}) {
    auto params = screenParams(scope);
    params.menuSheet = shell::MenuBottomSheet::Options{.isLoggedIn = false};
    if (scope == JsonFormScope::login) params.onBack = [] {};
    auto* screen = showPage("/t/header", std::move(params));
    for (auto* icon : widgetsOf<kit::WlaIconButton>(screen)) {
      // Looks only at icons that Tab can stop at: a hidden icon, or one whose focus policy leaves
      // out Tab, would have no focus to show.
      if (!icon->isVisible() || (icon->focusPolicy() & Qt::TabFocus) == 0) continue;
      // The reason is the one a Tab press carries, so an icon that draws its ring for keyboard
      // focus alone draws it here too. settle() lets the repaint happen before showsFocus() looks.
      icon->setFocus(Qt::TabFocusReason);
      settle();
      EXPECT_TRUE(showsFocus(icon))
          << idp::toString(scope).toStdString() << " " << icon->accessibleName().toStdString();
    }
    saveScreenshot(*window_,
                   QStringLiteral("idp_form_header_focused_%1").arg(idp::toString(scope)));
    navigator_->pop();
    settle();
  }
}

// The menu icon is named as the sheet it opens is titled, whatever language the tables would give
// the word "settings" elsewhere: a screen reader and the eye meet the same word.
TEST_F(FormScreenTest, TheMenuIconIsNamedAfterTheTitleOfTheSheetItOpens) {
  cannedPage("/t/menu", "/t/post", formJson("m", R"([{"key":"a","type":"text"}])"));
  auto params = screenParams(JsonFormScope::login);
  // The texts of the sheet are given in the parameters, and the same word has to come out in two
  // places: as the title of the opened sheet and as the accessible name of the icon that opens it.
  params.menuSheet = shell::MenuBottomSheet::Options{
      .isLoggedIn = false,
      .textConfig = {.help = QStringLiteral("Help"),
                     .logout = QStringLiteral("Logout"),
                     .title = QStringLiteral("Settings"),
                     .removeDevice = QStringLiteral("Remove device")}};
  auto* screen = showPage("/t/menu", std::move(params));
  auto* menu = screen->findChild<kit::WlaIconButton*>(QStringLiteral("MenuButton"));
  ASSERT_NE(menu, nullptr);
  for (int second = 0; second < 2; ++second) clock_.advance(std::chrono::seconds(1));
  QTest::mouseClick(menu, Qt::LeftButton);
  shell::MenuBottomSheet* sheet = nullptr;
  // The press does not have to bring the sheet up within the click itself, so the lookup is
  // repeated until it is there. The search starts at the navigator because the sheet is opened as
  // a route beside the screen, not inside it.
  ASSERT_TRUE(runUntil([&] {
    sheet = rododez::testing::widgetOf<shell::MenuBottomSheet>(navigator_);
    return sheet != nullptr;
  }));
  // Compares the name with the real title first and with the fixed word after it. The first
  // catches the two drifting apart, the second catches both being wrong or empty together. Plain
  // strings make a failure readable in the test's output.
  EXPECT_EQ(menu->accessibleName().toStdString(), sheet->header()->title().toStdString());
  EXPECT_EQ(menu->accessibleName().toStdString(), "Settings");
  // Two pops: the sheet lies on top, the form screen under it.
  navigator_->pop();
  navigator_->pop();
  settle();
}

// The driver states a removal request as a flag in its state, while the screen has to act on it
// once. The test therefore changes the state again after the request and counts how often the
// callback ran.
TEST_F(FormScreenTest, ARemovalRequestRunsOnceAndPopupsResetWhenClosed) {
  cannedPage(
      "/t/remove", "/t/post",
      formJson("r", "[]",
               R"(,"formDisplayButtons":[{"text":{"en":"Remove"},"action":"removeAccount"}])"));
  int removals = 0;
  auto params = screenParams(JsonFormScope::login);
  params.onRemoveUser = [&] { ++removals; };
  auto* screen = showPage("/t/remove", std::move(params));
  screen->driver().triggerRemoveAccount();
  settle();
  screen->driver().setOtpSessionRemTime(5);  // later states keep the flag
  screen->driver().resetPopup();
  settle();
  // Several states with the request in them have passed by now. A screen that reacted to the flag
  // itself, and not to its change, would have counted more than one removal.
  EXPECT_EQ(removals, 1);

  // A popup closed by Escape tells the driver.
  screen->driver().showPopup(QStringLiteral("Message"), QStringLiteral("Title"));
  settle();
  EXPECT_TRUE(screen->driver().state().showingPopup);
  ASSERT_NE(screen->popup(), nullptr);
  saveScreenshot(*window_, QStringLiteral("idp_form_popup"));
  // The dialog's route is closed directly, without asking the driver. showingPopup can then turn
  // false only because the screen notices the closing and reports it; if it did not, the driver
  // would believe that the popup is still up.
  auto* route = shell::DialogRoute::of(screen->popup());
  ASSERT_NE(route, nullptr);
  route->close();
  ASSERT_TRUE(runUntil([&] { return !screen->driver().state().showingPopup; }));
}

// Back during loading must not leave the screen: it asks the server for the first page again. The
// parameters carry no onBack here, so the restart is the screen's own answer to the press.
TEST_F(FormScreenTest, BackWhileTheFirstPageLoadsRestartsTheFlow) {
  // The first page is held by the server, so the screen is still loading when Back is pressed.
  cannedPage("/t/held", "/t/post", formJson(QStringLiteral("held")));
  server_.setHoldCannedAnswers(true);
  auto params = screenParams(JsonFormScope::login);
  params.config.baseAuthUrl = url("/t/held");
  auto* screen = show(std::move(params));
  // Back is pressed once the first request has arrived at the server. Pressed earlier, the second
  // request waited for below could turn out to be the first one.
  ASSERT_TRUE(runUntil([&] { return requestsTo("/t/held").size() == 1; }));
  settle();
  ASSERT_TRUE(screen->driver().state().isLoading);
  screen->pressBack();
  ASSERT_TRUE(runUntil([&] { return requestsTo("/t/held").size() >= 2; }));
  // Lifting the hold lets the server answer, and the screen must come out of loading although it
  // was restarted in between. The route name then shows that it was not popped.
  server_.setHoldCannedAnswers(false);
  ASSERT_TRUE(runUntil([&] { return !screen->driver().state().isLoading; }));
  EXPECT_EQ(navigator_->currentName(), QStringLiteral("FormRoute"));
}

// The page has a second field beside the code to show what is sent: the completed code submits on
// its own, without a button press, and the display text is not part of the posted inputs.
TEST_F(FormScreenTest, ACompleteCodeSubmitsItsFieldAlone) {
  cannedPage(
      "/t/otp4", "/t/post",
      formJson(
          "otp4",
          R"([{"key":"otp","type":"otp","attributes":{"maxLength":4}},{"key":"x","type":"displayText"}])"));
  cannedPage("/t/post", "/t/after", formJson("after"));
  auto* screen = showPage("/t/otp4", screenParams(JsonFormScope::login));
  QLineEdit* digits =
      screen->fieldViews().front()->findChild<QLineEdit*>(QStringLiteral("OtpInput"));
  ASSERT_NE(digits, nullptr);
  // Three of the four digits. The settle() matters: without it a form posted too early might not
  // have reached the server yet, and the check for an empty list would pass by accident.
  QTest::keyClicks(digits, QStringLiteral("123"));
  settle();
  EXPECT_TRUE(requestsTo("/t/post").empty());
  QTest::keyClicks(digits, QStringLiteral("4"));
  ASSERT_TRUE(runUntil([&] { return requestsTo("/t/post").size() == 1; }));
  const QJsonArray inputs = requestsTo("/t/post").front().postedForm.value("formInputs").toArray();
  // The page has two fields but one input is posted, the code. The ASSERT protects the access to
  // the first element below.
  ASSERT_EQ(inputs.size(), 1);
  EXPECT_EQ(inputs[0].toObject().value("value").toString(), QStringLiteral("1234"));
}

// Runs two count-downs of one code field on the same clock. Each shows its start value, then one
// number less a second, and ends a second after the zero. The resend timer of 2 therefore ends
// with the third step and the session of 3 with the fourth.
TEST_F(FormScreenTest, TheCodeCountDownsRunOnTheClock) {
  cannedPage(
      "/t/otp", "/t/post",
      formJson(
          "otp",
          R"([{"key":"otp","type":"otp","attributes":{"otpExpiry":3,"resendCodeModel":{"resend":false,"timer":2}}}])"));
  auto* screen = showPage("/t/otp", screenParams(JsonFormScope::login));
  EXPECT_FALSE(screen->driver().state().showOtpResendButton);
  // The clock is moved a second at a time, not by three at once, so that each tick takes place at
  // its own second.
  for (int second = 0; second < 3; ++second)
    clock_.advance(std::chrono::seconds(1));  // 1, 0, then the end
  settle();
  EXPECT_TRUE(screen->driver().state().showOtpResendButton);
  // The session count-down stands at 0 now but has not run out, so nothing may have been reported
  // yet. One more second makes the difference.
  EXPECT_TRUE(popups_.empty());
  clock_.advance(std::chrono::seconds(1));  // the session: 3, 2, 1, 0, then it expires
  settle();
  EXPECT_TRUE(screen->driver().state().otpExpired);
  ASSERT_NE(screen->popup(), nullptr);
  saveScreenshot(*window_, QStringLiteral("idp_form_otp_expired"));
}

TEST_F(FormScreenTest, TheUserListScrollsFromFourUsersAndPicks) {
  // The two sides of the limit: three users are listed in full, four are put into a scroll area.
  for (const int count : {3, 4}) {
    idp::setUserListOpen(false);
    cannedPage("/t/user", "/t/post",
               formJson("u", R"([{"key":"user","type":"username","value":"u0@x.ch"}])"));
    auto params = screenParams(JsonFormScope::subsequentLogin);
    for (int i = 0; i < count; ++i) params.users.append(QStringLiteral("u%1@x.ch").arg(i));
    params.userEmail = QStringLiteral("u0@x.ch");
    showPage("/t/user", std::move(params));
    idp::setUserListOpen(true);
    settle();
    QWidget* list = nullptr;
    // The name alone is not enough, since widgets called "UserList" can exist without being on
    // show, for example in a closed list. The visible one is the list that was just opened.
    for (QWidget* candidate : window_->findChildren<QWidget*>(QStringLiteral("UserList"))) {
      if (candidate->isVisible()) list = candidate;
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<QScrollArea*>(QStringLiteral("UserListScroll")) != nullptr, count > 3)
        << count;
    if (count == 3) saveScreenshot(*window_, QStringLiteral("idp_user_list"));
    auto rows = list->findChildren<QPushButton*>(QStringLiteral("UserRow"));
    ASSERT_EQ(rows.size(), count);
    // Row 1 is u1, which is not the user the screen was opened with, so the pick can't be confused
    // with the current user. The pick has to reach the callback and also close the list.
    rows[1]->click();
    settle();
    EXPECT_EQ(picked_.back(), QStringLiteral("u1@x.ch"));
    EXPECT_FALSE(idp::userListOpen());
    navigator_->pop();
    settle();
  }
}

// Every control of the form screen that a pointer can press is a Tab stop and answers Space, Enter
// and Return as every other button does: the text buttons (a code's resend and its own action, the
// rows of the user list), the menu button and the icons inside the inputs. Each key on a page of
// its own, reached by Tab from where the page puts the focus; the user list is opened by the
// keyboard from its field.
TEST_F(FormScreenTest, EveryPressableControlIsReachedByTabAndPressedBySpaceEnterAndReturn) {
  cannedPage(
      "/t/code", "/t/post",
      formJson(
          "code",
          R"([{"key":"otp","type":"otp","attributes":{"maxLength":6,"resendCodeModel":{"resend":false,"timer":1,"resendButtonText":{"en":"Code erneut senden"}},"actionButton":{"text":{"en":"No SMS?"},"action":"showPopup"}}}])"));
  cannedPage("/t/post", "/t/post", formJson("sent"));  // what a resend brings
  cannedPage(
      "/t/users", "/t/post",
      formJson(
          "users",
          R"([{"key":"user","type":"username","value":"u0@x.ch"},{"key":"pin","type":"password","name":{"en":"PIN"}}])"));
  // Counts for the two rows of the user list that have callbacks of their own. They run on over
  // the cases and keys, which is why the test compares them before and after a press.
  int added = 0;
  int removeTaps = 0;
  using Screen = idp::HeadlessV2Screen;
  // Makes a lookup by object name that starts at the window, because the user list's rows need not
  // be children of the screen. With several matches the last visible one wins; with none the
  // result is null, which the test reports as a failure.
  const auto named = [](const QString& name) {
    return [name](Screen& screen) -> QWidget* {
      QWidget* found = nullptr;
      for (QWidget* widget : screen.window()->findChildren<QWidget*>(name)) {
        if (widget->isVisible()) found = widget;
      }
      return found;
    };
  };
  // Makes a lookup for the icon inside an input. Qt puts each action that is added to a line edit
  // into a tool button that is a child of the edit, so the icon is found there without a name of
  // its own.
  const auto iconOf = [](const char* input) {
    return [input](Screen& screen) -> QWidget* {
      auto* edit = screen.findChild<QLineEdit*>(QLatin1String(input));
      return edit != nullptr ? edit->findChild<QToolButton*>() : nullptr;
    };
  };
  // One pressable control. "target" finds it, and "presses" reads something that its press raises
  // by one: a growing count, or a state that goes from 0 to 1. listOpen says that the control
  // exists only while the user list is open.
  struct Case {
    const char* what;
    const char* path;
    std::function<QWidget*(Screen&)> target;
    std::function<int(Screen&)> presses;
    bool listOpen = false;
  };
  const std::vector<Case> cases = {
      {"Code erneut senden", "/t/code", named(QStringLiteral("OtpResendButton")),
       [this](Screen&) { return static_cast<int>(requestsTo("/t/post").size()); }},
      {"the code's own action", "/t/code", named(QStringLiteral("OtpActionButton")),
       [](Screen& screen) { return screen.popup() != nullptr ? 1 : 0; }},
      {"a user row", "/t/users", named(QStringLiteral("UserRow")),
       [this](Screen&) { return static_cast<int>(picked_.size()); }, true},
      {"Add new user", "/t/users", named(QStringLiteral("AddUserRow")),
       [&](Screen&) { return added; }, true},
      {"Remove User", "/t/users", named(QStringLiteral("RemoveUserRow")),
       [&](Screen&) { return removeTaps; }, true},
      {"the menu", "/t/users", named(QStringLiteral("MenuButton")),
       [this](Screen&) { return navigator_->depth(); }},
      {"the user list's opener", "/t/users", iconOf("UsernameField"),
       [](Screen&) { return idp::userListOpen() ? 1 : 0; }},
      {"the PIN's eye", "/t/users", iconOf("FieldInput"),
       [](Screen& screen) {
         // The eye changes its text with its state: once the password is revealed it offers to
         // hide it. The text "hide" therefore counts as one press, and a second, unwanted press
         // would turn it back.
         auto* eye = screen.findChild<QAction*>(QStringLiteral("RevealAction"));
         return eye != nullptr &&
                        eye->text() == kit::wlaAccessibleText(kit::WlaAccessibleText::hide)
                    ? 1
                    : 0;
       }},
  };
  // QApplication::focusWidget() gives a result only when a window of the application is active,
  // and both the Tab walk and the key presses below rely on it.
  window_->activateWindow();
  for (const Case& c : cases) {
    // A fresh page for each key, because a press changes the state: the eye is open, the list is
    // closed or the form has been posted. The next key has to start from the same point.
    for (const rododez::testing::PressKey& key : rododez::testing::kPressKeys) {
      SCOPED_TRACE(std::string(c.what) + ", " + key.name);
      idp::setUserListOpen(false);
      auto params = screenParams(JsonFormScope::subsequentLogin);
      params.users = {"u0@x.ch", "u1@x.ch"};
      params.userEmail = QStringLiteral("u0@x.ch");
      params.menuSheet = shell::MenuBottomSheet::Options{.isLoggedIn = false};
      params.onAddUser = [&] { ++added; };
      params.onRemoveUserTap = [&] { ++removeTaps; };
      Screen* screen = showPage(QString::fromLatin1(c.path), std::move(params));
      // Brings up the resend button. Its timer of 1 shows 0 after the first second and ends with
      // the second one. On the other page the two seconds are simply passed.
      for (int second = 0; second < 2; ++second) clock_.advance(std::chrono::seconds(1));
      settle();
      // The list is opened as a keyboard user would do it, with the focus on the user name and
      // Space, and not by setting the flag. That makes the way into the list part of what is
      // tested.
      if (c.listOpen) {
        auto* field = screen->findChild<QLineEdit*>(QStringLiteral("UsernameField"));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_Space);
        settle();
        ASSERT_TRUE(idp::userListOpen());
      }
      // Looked up after the list has been opened, since its rows can't be found as visible widgets
      // before.
      QWidget* target = c.target(*screen);
      ASSERT_NE(target, nullptr);
      EXPECT_TRUE(tabTo(target)) << "Tab never reaches it";
      // One picture per control is enough, taken in the Space round. The file name comes from the
      // description, with each run of other characters turned into one underscore: "the PIN's eye"
      // becomes the_pin_s_eye.
      if (key.key == Qt::Key_Space) {
        QString shot = QString::fromLatin1(c.what).toLower();
        shot.replace(QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("_"));
        saveScreenshot(*window_, QStringLiteral("idp_keyboard_focus_") + shot);
      }
      // Read after the walk with Tab and right before the press, so that anything the walk or the
      // opening of the list has caused is not counted as an effect of the key.
      const int before = c.presses(*screen);
      // The key goes to whatever really holds the focus, not to the target. If Tab stopped
      // somewhere else, the press has no effect on the count and the test fails.
      QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
      // First waits for some effect, then lets things settle and asks for exactly one. This order
      // catches a control that answers a single key twice, for example on pressing and again on
      // releasing.
      EXPECT_TRUE(runUntil([&] { return c.presses(*screen) > before; }));
      settle();
      EXPECT_EQ(c.presses(*screen), before + 1);
      // A resend posts the form and loads the next page. The screen is popped once that is over,
      // so the answer can't arrive in the middle of the next case.
      EXPECT_TRUE(idle(*screen));
      idp::setUserListOpen(false);
      // A press may have put a popup or the menu sheet on top, so the number of routes differs by
      // case. This goes back to the base route whatever there is.
      while (navigator_->depth() > 1) {
        navigator_->pop();
        settle();
      }
    }
  }
}

// ---- the login wrapper

class AuthScreenTest : public FormScreenTest {
 protected:
  // Pushes the login wrapper with the given server's configuration. The server is a parameter so
  // that a test can bring one of its own; without removeUser the wrapper has no means to remove an
  // account. The user and tenant ids are fixed and appear again in the removal test's expected
  // text.
  idp::AuthScreen* showAuth(FakeIdpServer& server, JsonFormScope scope,
                            std::shared_ptr<idp::IdpRemoveUser> removeUser = nullptr,
                            QString userEmail = {}) {
    idp::AuthScreen::Params params;
    params.removeUser = std::move(removeUser);
    params.userEmail = std::move(userEmail);
    params.userId = QStringLiteral("user-anna");
    params.onUserRemoved = [this] { ++usersRemoved_; };
    params.config = idp::HeadlessV2ConfigModel::fromJson(server.configJson());
    params.login = std::make_shared<idp::Login>(std::make_shared<idp::AuthRepoImpl>(repo_));
    params.scope = scope;
    params.tenantId = QStringLiteral("skelmar");
    params.repo = repo_;
    params.byteList = bridge::httpRequestConstantBytes();
    params.textConfig = textConfig_;
    params.onLoggedIn = [this](idp::User user) { users_.push_back(std::move(user)); };
    params.onUserPicked = [](const QString&) {};
    params.navigator = navigator_;
    params.clock = &clock_;
    auto* screen = new idp::AuthScreen(std::move(params));
    navigator_->push(screen, QStringLiteral("HomeRoute"));
    return screen;
  }
  // Takes the wrapper's flow through its forms by way of the driver, without typing. With an empty
  // otp it stops after the first form, for flows that end or fail there. A failed ASSERT leaves
  // only this helper, so the calling test carries on and fails at its next wait.
  void login(idp::AuthScreen& auth, const QString& email, const QString& pin, const QString& otp) {
    idp::HeadlessV2Screen& screen = *auth.formScreen();
    ASSERT_TRUE(runUntil(
        [&] { return screen.driver().currentForm() && !screen.driver().state().isLoading; }));
    // Relies on the order of the login form's fields: the e-mail address is the first, the PIN the
    // second.
    screen.driver().state().forms[0]->setText(email);
    screen.driver().state().forms[1]->setText(pin);
    screen.driver().validateAndSubmit(screen.driver().state().formFields,
                                      screen.driver().state().forms);
    if (otp.isEmpty()) return;
    // The form id has to change as well as the loading end. Waiting for loading alone could be
    // satisfied by the state before the submit took effect, and the code would then be put into
    // the login form.
    ASSERT_TRUE(runUntil([&] {
      return screen.driver().currentForm()->formId == QStringLiteral("otp-form") &&
             !screen.driver().state().isLoading;
    }));
    // The code control submits through the driver its view hands it, so wait for the view.
    ASSERT_TRUE(runUntil(
        [&] { return screen.findChild<QLineEdit*>(QStringLiteral("OtpInput")) != nullptr; }));
    // Hands over the complete code in one go, as the view does when the input changes. A full code
    // submits itself, so no call to the driver follows.
    auto* code = dynamic_cast<idp::OtpFieldWidget*>(screen.driver().state().forms[0].get());
    code->onCodeChanged(otp);
  }
  // The users reported as logged in. Tests of failed logins check that it stays empty, tests of
  // good ones wait for its first entry.
  std::vector<idp::User> users_;
  int usersRemoved_ = 0;
};

// The engine's repository, except that a removal is only counted.
class CountingRemovals final : public idp::IdpAuthRepository {
 public:
  explicit CountingRemovals(std::shared_ptr<bridge::SdkHandlerRepo> repo)
      : engine_(std::move(repo)) {}
  // Login and logout go on to the real repository unchanged, so that the flow around the removal
  // behaves as it does with the engine.
  QCoro::Task<domain::UseCaseResult<idp::User>> login(QString authCode, QString clientId,
                                                      QString tenantId) override {
    return engine_.login(std::move(authCode), std::move(clientId), std::move(tenantId));
  }
  QCoro::Task<domain::UseCaseResult<bool>> logout(
      std::optional<bridge::UserIdModel> user) override {
    return engine_.logout(std::move(user));
  }
  // Notes the call as user id, an at sign and tenant id, and reports success without asking the
  // engine. The wrapper sees a removal that worked, while the engine keeps its account for the
  // following cases.
  QCoro::Task<domain::UseCaseResult<bool>> removeUser(QString userId, QString tenantId) override {
    removed.append(userId + QLatin1Char('@') + tenantId);
    co_return true;
  }
  QStringList removed;

 private:
  idp::AuthRepoImpl engine_;
};

TEST_F(AuthScreenTest, ASuccessfulFlowLogsTheUserIn) {
  auto* auth = showAuth(server_, JsonFormScope::login);
  // Uses the code that the fixture's server expects, so the whole way is covered: both forms, the
  // redirect with its code and the engine's login.
  login(*auth, QStringLiteral("anna.muster@example.com"), QStringLiteral("246810"),
        server_.options().otp);
  ASSERT_TRUE(runUntil([&] { return !users_.empty(); }));
  EXPECT_EQ(users_[0].sub, QStringLiteral("user-anna"));
  // The name with an umlaut also shows that the text keeps its encoding on the way from the server
  // to the user object.
  EXPECT_EQ(users_[0].familyName, QStringLiteral("Müster"));
}

// A server of its own is needed here because its options differ from the fixture's: it issues
// codes that the engine then refuses. The forms themselves go through, so the failure comes at the
// very end of the flow.
TEST_F(AuthScreenTest, ARefusedCodeShowsLoginFailedAndStartsTheFlowAgainOnceItIsClosed) {
  FakeIdpServer::Options options;
  options.registerWithEngine = false;  // the engine knows none of its codes
  FakeIdpServer server(options);
  server.start();
  auto* auth = showAuth(server, JsonFormScope::login);
  login(*auth, QStringLiteral("anna.muster@example.com"), QStringLiteral("246810"), options.otp);
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = window_->findChild<QWidget*>(QStringLiteral("IdpDialog"));
    return dialog != nullptr;
  }));
  bool title = false;
  for (auto* text : widgetsOf<kit::WlaTextView>(dialog))
    title = title || text->text() == "Login Failed!";
  EXPECT_TRUE(title);
  // The dialog has no button at all, so a tap outside is the way to close it that this test goes
  // on to use.
  EXPECT_TRUE(widgetsOf<shell::PopupButton>(dialog).isEmpty());
  // Counts the flow's starts by its first address. The requests are read from the local server,
  // since the fixture's requestsTo() takes no server to ask.
  const auto loads = [&server] {
    int count = 0;
    for (const auto& request : server.requests())
      count += request.path == QStringLiteral("/auth") ? 1 : 0;
    return count;
  };
  // The ended flow waits under the dialog: the server is not asked again while it is open.
  EXPECT_EQ(loads(), 1);
  saveScreenshot(*window_, QStringLiteral("idp_login_failed"));
  // A tap outside closes it, and the flow starts over instead of loading for good.
  QWidget* route = dialog->parentWidget();
  // The dialog's parent covers the area around it, and a point 5 pixels from its corner lies
  // beside the dialog. The click therefore lands on the surroundings and not on the dialog's
  // content.
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(runUntil([&] { return navigator_->currentName() == QStringLiteral("HomeRoute"); }));
  idp::HeadlessV2Screen& screen = *auth->formScreen();
  // Waits for the login form and not just for the end of loading, so that the ended flow's last
  // state can't be taken for the new start. Two loads in total then mean one restart, not a series
  // of them.
  ASSERT_TRUE(runUntil([&] {
    return screen.driver().currentForm() &&
           screen.driver().currentForm()->formId == QStringLiteral("login-form") &&
           !screen.driver().state().isLoading;
  }));
  EXPECT_EQ(loads(), 2);
  EXPECT_TRUE(users_.empty());
}

TEST_F(AuthScreenTest, AnAccountDeletedOnTheServerSendsNoEmptyCode) {
  auto* auth = showAuth(server_, JsonFormScope::login);
  standinControl({{"command", "clearRecords"}});
  // No code is passed because this address does not lead to the code form: the flow ends after the
  // first submit.
  login(*auth, QString::fromLatin1(FakeIdpServer::kDeleteAccountEmail), QStringLiteral("246810"),
        QString());
  // The failed login's dialog, closed with a tap beside it, starts the flow again.
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = window_->findChild<QWidget*>(QStringLiteral("IdpDialog"));
    return dialog != nullptr;
  }));
  QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  idp::HeadlessV2Screen& screen = *auth->formScreen();
  // Two requests for the first address are the first start and the one after the dialog. Checking
  // the record after the restart gives a wrongly sent request the time to arrive.
  ASSERT_TRUE(runUntil(
      [&] { return requestsTo("/auth").size() == 2 && !screen.driver().state().isLoading; }));
  for (const auto& request : standinControl({{"command", "status"}}).value("requests").toArray()) {
    EXPECT_NE(request.toObject().value("eventId").toInt(), 211);
  }
  EXPECT_TRUE(users_.empty());
}

TEST_F(AuthScreenTest, OnlyTheServersDeletedFormRemovesTheAccount) {
  // Combines the kind of login with the way the server ends it. An account is removed only when
  // both the server's deleted form and a wrapper that was given the removal come together; each
  // other case must end as a failed login.
  struct Case {
    const char* name;
    JsonFormScope scope;
    bool withRemoval;
    QString email;
    bool denied;  // the server answers the login with an error redirect without code
    bool removes;
  };
  const QString anna = QStringLiteral("anna.muster@example.com");
  const QString deleted = QString::fromLatin1(FakeIdpServer::kDeleteAccountEmail);
  const Case cases[] = {
      {"later login, error redirect", JsonFormScope::subsequentLogin, true, anna, true, false},
      {"first login, error redirect", JsonFormScope::login, false, anna, true, false},
      {"later login, deleted on the server", JsonFormScope::subsequentLogin, true, deleted, false,
       true},
      {"first login, deleted form", JsonFormScope::login, false, deleted, false, false},
  };
  for (const auto& c : cases) {
    // A new counting repository for each case, so its list holds this case's removals alone.
    auto repository = std::make_shared<CountingRemovals>(repo_);
    server_.setDenyAccess(c.denied);
    // Requests from the earlier cases are dropped, because the failed logins below wait for
    // exactly two: the start and the restart.
    server_.clearRequests();
    usersRemoved_ = 0;
    auto* auth = showAuth(
        server_, c.scope,
        c.withRemoval ? std::make_shared<idp::IdpRemoveUser>(repository) : nullptr, c.email);
    login(*auth, c.email, QStringLiteral("246810"), QString());
    if (c.removes) {
      ASSERT_TRUE(runUntil([&] { return usersRemoved_ == 1; })) << c.name;
      // The fixed user id and tenant id of showAuth(), joined by the counting repository.
      // Comparing the whole list also shows that the removal was asked for once.
      EXPECT_EQ(repository->removed, QStringList{QStringLiteral("user-anna@skelmar")}) << c.name;
      // A deleted account is no failed login: the customer gets no dialog, and the callback is the
      // one thing that tells the wrapper's owner.
      EXPECT_EQ(window_->findChild<QWidget*>(QStringLiteral("IdpDialog")), nullptr) << c.name;
    } else {
      // A failed login: said so, nothing is removed, the flow starts over once the dialog is
      // closed.
      QWidget* dialog = nullptr;
      ASSERT_TRUE(runUntil([&] {
        dialog = window_->findChild<QWidget*>(QStringLiteral("IdpDialog"));
        return dialog != nullptr;
      })) << c.name;
      bool title = false;
      for (auto* text : widgetsOf<kit::WlaTextView>(dialog))
        title = title || text->text() == "Login Failed!";
      EXPECT_TRUE(title) << c.name;
      EXPECT_TRUE(repository->removed.isEmpty()) << c.name;
      EXPECT_EQ(usersRemoved_, 0) << c.name;
      QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
      EXPECT_TRUE(runUntil([&] { return requestsTo("/auth").size() == 2; })) << c.name;
    }
    EXPECT_TRUE(users_.empty()) << c.name;
    while (navigator_->depth() > 1) navigator_->pop();
    settle();
    // Popped widgets are deleted later, and such deletions are not run by just processing events
    // outside a running event loop. Sending them here makes sure that the dialog of one case is
    // gone; the third case, which expects no dialog, would otherwise find one left by the first
    // two.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The server belongs to the fixture, so the refusal is taken back and does not reach beyond this
  // test's cases.
  server_.setDenyAccess(false);
}

TEST_F(AuthScreenTest, AScreenDestroyedWhileItWaitsStopsQuietly) {
  // The first page is answered late; the screen goes in the meantime.
  cannedPage("/t/slow", "/t/post", formJson(QStringLiteral("slow")));
  server_.setHoldCannedAnswers(true);
  // Filled in by hand and not through showAuth(), because the start address has to be changed to
  // the held page before the wrapper is made.
  idp::AuthScreen::Params params;
  params.config = config_;
  params.config.baseAuthUrl = url("/t/slow");
  params.login = std::make_shared<idp::Login>(std::make_shared<idp::AuthRepoImpl>(repo_));
  params.scope = JsonFormScope::login;
  params.tenantId = QStringLiteral("skelmar");
  params.repo = repo_;
  params.textConfig = textConfig_;
  params.byteList = bridge::httpRequestConstantBytes();
  params.onLoggedIn = [this](idp::User user) { users_.push_back(std::move(user)); };
  params.onUserPicked = [](const QString&) {};
  params.navigator = navigator_;
  params.clock = &clock_;
  auto* auth = new idp::AuthScreen(std::move(params));
  navigator_->push(auth, QStringLiteral("HomeRoute"));
  // Waits until the request is at the server. The screen's coroutine is then surely waiting for an
  // answer, which is the moment the test is about.
  ASSERT_TRUE(runUntil([&] { return !requestsTo("/t/slow").empty(); }));
  // A guarded pointer turns null when its object is destroyed, so it can be asked later without
  // touching the freed screen.
  QPointer<idp::AuthScreen> gone(auth);
  navigator_->pop();
  settle();
  // Carries out the deletion that the pop left pending. The order counts: the screen must really
  // be gone before the hold is lifted, or the late answer would reach a living screen and the test
  // would prove nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(gone.isNull());
  server_.setHoldCannedAnswers(false);
  // Another flow through the same engine: by its end the late answer has long been delivered
  // to the coroutine of the screen that is gone.
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  ASSERT_TRUE(driver->currentForm());
  EXPECT_EQ(driver->currentForm()->formId, QStringLiteral("login-form"));
  // A late answer that is taken for a failure would show itself as a popup in a window whose
  // screen is gone.
  EXPECT_TRUE(window_->findChildren<QWidget*>(QStringLiteral("FlowPopup")).isEmpty());
}

// ---- server text is text

// Whether a label would draw its text as markup.
bool rendersMarkup(const QLabel* label) {
  // Rich text is drawn as markup whatever it holds. With Qt's automatic format the text decides,
  // so such a label counts only when Qt would take its present text for markup. A plain-text label
  // shows the tags as they are.
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// Gives one entry per offending label, with its object name and text, so that a failure names the
// widget to correct. An empty list means that nothing under the root would draw markup.
QStringList labelsRenderingMarkup(const QWidget* root) {
  QStringList found;
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    if (rendersMarkup(label))
      found.append(label->objectName() + QStringLiteral(": ") + label->text());
  }
  return found;
}

TEST_F(FormScreenTest, NoServerTextIsDrawnAsMarkup) {
  const QString markup = QStringLiteral("<h1>Big</h1><img src=x>");
  QString fields = QString::fromUtf8(kGalleryFields);
  // Swaps each English text of the gallery, labels and placeholders alike, for the markup:
  // {"en":"Name"} becomes {"en":"<h1>Big</h1><img src=x>"}. The markup has no double quotes, so
  // the result is still valid JSON.
  fields.replace(QRegularExpression(QStringLiteral(R"(\{"en":"[^"]*"\})")),
                 QStringLiteral(R"({"en":"%1"})").arg(markup));
  QString extra = QStringLiteral(
      R"(,"formDisplayTitle":{"en":"%1"},"formDescription":{"en":"%1"},"formDisplayHeader":%2)");
  // The app-bar and the logo-header layouts, the full page, and the count-down of a locked code.
  struct Page {
    const char* formId;
    QString fields;
    bool header;
  };
  // A code field with a retry time of 60 seconds, which brings up the texts of a locked code.
  // Placeholder and timer text both carry the markup, as the one argument fills both places.
  const QString locked =
      QStringLiteral(
          R"([{"key":"otp","type":"otp","placeholder":{"en":"%1"},"attributes":{"otpRetryTime":60,)"
          R"("resendCodeModel":{"resend":false,"timer":0,"resendTimerText":{"en":"%1"}}}}])")
          .arg(markup);
  const Page pages[] = {{"gallery", fields, false},
                        {"gallery", fields, true},
                        {"registration-complete", QStringLiteral("[]"), false},
                        {"locked", locked, false}};
  for (const auto& page : pages) {
    cannedPage("/t/markup", "/t/post",
               formJson(QString::fromLatin1(page.formId), page.fields,
                        extra.arg(markup, page.header ? "true" : "false")));
    auto* screen = showPage("/t/markup", screenParams(JsonFormScope::changePin));
    settle();
    // The page is checked alone first, so that a finding here is known to come from the form and
    // not from the popup or the list that are opened next.
    EXPECT_TRUE(labelsRenderingMarkup(screen).isEmpty())
        << page.formId << "\n"
        << labelsRenderingMarkup(screen).join('\n').toStdString();
    // A popup of the flow with server texts, and the user list.
    screen->driver().showPopup(markup, markup);
    idp::setUserListOpen(true);
    settle();
    // Now the whole window is searched, because the popup and the user list do not lie inside the
    // form screen.
    EXPECT_TRUE(labelsRenderingMarkup(window_.get()).isEmpty())
        << page.formId << "\n"
        << labelsRenderingMarkup(window_.get()).join('\n').toStdString();
    idp::setUserListOpen(false);
    while (navigator_->depth() > 1) navigator_->pop();
    settle();
  }
}

// ---- focus, popups and the hold of the update check

// Once the form is idle the focus is where typing goes next: on the first input when it is empty
// (display texts and buttons before it do not count), on the next control of the form when the
// server filled it in already or it cannot be edited, so a customer whose e-mail address is shown
// types the PIN at once. Whatever held the focus before (the header's back arrow) never keeps it.
TEST_F(FormScreenTest, TheFirstInputTakesTheFocusEvenAfterADisplayText) {
  // A page and the place where the focus must end up. The expected holder is given as a field's
  // key, so a case reads without counting fields.
  struct Case {
    const char* name;
    const char* fields;
    const char* focused;         // a field's key, or "button" for the form's bottom button
    bool headerFocused = false;  // the header's back arrow holds the focus while the page loads
  };
  const Case cases[] = {
      {"display text first",
       R"([{"key":"info","type":"displayText","name":{"en":"Hello"}},{"key":"pin","type":"password"}])",
       "pin"},
      {"button first", R"([{"key":"b","type":"button"},{"key":"mail","type":"text"}])", "mail"},
      {"password first", R"([{"key":"pin","type":"password"},{"key":"mail","type":"text"}])",
       "pin"},
      {"empty text first", R"([{"key":"mail","type":"text"},{"key":"pin","type":"password"}])",
       "mail"},
      {"empty text first, header focused",
       R"([{"key":"mail","type":"text"},{"key":"pin","type":"password"}])", "mail", true},
      {"filled text first",
       R"([{"key":"mail","type":"text","value":"anna@example.com"},{"key":"pin","type":"password"}])",
       "pin"},
      {"filled text first, header focused",
       R"([{"key":"mail","type":"text","value":"anna@example.com"},{"key":"pin","type":"password"}])",
       "pin", true},
      {"filled text before a display text",
       R"([{"key":"mail","type":"text","value":"anna@example.com"},)"
       R"({"key":"info","type":"displayText","name":{"en":"Hello"}},{"key":"pin","type":"password"}])",
       "pin", true},
      {"read-only text first",
       R"([{"key":"mail","type":"text","value":"anna@example.com","attributes":{"editable":false}},)"
       R"({"key":"pin","type":"password"}])",
       "pin", true},
      {"user name first",
       R"([{"key":"user","type":"username","value":"anna@example.com"},{"key":"pin","type":"password"}])",
       "pin", true},
      {"filled text alone, header focused",
       R"([{"key":"mail","type":"text","value":"anna@example.com"}])", "button", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cannedPage("/t/focus", "/t/post",
               formJson(QStringLiteral("focus"), QString::fromLatin1(c.fields)));
    window_->activateWindow();
    // Takes the focus from whatever kept it after the previous case, so that this case starts
    // without a holder and a correct result can't be inherited.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    auto params = screenParams(JsonFormScope::changePin);
    params.config.baseAuthUrl = url(QStringLiteral("/t/focus"));
    params.menuSheet = shell::MenuBottomSheet::Options{.isLoggedIn = false};
    auto* screen = show(std::move(params));
    // Runs right after show(), before any event is processed, so the page is still on its way. The
    // arrow holds the focus when the form arrives, which is the situation that the screen has to
    // resolve.
    if (c.headerFocused) {
      auto* back = screen->findChild<QWidget*>(QStringLiteral("BackArrow"));
      ASSERT_NE(back, nullptr);
      back->setFocus(Qt::TabFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), back);
    }
    ASSERT_TRUE(idle(*screen));
    QWidget* focused = QApplication::focusWidget();
    // Starts with the class and object name of the focused widget. If it belongs to no field and
    // is no bottom button, the failure then says where the focus really was.
    QString holder = focused == nullptr ? QStringLiteral("nothing")
                                        : QString::fromLatin1(focused->metaObject()->className()) +
                                              QLatin1Char(' ') + focused->objectName();
    const auto& forms = screen->driver().state().forms;
    const auto views = screen->fieldViews();
    // Controls and views are read by the same index. The focused widget is usually an input deep
    // inside its view, hence the question whether the view is its ancestor.
    for (std::size_t i = 0; i < forms.size(); ++i) {
      if (focused != nullptr && views[static_cast<qsizetype>(i)]->isAncestorOf(focused))
        holder = forms[i]->field().key.value_or(QString());
    }
    for (QWidget* button : screen->bottomButtons()) {
      if (focused == button) holder = QStringLiteral("button");
    }
    EXPECT_EQ(holder.toStdString(), c.focused);
    // What is typed now lands there.
    if (auto* edit = qobject_cast<QLineEdit*>(focused); edit != nullptr && !edit->isReadOnly()) {
      const QString before = edit->text();
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4711"));
      EXPECT_EQ(edit->text(), before + QStringLiteral("4711"));
    }
    navigator_->pop();
    settle();
  }
}

TEST_F(FormScreenTest, ThePasswordInputTakesOnlyTheAllowedCharactersAndItsMask) {
  cannedPage(
      "/t/pw", "/t/post",
      formJson(QStringLiteral("pw"),
               QStringLiteral(
                   R"([{"key":"pin","type":"password","attributes":{"allowedChars":"[0-9]"}},)"
                   R"({"key":"code","type":"password","attributes":{"mask":"##-##"}}])")));
  auto* screen = showPage("/t/pw", screenParams(JsonFormScope::login));
  const auto views = screen->fieldViews();
  ASSERT_EQ(views.size(), 2);
  auto* pin = views[0]->findChild<QLineEdit*>(QStringLiteral("FieldInput"));
  auto* code = views[1]->findChild<QLineEdit*>(QStringLiteral("FieldInput"));
  // The pattern is applied to each character: of "a1b2" the letters are dropped and "12" stays,
  // both in the input and in the control's value. The second field has no pattern but a mask,
  // which turns "1234" into "12-34".
  QTest::keyClicks(pin, QStringLiteral("a1b2"));
  QTest::keyClicks(code, QStringLiteral("1234"));
  EXPECT_EQ(pin->text(), QStringLiteral("12"));
  EXPECT_EQ(screen->driver().state().forms[0]->text(), QStringLiteral("12"));
  EXPECT_EQ(code->text(), QStringLiteral("12-34"));
}

// A revealed password shows in clear but stays a password field: assistive technology reads the
// mask, and copy, cut and drag give nothing away.
TEST_F(FormScreenTest, ARevealedPasswordStaysUnreadableToAssistiveTechnologyAndTheClipboard) {
  cannedPage("/t/reveal", "/t/post",
             formJson(QStringLiteral("reveal"),
                      QStringLiteral(R"([{"key":"pin","type":"password","name":{"en":"PIN"}}])")));
  auto* screen = showPage("/t/reveal", screenParams(JsonFormScope::login));
  const auto views = screen->fieldViews();
  ASSERT_EQ(views.size(), 1);
  auto* edit = views[0]->findChild<QLineEdit*>(QStringLiteral("FieldInput"));
  auto* eye = views[0]->findChild<QAction*>(QStringLiteral("RevealAction"));
  auto* overlay = dynamic_cast<kit::WlaRevealOverlay*>(
      views[0]->findChild<QWidget*>(QStringLiteral("RevealOverlay")));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(eye, nullptr);
  ASSERT_NE(overlay, nullptr);
  // The four digits are searched for in each place that could give the password away, so they must
  // not occur in any label of the page.
  const QString pin = QStringLiteral("4711");
  edit->setFocus();
  QTest::keyClicks(edit, pin);
  // Triggers the action as a click on the eye would. The clear text is then drawn by the overlay
  // on top, while the input itself keeps its password mode; that separation is what the checks
  // below rest on.
  eye->trigger();
  settle();
  saveScreenshot(*window_, QStringLiteral("idp_password_revealed"));
  EXPECT_EQ(overlay->revealedText(), pin) << "the eye shows the PIN in clear";
  EXPECT_TRUE(overlay->isVisible());

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
  ASSERT_NE(accessible, nullptr);
  EXPECT_FALSE(accessible->text(QAccessible::Value).contains(pin));
  // The same length as the PIN shows that the value is the mask and not simply empty: a screen
  // reader can still tell how many characters there are.
  EXPECT_EQ(accessible->text(QAccessible::Value).size(), pin.size())
      << "the mask, one sign a character";
  if (QAccessibleTextInterface* text = accessible->textInterface()) {
    EXPECT_FALSE(text->text(0, text->characterCount()).contains(pin));
  }
  // Goes through the texts of the whole window, since the overlay is a widget of its own and could
  // offer the clear text even though the input does not.
  for (const QString& text : accessibleTexts(window_.get()))
    EXPECT_FALSE(text.contains(pin)) << text.toStdString();

  // A known text is put on the clipboard first. Finding it unchanged after copy and cut proves
  // that nothing was written; an empty clipboard could not tell that from a failure to set it.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  edit->selectAll();
  QTest::keySequence(edit, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  // Selected anew, so that the cut has a selection to work on whatever the copy did to it.
  edit->selectAll();
  QTest::keySequence(edit, QKeySequence::Cut);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  // Qt starts a drag of selected text only from an input that shows its text.
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(edit->dragEnabled());

  // Hidden again: nothing is drawn in clear.
  eye->trigger();
  settle();
  // The overlay must give up its text and not merely be hidden, so the clear PIN doesn't stay
  // behind in an invisible widget.
  EXPECT_TRUE(overlay->revealedText().isEmpty());
  EXPECT_FALSE(overlay->isVisible());
}

TEST_F(FormScreenTest, APopupButtonThatAsksForTheFocusHasIt) {
  cannedPage("/t/popup", "/t/post", formJson(QStringLiteral("popup")));
  auto* screen = showPage("/t/popup", screenParams(JsonFormScope::login));
  // Cancel (no autofocus) first, then OK-and-submit (autofocus).
  screen->driver().showPopup(QStringLiteral("Sure?"), QStringLiteral("Submit"), true);
  settle();
  ASSERT_NE(screen->popup(), nullptr);
  // The list follows the order in which the buttons were made, so index 0 is Cancel and index 1 is
  // the submitting button. The focus must skip the first for the one that asks for it.
  const auto buttons = widgetsOf<shell::PopupButton>(screen->popup());
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(QApplication::focusWidget(), buttons[1]);
  // Enter presses it: the popup closes and the form is posted.
  QTest::keyClick(buttons[1], Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/t/post").size() == 1; }));
}

// On a PIN form Tab and Enter go from field to field, the reveal eyes come after the form's other
// controls, and Enter in the last field presses the form's submitting button as a desktop form
// does.
TEST_F(FormScreenTest, TabAndEnterGoFromPinFieldToPinFieldAndEnterInTheLastSubmits) {
  // "Forgot PIN?" stands before "Change" in the server's list on purpose of the check at the end:
  // a screen that pressed the first button on Enter, and not the submitting one, would be caught.
  cannedPage(
      "/t/pins", "/t/post",
      formJson(
          QStringLiteral("pins"),
          QStringLiteral(R"([{"key":"mail","type":"text","name":{"en":"E-mail"}},)"
                         R"({"key":"currentPin","type":"password","name":{"en":"Current PIN"}},)"
                         R"({"key":"newPin","type":"password","name":{"en":"New PIN"}}])"),
          QStringLiteral(
              R"(,"formDisplayButtons":[{"text":{"en":"Forgot PIN?"},"action":"forgotPin"},)"
              R"({"text":{"en":"Change"},"action":"submit"}])")));
  window_->activateWindow();
  auto* screen = showPage("/t/pins", screenParams(JsonFormScope::changePin));
  settle();
  // The three inputs in the order of the fields, 0 for the e-mail address, 1 for the current and 2
  // for the new PIN.
  QList<QLineEdit*> inputs;
  for (QWidget* view : screen->fieldViews())
    inputs.append(view->findChild<QLineEdit*>(QStringLiteral("FieldInput")));
  ASSERT_EQ(inputs.size(), 3);
  QTest::keyClicks(inputs[0], QStringLiteral("anna@example.com"));
  // Enter moves on from a field that is not the last, and what is typed next lands there.
  QTest::keyClick(inputs[0], Qt::Key_Return);
  settle();
  // Fatal, because the next keys go to the focused widget: with the focus elsewhere the PIN would
  // be typed into the wrong field and the later failures would mislead.
  ASSERT_EQ(QApplication::focusWidget(), inputs[1]);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123456"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  ASSERT_EQ(QApplication::focusWidget(), inputs[2]);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("654321"));
  settle();
  EXPECT_EQ(inputs[1]->text(), QStringLiteral("123456"));
  EXPECT_EQ(inputs[2]->text(), QStringLiteral("654321"));

  QList<QWidget*> eyes;
  // The first input is left out because a plain text field has no eye.
  for (QLineEdit* input : {inputs[1], inputs[2]}) {
    auto* eye = input->findChild<QToolButton*>();
    ASSERT_NE(eye, nullptr);
    eyes.append(eye);
  }
  EXPECT_TRUE(eachFieldThenItsToggle({inputs[1], inputs[2]}, eyes));
  // Both inputs must still be masked: passing by with Enter and the walk with Tab must not have
  // switched an eye on.
  EXPECT_EQ(inputs[1]->echoMode(), QLineEdit::Password);
  EXPECT_EQ(inputs[2]->echoMode(), QLineEdit::Password);
  // Enter was pressed twice so far, each time in a field that was not the last. Neither may have
  // posted the form.
  EXPECT_TRUE(requestsTo("/t/post").empty());

  // Enter in the last field submits the form (not "Forgot PIN?").
  inputs[2]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(inputs[2], Qt::Key_Return);
  ASSERT_TRUE(runUntil([&] { return requestsTo("/t/post").size() == 1; }));
  // The new PIN was typed last, so its presence in the posted form shows that the contents of the
  // final field were taken over before the submit.
  EXPECT_TRUE(requestsTo("/t/post").front().body.contains("654321"));
}

// A dialog of the identity-provider pages with one button gives it the focus: Enter presses it.
TEST_F(FormScreenTest, EnterPressesTheOneButtonOfADialog) {
  window_->activateWindow();
  // The focus on the button may not depend on whether a tap outside can close the dialog, so both
  // kinds are tried.
  for (const bool dismissible : {false, true}) {
    SCOPED_TRACE(dismissible);
    int pressed = 0;
    QWidget* route =
        idp::showIdpDialog(*navigator_, QStringLiteral("Success!"), QStringLiteral("Changed."),
                           {{QStringLiteral("OK"), [&] { ++pressed; }}}, dismissible);
    settle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Checks that the focus is somewhere in the dialog before the key is sent. The key goes to the
    // focused widget, and the count after it shows that this was the button.
    EXPECT_TRUE(route->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(pressed, 1);
    // The press runs the button's callback and closes the dialog as well: only the base route is
    // left.
    EXPECT_EQ(navigator_->routeNames(), QStringList{QStringLiteral("Base")});
  }
}

// A host that holds the flow's popups back, as the update check does while its dialog is up.
class HoldingHost : public QWidget, public idp::FlowPopupHold {
 public:
  [[nodiscard]] bool holdsFlowPopups() const override { return holding; }
  // Keeps the presentation for later while the hold lasts and otherwise runs it at once, so a
  // caller hands it over in the same way in both cases.
  void afterFlowPopupHold(std::function<void()> present) override {
    if (holding) {
      held.push_back(std::move(present));
    } else {
      present();
    }
  }
  void release() {
    // The hold ends before the kept popups are shown, so that one which asks again while it runs
    // is presented at once and not queued for a release that has already happened.
    holding = false;
    // The list is emptied by the exchange before the first entry runs, so the loop works on a list
    // of its own and nothing is presented twice by another release. The popups come in the order
    // in which they were held.
    for (auto& present : std::exchange(held, {})) present();
  }
  bool holding = true;
  std::vector<std::function<void()>> held;
};

TEST_F(FormScreenTest, PopupsWaitWhileTheHostHoldsThem) {
  cannedPage("/t/held", "/t/post", formJson(QStringLiteral("held")));
  auto* host = new HoldingHost;
  auto* layout = new QVBoxLayout(host);
  auto params = screenParams(JsonFormScope::login);
  params.config.baseAuthUrl = url("/t/held");
  // The screen is put inside the host and not pushed itself. Nothing in its parameters names the
  // host, so the screen has to find the hold through the widgets around it.
  auto* screen = new idp::HeadlessV2Screen(std::move(params));
  layout->addWidget(screen);
  navigator_->push(host, QStringLiteral("HomeRoute"));
  ASSERT_TRUE(idle(*screen));
  const int depth = navigator_->depth();
  screen->driver().showPopup(QStringLiteral("late"), QStringLiteral("Held"));
  settle();
  // While held, the popup is neither a new route nor lost: the depth is unchanged and one
  // presentation waits with the host. After the release it is the one route more.
  EXPECT_EQ(navigator_->depth(), depth);
  EXPECT_EQ(host->held.size(), 1u);
  host->release();
  settle();
  EXPECT_EQ(navigator_->depth(), depth + 1);
  EXPECT_NE(screen->popup(), nullptr);
}

// ---- the controls' own rules

TEST(FieldRulesTest, TextRule) {
  struct Case {
    const char* name;
    const char* attributes;
    const char* input;
    bool valid;
  };
  // A pattern has to be found somewhere in the text, not match all of it: "a1b" passes "[0-9]".
  // Lengths count without the surrounding blanks, so "  abc  " has 3 characters and misses the
  // minimum of 4. An empty text passes when the field is optional or can't be edited.
  const Case cases[] = {
      {"pattern found inside", R"({"regex":"[0-9]"})", "a1b", true},
      {"pattern missing", R"({"regex":"[0-9]"})", "abc", false},
      {"too short", R"({"minLength":4})", "abc", false},
      {"empty required", R"({"minLength":4})", "", false},
      {"empty optional", R"({"minLength":4,"optional":true})", "", true},
      {"long enough", R"({"minLength":4})", "abcd", true},
      {"not editable", R"({"minLength":4,"editable":false})", "", true},
      {"trimmed before the rule", R"({"minLength":4})", "  abc  ", false},
  };
  for (const auto& c : cases) {
    const auto field = idp::FormFieldModel::fromMap(
        idp::parseJson(QStringLiteral(R"({"key":"k","type":"text","attributes":%1})")
                           .arg(QLatin1String(c.attributes)))
            .toObject());
    auto control = idp::FieldWidget::fromFormField(field, 0);
    control->setText(QString::fromUtf8(c.input));
    EXPECT_EQ(control->validate(), c.valid) << c.name;
  }
}

// The focus and the Enter-submits input are named by the field's index in the form. A field
// without a control (the biometric kinds) leaves a gap in the list of controls, so a control's
// place in that list is not its field index.
TEST(FieldRulesTest, FirstAndLastInputAreNamedByTheirFieldIndex) {
  struct Case {
    const char* name;
    std::vector<const char*> types;
    int first;
    int last;
  };
  // In the first case the controls are those of fields 1, 2 and 3, at places 0, 1 and 2 of the
  // list. The password is at place 1 but its field index is 2, and 2 is expected. Without an input
  // both functions give -1.
  const Case cases[] = {
      {"biometric field first", {"biometric", "displayText", "password", "text"}, 2, 3},
      {"biometric button between", {"displayText", "buttonWithBiometric", "text"}, 2, 2},
      {"every field has a control", {"button", "password", "date"}, 1, 2},
      {"no input", {"biometric", "displayText"}, -1, -1},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<idp::FieldWidget>> controls;
    for (std::size_t i = 0; i < c.types.size(); ++i) {
      const QString type = QString::fromLatin1(c.types[i]);
      // Leaves the biometric kinds out of the list as a gap. Without its first letter the word
      // fits both spellings used above, at the start of a type name and within one.
      if (type.contains(QLatin1String("iometric"), Qt::CaseInsensitive)) continue;
      const auto field = idp::FormFieldModel::fromMap(
          idp::parseJson(QStringLiteral(R"({"key":"k%1","type":"%2"})").arg(i).arg(type))
              .toObject());
      // The control gets the index of its field, counted with the skipped ones, and not its place
      // in the list.
      controls.push_back(idp::FieldWidget::fromFormField(field, static_cast<int>(i)));
    }
    EXPECT_EQ(idp::firstInputIndex(controls), c.first) << c.name;
    EXPECT_EQ(idp::lastInputIndex(controls), c.last) << c.name;
  }
}

TEST(FieldRulesTest, DateCheckAcceptsUpToTomorrow) {
  const QDate today = QDate::currentDate();
  const auto field = idp::FormFieldModel::fromMap(
      idp::parseJson(
          QStringLiteral(
              R"({"key":"d","type":"date","attributes":{"regex":"^\\d{2}\\.\\d{2}\\.\\d{4}$","mask":"##.##.####"}})"))
          .toObject());
  struct Case {
    QString input;
    bool valid;
  };
  // The days around the limit are worked out from today, so the test holds on any date: tomorrow
  // passes, the day after does not. A text that is no date at all is not refused by this check.
  const Case cases[] = {{today.toString("dd.MM.yyyy"), true},
                        {today.addDays(1).toString("dd.MM.yyyy"), true},
                        {today.addDays(2).toString("dd.MM.yyyy"), false},
                        {today.addYears(-30).toString("dd.MM.yyyy"), true},
                        // Year 0 is a year like any other (long past), not an impossible date.
                        {QStringLiteral("01.01.0000"), true},
                        {QStringLiteral("31.12.0000"), true},
                        {QStringLiteral("not a date"), true}};
  for (const auto& c : cases) {
    auto control = idp::FieldWidget::fromFormField(field, 0);
    control->setText(c.input);
    EXPECT_EQ(control->validate(), c.valid) << c.input.toStdString();
  }
}

TEST(FieldRulesTest, ChangeTextCountsAsFilledOnlyWhenChanged) {
  const auto field = idp::FormFieldModel::fromMap(
      idp::parseJson(QStringLiteral(R"({"key":"c","type":"changeText","value":"abc"})"))
          .toObject());
  auto control =
      std::dynamic_pointer_cast<idp::TextFieldWidget>(idp::FieldWidget::fromFormField(field, 0));
  ASSERT_NE(control, nullptr);
  // The server's value is "abc". Blanks around it are no change, and an emptied field does not
  // count as filled although it differs; "abd" is the one real change.
  for (const auto& [input, filled] : std::vector<std::pair<QString, bool>>{
           {"abc", false}, {" abc ", false}, {"abd", true}, {"", false}}) {
    control->setText(input);
    EXPECT_EQ(control->isFilled(), filled) << input.toStdString();
  }
}

TEST(FieldRulesTest, InputFiltersAndClockFormat) {
  // The filter keeps the characters that fit the pattern and drops the rest, in their order.
  EXPECT_EQ(idp::filterInput(QStringLiteral("a1-b2"), QStringLiteral("[0-9]")),
            QStringLiteral("12"));
  EXPECT_EQ(idp::applyMask(QStringLiteral("01022000"), QStringLiteral("##.##.####")),
            QStringLiteral("01.02.2000"));
  // A text that already has its separators goes through unchanged: the point in "01.0" is not
  // doubled, and an unfinished date gets nothing added at its end.
  EXPECT_EQ(idp::applyMask(QStringLiteral("01.0"), QStringLiteral("##.##.####")),
            QStringLiteral("01.0"));
  // Seconds have two digits, the larger units are not padded: 3725 is 1 hour, 2 minutes and 5
  // seconds and reads "1:2:05". Minutes are there even when zero, and from a day on a fourth part
  // appears: 90000 is 1 day and 1 hour, "1:1:0:00".
  const std::pair<int, const char*> clocks[] = {
      {45, "0:45"},     {90, "1:30"},     {5, "0:05"},        {600, "10:00"},
      {3600, "1:0:00"}, {3725, "1:2:05"}, {90000, "1:1:0:00"}};
  for (const auto& [seconds, text] : clocks)
    EXPECT_EQ(idp::formatRemaining(seconds), QLatin1String(text)) << seconds;
}

TEST(CustomCountdownTest, ShowsEverySecondDownToZeroThenEnds) {
  platform::ManualClock clock;
  int finished = 0;
  QStringList shown;
  idp::CustomCountdown countdown({.seconds = 3,
                                  .builder =
                                      [&](int remaining) {
                                        shown.append(QString::number(remaining));
                                        return QString::number(remaining);
                                      },
                                  .onFinished = [&] { ++finished; },
                                  .timerName = QStringLiteral("Session"),
                                  .clock = &clock});
  // The start value is shown without any tick, so three seconds bring 2, 1 and 0. The zero stays
  // for a full second, and the end comes with the fourth step.
  for (int second = 0; second < 3; ++second) clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(finished, 0);
  clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(shown, (QStringList{"3", "2", "1", "0"}));
  // The count-down must stop for good: more time on the clock may neither call the end again nor
  // show another number.
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(finished, 1);

  int atOnce = 0;
  // A count-down of zero seconds ends without the clock moving. The end is read after settle(), so
  // it may come through the event queue, and an empty builder has to be accepted.
  idp::CustomCountdown zero({.seconds = 0,
                             .builder = {},
                             .onFinished = [&] { ++atOnce; },
                             .timerName = {},
                             .clock = &clock});
  settle();
  EXPECT_EQ(atOnce, 1);
}

// On timers that run late (up to 30 % of each second), each step shows the seconds left of the
// time counted from the start, and the end comes no more than a step late: counting steps instead
// let a code's count-down run on long past its time.
TEST(CustomCountdownTest, OnLateTimersItShowsWhatIsLeftAndEndsOnTime) {
  // Five fixed seeds give five different but repeatable patterns of lateness, so a failure can be
  // brought back by its number.
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    platform::ManualClock clock(
        platform::ManualClock::Jitter{.seed = seed, .share = 0.3, .least = {}});
    const platform::Clock::TimePoint start = clock.now();
    std::optional<platform::Clock::TimePoint> finishedAt;
    int wrongSteps = 0;
    idp::CustomCountdown countdown(
        {.seconds = 45,
         .builder =
             [&](int remaining) {
               // What should be shown, worked out from the clock and not from the number of ticks:
               // 10.2 seconds after the start, 10 full seconds are gone and 35 are left. Late
               // ticks may push this below zero at the end, hence the lower bound of 0 in the
               // comparison.
               const auto left =
                   45 - std::chrono::floor<std::chrono::seconds>(clock.now() - start).count();
               if (remaining != std::max<long long>(left, 0)) ++wrongSteps;
               return QString::number(remaining);
             },
         .onFinished = [&] { finishedAt = clock.now(); },
         .timerName = QStringLiteral("Session"),
         .clock = &clock});
    while (!finishedAt && clock.nextDue()) clock.set(std::max(*clock.nextDue(), clock.now()));
    // The loop before this jumps from one due timer to the next and also stops when no timer is
    // left, so a count-down that died on the way shows up here and does not hang the test.
    ASSERT_TRUE(finishedAt.has_value()) << "seed " << seed;
    EXPECT_EQ(wrongSteps, 0) << "seed " << seed;
    // The end is due at 46 seconds: 45 for the count down to zero and one in which the zero is
    // shown.
    EXPECT_GE(*finishedAt, start + std::chrono::seconds(46)) << "seed " << seed;
    // The upper limit allows the lateness of one single tick of a second. A count-down that added
    // up the lateness of its 46 steps would end far beyond it.
    EXPECT_LE(*finishedAt,
              start + std::chrono::seconds(46) + clock.latestBy(std::chrono::seconds(1)))
        << "seed " << seed;
  }
}

}  // namespace
}  // namespace rododez::testing
