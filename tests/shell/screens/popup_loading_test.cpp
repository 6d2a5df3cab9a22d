/*
 * Checks popups and loading dialogs along their whole path: an event sent to a bloc becomes a
 * state, the root view turns that state into a DialogRoute on the navigator's stack, and taps or
 * keys act on that route. The bloc tests listen to the states directly, while the fixture tests
 * send the same events to a real root view and read its stack. The two blocs treat repeats
 * differently: a repeated popup event gives a second dialog, a repeated loading event gives
 * nothing. Delivery is queued, so settle() has to run between sending an event and checking its
 * effect.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "screens_test_support.h"
#include "shell/features/loading_indicator/services/loading_indicator_service.h"
#include "shell/features/loading_indicator/ui/loading_indicator_views.h"
#include "shell/features/popup/ui/popup_views.h"

namespace rododez::shell {
namespace {

using testing::RootFixture;
using testing::settle;

// The tests compare the whole list, so a missing, additional or reordered button makes them fail,
// not just a wrong label.
QStringList labels(DialogRoute* dialog) {
  QStringList found;
  for (auto* button : testing::widgetsOf<PopupButton>(dialog)) found << button->label();
  return found;
}

// The first match wins, and an unknown label gives nullptr. tap() uses its widget without a check,
// so the label must be one the dialog really has.
PopupButton* button(DialogRoute* dialog, const QString& label) {
  for (auto* candidate : testing::widgetsOf<PopupButton>(dialog)) {
    if (candidate->label() == label) return candidate;
  }
  return nullptr;
}

// The point is in the widget's own coordinates. QPoint::isNull() is true for (0, 0), so asking for
// exactly the top left corner would click the centre instead; a point such as (5, 5) is kept.
void tap(QWidget* widget, QPoint at = {}) {
  if (at.isNull()) at = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  settle();
}

// ---- State machines -------------------------------------------------------------------------

TEST(PopupBlocTest, EveryEventIsANewStateEvenWhenItRepeatsThePreviousOne) {
  PopupBloc bloc;
  EXPECT_TRUE(std::holds_alternative<PopupInitial>(bloc.state()));
  std::vector<PopupState> states;
  // Each state is copied into the vector, so the checks after settle() can still look at all of
  // them and not just at the bloc's current one.
  auto subscription = bloc.listen([&](const PopupState& state) { states.push_back(state); });
  bloc.add(ShowSingleButtonPopupEvent{"Title", "Message", {}});
  bloc.add(ShowSingleButtonPopupEvent{"Title", "Message", {}});
  bloc.add(ShowDoubleButtonPopupEvent{"T", "M", {}, "Yes", "No"});
  bloc.add(ShowTripleButtonPopupEvent{"T", "M", {}, "Now", {}, "Later", {}, ""});
  settle();
  // Four events give four states although the first two events carry the same texts. If equal
  // states were merged here, the second of two identical errors would not be shown.
  ASSERT_EQ(states.size(), 4u);
  EXPECT_FALSE(states[0] == states[1]);
  // Index 1 is the repeated event: it has to arrive with its full content, not as an empty marker.
  const auto& single = std::get<ShowSingleButtonPopup>(states[1]);
  EXPECT_EQ(single.title, "Title");
  EXPECT_EQ(single.message, "Message");
  const auto& twoButtons = std::get<ShowDoubleButtonPopup>(states[2]);
  EXPECT_EQ(twoButtons.actionLabel, "Yes");
  EXPECT_EQ(twoButtons.cancelLabel, "No");
  const auto& threeButtons = std::get<ShowTripleButtonPopup>(states[3]);
  EXPECT_EQ(threeButtons.primaryLabel, "Now");
  EXPECT_EQ(threeButtons.secondaryLabel, "Later");
  // The bloc passes an empty extra label on unchanged. Leaving out the third button is left to the
  // dialog, which the three-button test below checks.
  EXPECT_TRUE(threeButtons.extraLabel.isEmpty());
  // A state still equals its own copies.
  const PopupState copy = states[3];
  EXPECT_TRUE(copy == states[3]);
}

TEST(LoadingIndicatorBlocTest, StatesAreComparedByValueSoRepeatsAreDropped) {
  LoadingIndicatorBloc bloc;
  EXPECT_TRUE(std::holds_alternative<LoadingIndicatorInitial>(bloc.state()));
  std::vector<LoadingIndicatorState> states;
  auto subscription =
      bloc.listen([&](const LoadingIndicatorState& state) { states.push_back(state); });
  // Two separate sources with nothing to tell them apart but their address. Shared pointers
  // compare by address, so they stand for two different progress states.
  auto source = std::make_shared<platform::Broadcast<double>>();
  auto otherSource = std::make_shared<platform::Broadcast<double>>();
  bloc.add(ShowLoadingIndicatorEvent{"Login", "In progress"});
  bloc.add(ShowLoadingIndicatorEvent{"Login", "In progress"});  // dropped
  bloc.add(ShowLoadingIndicatorEvent{"Login", "Still in progress"});
  bloc.add(ShowLoadingProgressIndicatorEvent{"Update", "Downloading", source});
  bloc.add(ShowLoadingProgressIndicatorEvent{"Update", "Downloading", source});  // dropped
  // The texts repeat, but the source is another one, so this counts as a new state and is
  // delivered.
  bloc.add(ShowLoadingProgressIndicatorEvent{"Update", "Downloading", otherSource});
  bloc.add(HideLoadingIndicatorEvent{});
  bloc.add(HideLoadingIndicatorEvent{});  // dropped
  settle();
  // Eight events less the three marked as dropped leave five states.
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(std::get<ShowLoadingIndicator>(states[0]).text, "In progress");
  EXPECT_EQ(std::get<ShowLoadingIndicator>(states[1]).text, "Still in progress");
  EXPECT_EQ(std::get<ShowLoadingProgressIndicator>(states[2]).progress, source);
  EXPECT_EQ(std::get<ShowLoadingProgressIndicator>(states[3]).progress, otherSource);
  EXPECT_TRUE(std::holds_alternative<HideLoadingIndicator>(states[4]));
}

TEST(LoadingIndicatorBlocTest, AProgressDialogWithoutItsSourceIsRefusedAndChangesNothing) {
  std::vector<std::string> errors;
  auto previous =
      platform::setUnhandledErrorHandler([&](std::string_view text) { errors.emplace_back(text); });
  LoadingIndicatorBloc bloc;
  bloc.add(ShowLoadingIndicatorEvent{"A", "B"});
  // Without a source there would be nothing for the dialog to follow, so the null pointer is
  // refused while the event is handled.
  bloc.add(ShowLoadingProgressIndicatorEvent{"Update", "Downloading", nullptr});
  settle();
  // The handler refers to the local vector, so it is taken out before the first ASSERT, which
  // could leave the function early and keep a handler with a dead reference installed.
  platform::setUnhandledErrorHandler(previous);
  // The state is still the one from the first event. Had the refused event changed it to another
  // kind, std::get would throw here.
  EXPECT_EQ(std::get<ShowLoadingIndicator>(bloc.state()).title, "A");
  // The refusal is not silent: it reaches the unhandled error handler, and exactly once.
  ASSERT_EQ(errors.size(), 1u);
}

// ---- Dialogs shown by the root view -----------------------------------------------------------

class RootDialogsTest : public ::testing::Test, public RootFixture {};

TEST_F(RootDialogsTest, TwoIdenticalPopupsStackAndOkClosesOnlyTheUpperOne) {
  int pressed = 0;
  root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Try again", [&] { ++pressed; }});
  root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Try again", [&] { ++pressed; }});
  settle();
  ASSERT_EQ(dialogs().size(), 2);
  // Kept to compare addresses after the tap. By then the route may have been deleted, so it must
  // not be dereferenced any more.
  DialogRoute* upper = topDialog();
  EXPECT_EQ(labels(upper), QStringList{"OK"});
  tap(button(upper, "OK"));
  EXPECT_EQ(dialogs().size(), 1);
  EXPECT_NE(topDialog(), upper);
  // Both popups count into the same variable, so 1 also shows that the lower popup's callback did
  // not run along with the upper one's.
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(navigator().depth(), 2);  // the splash page and the lower popup
}

TEST_F(RootDialogsTest, TwoButtonPopupCancelsWithoutCallbackAndActsAfterClosing) {
  int actions = 0;
  // Starts at -1, a depth no stack can have, so an action that did not run cannot be taken for one
  // that ran at some depth.
  int dialogsWhenActing = -1;
  const auto show = [&] {
    root->popupBloc().add(
        ShowDoubleButtonPopupEvent{"Remove user?", "The user is removed from this device.",
                                   [&] {
                                     // Reads the stack at the moment the action runs. With the
                                     // dialog still open the depth would be 2, the splash page and
                                     // the dialog; once it is closed the depth is 1. An action
                                     // that opens another route relies on this order.
                                     ++actions;
                                     dialogsWhenActing = static_cast<int>(navigator().depth());
                                   },
                                   "Remove", "Cancel"});
    settle();
  };
  show();
  // The event names the action label first and the cancel label last, but the dialog puts the
  // cancel button first.
  ASSERT_EQ(labels(topDialog()), (QStringList{"Cancel", "Remove"}));
  tap(button(topDialog(), "Cancel"));
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_EQ(actions, 0);

  show();
  tap(button(topDialog(), "Remove"));
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(dialogsWhenActing, 1);  // the dialog was closed before the action ran
}

TEST_F(RootDialogsTest, ThreeButtonPopupOrdersItsButtonsAndNoneOfThemClosesIt) {
  struct Case {
    QString extraLabel;
    QStringList expected;
  };
  // An empty extra label gives two buttons, a filled one adds a third at the end. The secondary
  // button comes before the primary one in both rows.
  const Case cases[] = {
      {QString(), {"Later", "Now"}},
      {QStringLiteral("Information"), {"Later", "Now", "Information"}},
  };
  for (const Case& row : cases) {
    // The callbacks refer to this list, so the dialog has to be closed before the round ends and
    // the list goes away.
    QStringList ran;
    root->popupBloc().add(ShowTripleButtonPopupEvent{
        "Update", "A new version", [&] { ran << "primary"; }, "Now", [&] { ran << "secondary"; },
        "Later", [&] { ran << "extra"; }, row.extraLabel});
    settle();
    DialogRoute* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labels(dialog), row.expected);
    // The same dialog pointer serves for each tap, which works only because no button closes the
    // dialog in between.
    for (const QString& label : row.expected) tap(button(dialog, label));
    EXPECT_EQ(topDialog(), dialog) << "a button closed the dialog";
    // One run for each button tapped: 2 in the first row and 3 in the second.
    EXPECT_EQ(ran.size(), row.expected.size());
    // No button does it, so the test closes the dialog itself. Otherwise the next row's dialog
    // would open on top of this one.
    dialog->close();
    settle();
  }
}

TEST_F(RootDialogsTest, TappingTheBarrierDoesNothing) {
  int pressed = 0;
  root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Message", [&] { ++pressed; }});
  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Login", "In progress"});
  settle();
  ASSERT_EQ(dialogs().size(), 2);
  // A point near the route's corner hits the barrier and not the card. The list is taken once,
  // before the first tap, so a dialog that closed would still leave the loop's own list unchanged.
  for (DialogRoute* dialog : dialogs()) tap(dialog, QPoint(5, 5));
  EXPECT_EQ(dialogs().size(), 2);
  EXPECT_EQ(pressed, 0);
}

TEST_F(RootDialogsTest, EqualLoadingEventsOpenOneDialogAndOneHideClosesIt) {
  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Login", "In progress"});
  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Login", "In progress"});
  settle();
  ASSERT_EQ(dialogs().size(), 1);
  // A loading dialog is recognised by the service and not by its place on the stack, which is what
  // lets a hide find it under other routes.
  EXPECT_TRUE(LoadingIndicatorService::isLoadingDialog(topDialog()));
  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});
  settle();
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_EQ(navigator().routeNames(), QStringList{"SplashRoute"});
}

TEST_F(RootDialogsTest, HidingClosesTheLoadingDialogsOnlyNeverTheRouteOnTop) {
  // A hide while nothing is shown closes nothing: neither a page nor a popup.
  router->push(WelcomeRoute());
  // The bloc is still in its initial state, so this hide is a real change and is delivered. It
  // tests the handler with nothing to close, unlike the second hide at the end, which the bloc
  // drops as a repeat.
  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});
  settle();
  EXPECT_EQ(navigator().routeNames(), (QStringList{"SplashRoute", "WelcomeRoute"}));

  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Login", "In progress"});
  // Another text makes another state, so a second loading dialog opens above the first. With the
  // popup that makes three dialogs.
  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Login", "Checking"});
  root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Wrong PIN", {}});
  settle();
  ASSERT_EQ(dialogs().size(), 3);
  DialogRoute* popup = topDialog();
  // One hide takes away both loading dialogs, although the popup lies above them.
  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});
  settle();
  EXPECT_EQ(dialogs(), QList<DialogRoute*>{popup});
  // The popup is the entry with the empty name: dialogs are pushed without a route name, pages
  // with one.
  EXPECT_EQ(navigator().routeNames(), (QStringList{"SplashRoute", "WelcomeRoute", ""}));

  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});  // equal state: not delivered
  settle();
  EXPECT_EQ(dialogs().size(), 1);
}

TEST(LoadingProgressLineTest, TheValueIsRoundedHalfAwayFromZero) {
  struct Case {
    std::optional<double> value;
    const char* expected;
  };
  // A missing value gives the text alone, without a percent sign, while 0.0 is a real value and
  // shows 0 %. 37.5 goes up to 38 and 99.5 to 100, but 99.49 stays at 99.
  const Case cases[] = {
      {std::nullopt, "Downloading"}, {0.0, "Downloading 0 %"},    {12.2, "Downloading 12 %"},
      {37.5, "Downloading 38 %"},    {99.5, "Downloading 100 %"}, {99.49, "Downloading 99 %"},
      {100.0, "Downloading 100 %"},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(LoadingProgressIndicator::progressLine(QStringLiteral("Downloading"), row.value),
              QString::fromUtf8(row.expected));
  }
}

TEST_F(RootDialogsTest, TheProgressDialogFollowsItsSource) {
  auto source = std::make_shared<platform::Broadcast<double>>();
  root->loadingIndicatorBloc().add(
      ShowLoadingProgressIndicatorEvent{"In progress", "Downloading", source});
  settle();
  ASSERT_NE(topDialog(), nullptr);
  // Looked up once and kept through the loop, so the values have to change the dialog already
  // shown and not open another one.
  auto* view = testing::widgetOf<LoadingProgressIndicator>(topDialog());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->progressLine(), "Downloading");
  // std::pair deduces double and const char* for each entry whatever the length of its text, which
  // gives the braced list the single element type it needs.
  for (const auto& [value, line] :
       {std::pair{0.0, "Downloading 0 %"}, std::pair{12.2, "Downloading 12 %"},
        std::pair{99.5, "Downloading 100 %"}}) {
    source->add(value);
    settle();
    EXPECT_EQ(view->progressLine(), QString::fromUtf8(line));
  }
  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});
  settle();
  EXPECT_TRUE(dialogs().isEmpty());
  // The test still holds the source, so a subscription that outlived the dialog would show up
  // here.
  EXPECT_FALSE(source->hasListeners());  // the closed dialog listens no more
}

// ---- Keyboard ---------------------------------------------------------------------------------

class KeyboardTest : public ::testing::Test, public RootFixture {};

TEST_F(KeyboardTest, EnterClosesAOneButtonPopupAndRunsItsCallbackOnce) {
  router->push(WelcomeRoute());
  int pressed = 0;
  root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Restart", [&] { ++pressed; }});
  settle();
  ASSERT_EQ(dialogs().size(), 1);
  press(Qt::Key_Return);
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_EQ(pressed, 1);
  // The target is looked up again for the release, so it goes to whatever has the focus now that
  // the popup is gone. It must not act on the page underneath, which the route names below
  // confirm.
  release(Qt::Key_Return);  // does nothing more
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(navigator().routeNames(), (QStringList{"SplashRoute", "WelcomeRoute"}));
}

TEST_F(KeyboardTest, EscapeRunsTheCallbackOnPressAndClosesOnRelease) {
  router->push(WelcomeRoute());
  int pressed = 0;
  root->popupBloc().add(ShowSingleButtonPopupEvent{"Error", "Restart", [&] { ++pressed; }});
  settle();
  press(Qt::Key_Escape);
  EXPECT_EQ(pressed, 1);
  // Between press and release the callback has run but the popup is still open, the reverse of
  // Enter, which does both on the press.
  EXPECT_EQ(dialogs().size(), 1);
  release(Qt::Key_Escape);
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_EQ(pressed, 1);
  // The release that closes the popup must not count a second time as Escape for the welcome page
  // below, which would take the user back to the splash page.
  EXPECT_EQ(navigator().routeNames(), (QStringList{"SplashRoute", "WelcomeRoute"}));
}

TEST_F(KeyboardTest, EscapeClosesATwoButtonPopupWithoutItsCallbacksAndEnterDoesNothing) {
  int actions = 0;
  root->popupBloc().add(
      ShowDoubleButtonPopupEvent{"Remove?", "Sure?", [&] { ++actions; }, "Yes", "No"});
  settle();
  // Enter has no button to stand for when there are two, so the popup stays and neither answer is
  // given.
  click(Qt::Key_Return);
  EXPECT_EQ(dialogs().size(), 1);
  click(Qt::Key_Escape);
  EXPECT_TRUE(dialogs().isEmpty());
  EXPECT_EQ(actions, 0);
}

TEST_F(KeyboardTest, EscapeLeavesAThreeButtonPopupOpenSinceOnlyItsButtonsDecide) {
  int actions = 0;
  // One counter serves all three buttons, so any callback run by a key would show.
  const auto count = [&] { ++actions; };
  root->popupBloc().add(ShowTripleButtonPopupEvent{"Update necessary", "Install now", count, "Now",
                                                   count, "Close", count, ""});
  settle();
  click(Qt::Key_Escape);
  click(Qt::Key_Return);
  EXPECT_EQ(dialogs().size(), 1);
  EXPECT_EQ(actions, 0);
}

TEST_F(KeyboardTest, EscapeDoesNothingWhileALoadingDialogIsShown) {
  // Gives Escape a page it could leave. If the key got past the loading dialog, WelcomeRoute would
  // be missing at the end.
  router->push(WelcomeRoute());
  // Both kinds of loading event are wrapped in the variant, since a braced list needs one element
  // type.
  for (const LoadingIndicatorEvent& event :
       {LoadingIndicatorEvent(ShowLoadingIndicatorEvent{"Login", "In progress"}),
        LoadingIndicatorEvent(ShowLoadingProgressIndicatorEvent{
            "Update", "Downloading", std::make_shared<platform::Broadcast<double>>()})}) {
    root->loadingIndicatorBloc().add(event);
    settle();
    click(Qt::Key_Escape);
    EXPECT_TRUE(LoadingIndicatorService::isLoadingDialog(topDialog()));
    // Closes this round's dialog, so the second kind is tested alone on the stack.
    root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});
    settle();
  }
  EXPECT_EQ(navigator().routeNames(), (QStringList{"SplashRoute", "WelcomeRoute"}));
}

TEST_F(KeyboardTest, AfterTheStackIsReplacedUnderALoadingDialogEscapeAndTheSameDialogWorkAgain) {
  // As after an idle time-out: the dialog is shown, then the restart replaces the whole stack.
  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Logout", "In progress"});
  settle();
  ASSERT_EQ(dialogs().size(), 1);
  // Takes the dialog away without a hide event, so the bloc does not learn of it through its own
  // events.
  router->replaceAll({WelcomeRoute()});
  settle();
  EXPECT_TRUE(dialogs().isEmpty());
  // The state must no longer count as shown. If it stayed, the equal event at the end would be
  // dropped as a repeat and no dialog would open.
  EXPECT_FALSE(isLoadingIndicatorShown(root->loadingIndicatorBloc().state()));

  router->push(SplashRoute());
  // A dialog wrongly remembered as open would swallow this Escape; instead it leaves the splash
  // page and uncovers the welcome page.
  click(Qt::Key_Escape);
  EXPECT_EQ(navigator().routeNames(), QStringList{"WelcomeRoute"});

  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{"Logout", "In progress"});
  settle();
  EXPECT_EQ(dialogs().size(), 1);
}

TEST_F(KeyboardTest, EscapeLeavesTheScreenWhenTheRouterAllowsIt) {
  click(Qt::Key_Escape);  // the only page: nothing
  EXPECT_EQ(navigator().routeNames(), QStringList{"SplashRoute"});
  router->push(WelcomeRoute());
  click(Qt::Key_Escape);
  EXPECT_EQ(navigator().routeNames(), QStringList{"SplashRoute"});
}

TEST_F(KeyboardTest, OnTheOnboardingRouteEscapeDoesNothingAndTabDropsTheFocus) {
  // The second name has the first one in its middle, and both must behave alike.
  for (const QString& name :
       {QStringLiteral("TrelluRoute"), QStringLiteral("NestedTrelluRouteStep")}) {
    auto* page = new QWidget;
    auto* field = new QLineEdit(page);
    (new QVBoxLayout(page))->addWidget(field);
    navigator().push(page, name, framework::Transition::None);
    settle();
    field->setFocus();
    settle();
    // Without this the later checks would prove nothing, as a field that had no focus cannot lose
    // it.
    ASSERT_EQ(root->focusWidget(), field);
    click(Qt::Key_Escape);
    EXPECT_EQ(navigator().currentName(), name);
    // Sends the release alone, straight to the field. Qt moves the focus on the press, so the loss
    // of focus seen here comes from the handling of the release.
    QTest::keyRelease(field, Qt::Key_Tab);
    settle();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_NE(root->focusWidget(), field);
    navigator().pop();
    settle();
  }
}

// After a Tab dropped the focus on the onboarding route, the next Tab or Shift+Tab brings it back
// one step on from the field the customer last saw it in, or, once that field is gone, to the
// page's first or last field; and the release of that key leaves it there.
TEST_F(KeyboardTest, OnTheOnboardingRouteTheTabAfterADropBringsTheFocusBack) {
  struct Case {
    const char* what;
    Qt::Key key;
    bool removeField;      // the field the focus was dropped from goes before the next key
    const char* expected;  // the field that takes the focus back
  };
  // Focus starts in the second of three fields. Tab comes back to the third and Shift+Tab to the
  // first; with the second deleted, Tab enters at the first and Shift+Tab at the third.
  const Case cases[] = {{"Tab", Qt::Key_Tab, false, "third"},
                        {"Shift+Tab", Qt::Key_Backtab, false, "first"},
                        {"Tab, its field gone", Qt::Key_Tab, true, "first"},
                        {"Shift+Tab, its field gone", Qt::Key_Backtab, true, "third"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (const char* name : {"first", "second", "third"}) {
      auto* field = new QLineEdit(page);
      field->setObjectName(QLatin1String(name));
      layout->addWidget(field);
    }
    // Searches the page on each call, so after the second field is deleted no stale pointer to it
    // is left.
    const auto field = [page](const char* name) {
      return page->findChild<QLineEdit*>(QLatin1String(name));
    };
    navigator().push(page, QStringLiteral("TrelluRoute"), framework::Transition::None);
    settle();
    field("second")->setFocus();
    settle();
    // A full press and release. The steps in the table count from the field focused before this
    // click, not from one the press may have moved to.
    click(c.key);
    ASSERT_EQ(root->focusWidget(), nullptr);  // the drop
    if (c.removeField) {
      delete field("second");
      settle();
    }
    // With no focus left, the press goes to the window itself. The release goes to the field that
    // has just been focused and must not drop the focus a second time.
    click(c.key);
    EXPECT_EQ(root->focusWidget(), field(c.expected));
    navigator().pop();
    settle();
  }
}

// The counterpart of the onboarding tests: the same lone release on a route with another name
// leaves the focus alone.
TEST_F(KeyboardTest, ElsewhereTabKeepsTheFocusWhereTheToolkitPutIt) {
  auto* page = new QWidget;
  auto* field = new QLineEdit(page);
  (new QVBoxLayout(page))->addWidget(field);
  navigator().push(page, QStringLiteral("ActivationRoute"), framework::Transition::None);
  settle();
  field->setFocus();
  settle();
  QTest::keyRelease(field, Qt::Key_Tab);
  settle();
  EXPECT_EQ(root->focusWidget(), field);
}

}  // namespace
}  // namespace rododez::shell
