// The random sequences of transaction_random_test, played through the real panels of both
// presentations inside the root view: the engine is scripted inside the test process (its events go
// through the real engine API's dispatch, its starts and answers come to a scripted repository),
// and what the oracle checks is read from the screen: the panel on top of the route stack, its
// buttons, its result page or popup. The customer's answers and closes are clicks on the real
// buttons; the dialog's count-down is the panel's own.
//
// CI runs a fixed set of seeds; `--seeds N` (after the program's own arguments) runs N of each.

#include "fakes/kit_enabled.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_text_view.h"
#include "panel_fixture.h"
#include "random_sequences.h"
#include "shell/startup/fake_repo.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace rododez::transactions::random_panels {
namespace {

using random::RandomRun;
using random::Screen;

// The widget of type `T` in `top` or under it. The panels declare no meta-object of their own,
// so QObject::findChild would take any widget for them.
template <typename T>
T* find(QWidget* top) {
  if (auto* found = dynamic_cast<T*>(top)) return found;
  for (QWidget* child : top->findChildren<QWidget*>()) {
    if (auto* found = dynamic_cast<T*>(child)) return found;
  }
  return nullptr;
}

// What the customer sees and does on the real root view.
class PanelScreen final : public Screen {
 public:
  PanelScreen(shell::MyWidget& root, TransactionListener& listener)
      : root_(root), listener_(listener) {
    // The words the panels show, to tell one result from another as the customer does.
    readPanelTexts(texts_, [] {});
  }

  Shows shows() override {
    QWidget* top = root_.navigator().currentWidget();
    if (top == nullptr || !top->isVisible()) return Shows::nothing;
    if (auto* details = find<TransactionDetailsPanel>(top)) {
      return waiting(details->declineButton());
    }
    if (auto* token = find<TransactionTokenPanel>(top)) {
      const QString title = token->popupTitle();
      if (title.isEmpty()) return waiting(token->declineButton());
      const TransactionTokenPanelContent& words = texts_.tokenPanelContent;
      if (title == words.successTitle) return Shows::approved;
      if (title == words.declinedTitle) return Shows::declined;
      if (title == words.timeoutTitle) return Shows::timedOut;
      if (title == words.connectionLostTitle) return Shows::lost;
      ADD_FAILURE() << "a popup titled " << title.toStdString();
      return Shows::nothing;
    }
    if (auto* page = find<TransactionStatusPage>(top)) {
      for (const QWidget* child : page->findChildren<QWidget*>()) {
        const auto* text = dynamic_cast<const kit::WlaTextView*>(child);
        if (text == nullptr) continue;
        if (text->text() == texts_.successContent.status) return Shows::approved;
        if (text->text() == texts_.failureContent.status) return Shows::declined;
        if (text->text() == texts_.timeoutContent.status) return Shows::timedOut;
        if (text->text() == texts_.connectionLostContent.status) return Shows::lost;
      }
      ADD_FAILURE() << "a result page of no result";
      return Shows::nothing;
    }
    if (find<DisplayMessagePanel>(top) != nullptr) return Shows::message;
    return Shows::nothing;
  }

  // The seconds the panel's count-down shows, read from its text.
  std::optional<Countdown> countdown() override {
    QWidget* top = root_.navigator().currentWidget();
    if (top == nullptr || !top->isVisible()) return std::nullopt;
    if (auto* details = find<TransactionDetailsPanel>(top)) {
      return secondsIn(details, details->countdownLine()->text());
    }
    if (auto* token = find<TransactionTokenPanel>(top);
        token != nullptr && token->popupTitle().isEmpty()) {
      return secondsIn(token, token->countdownText());
    }
    return std::nullopt;
  }

  std::optional<bool> acceptPressable() override {
    const kit::WlaPrimaryButton* accept = acceptButton();
    if (accept == nullptr) return std::nullopt;
    return accept->isVisible() && rododez::testing::kitEnabled(accept);
  }

  void accept() override { click(acceptButton()); }
  void decline() override { click(declineButton()); }
  void close() override {
    QWidget* top = root_.navigator().currentWidget();
    if (top == nullptr) return;
    // The click closes the route: nothing of it is read afterwards.
    if (auto* token = find<TransactionTokenPanel>(top)) {
      click(token->okButton());
    } else if (auto* page = find<TransactionStatusPage>(top)) {
      click(page->button());
    } else if (auto* message = find<DisplayMessagePanel>(top)) {
      click(message->closeButton());
    }
  }
  // As the real logout: the dashboard gives up confirmation and the login screen takes the place
  // of every route, the panels' among them.
  void logout() override {
    listener_.setOpenForTransaction(false);
    root_.navigator().replaceAll({{"LoginRoute", framework::placeholderPage("LoginRoute"), false}},
                                 framework::Transition::None);
    settle();
  }
  void login() override {
    root_.navigator().replaceAll(
        {{"DashboardRoute", framework::placeholderPage("DashboardRoute"), false}},
        framework::Transition::None);
    listener_.setOpenForTransaction(true);
    settle();
  }
  // The state machine's queued events and states, the widgets' own (layouts, deferred deletes).
  void settle() override {
    random::handOver([] {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
  }

 private:
  // A transaction's panel waits for an answer while Decline is enabled (a text too long to be
  // shown whole withholds only Accept); otherwise it waits for the bank. The kit's buttons keep
  // their own disabled state: QWidget's stays enabled.
  static Shows waiting(const kit::WlaPrimaryButton* decline) {
    return !decline->isDisabled() && decline->isVisible() ? Shows::panel : Shows::answered;
  }
  static std::optional<Countdown> secondsIn(const QWidget* panel, const QString& text) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) {
      ADD_FAILURE() << "a count-down that shows no seconds: " << text.toStdString();
      return std::nullopt;
    }
    return Countdown{panel, match.captured().toInt()};
  }
  kit::WlaPrimaryButton* acceptButton() {
    QWidget* top = root_.navigator().currentWidget();
    if (top == nullptr || !top->isVisible()) return nullptr;
    if (auto* details = find<TransactionDetailsPanel>(top)) return details->acceptButton();
    if (auto* token = find<TransactionTokenPanel>(top)) return token->acceptButton();
    return nullptr;
  }
  kit::WlaPrimaryButton* declineButton() {
    QWidget* top = root_.navigator().currentWidget();
    if (auto* details = find<TransactionDetailsPanel>(top)) return details->declineButton();
    if (auto* token = find<TransactionTokenPanel>(top)) return token->declineButton();
    return nullptr;
  }
  void click(QWidget* button) {
    if (button == nullptr || !button->isVisible()) {
      ADD_FAILURE() << "no button to press";
      return;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
  }

  shell::MyWidget& root_;
  TransactionListener& listener_;
  TransactionListener::Params texts_;
};

class RandomPanels : public PanelFixture<::testing::TestWithParam<RandomRun>> {
 protected:
  // Far below the program's own, so that texts beyond them stay cheap to lay out: the sequences
  // draw texts on both sides of them.
  static constexpr PanelTextLimits kTextLimits{.maxCharacters = 200, .maxRows = 3};

  void SetUp() override {
    startEngine();
    world_.clock = &clock_;
    world_.api = api_.get();
    world_.repo = &scripted_;
    world_.countdownEnds = GetParam().dialog;
    world_.panelLimits = kTextLimits;
    world_.bloc = [this]() -> TmsBloc& { return listener_->tmsBloc(); };
    world_.screen = [this]() -> Screen& { return *screen_; };
    world_.reset = [this] { reset(); };
  }
  void TearDown() override {
    screen_.reset();
    stopPanels();
  }

  // A new root view, listener and state machine, over the same engine API; the listener's starts
  // and answers go to the scripted engine.
  void reset() {
    screen_.reset();
    stopRoot();
    startRoot(GetParam().dialog ? QStringLiteral("dialog") : QStringLiteral("bottomsheet"),
              [this](TransactionListener::Params& params) {
                params.repo = &scripted_;
                params.textLimits = kTextLimits;
                params.pauseIdleTimeOut = [this] { world_.idle = random::World::Idle::paused; };
                params.resumeIdleTimeOut = [this] { world_.idle = random::World::Idle::running; };
              });
    // The oracle reads texts, states and visibility, never pixels: the window is not painted, so
    // the ticks of a day-long count-down cost no repaint each (the panels' looks are the other
    // panel tests' and their screenshots').
    root_->setUpdatesEnabled(false);
    screen_ = std::make_unique<PanelScreen>(*root_, *listener_);
  }

  shell::testing::FakeRepo scripted_;
  std::unique_ptr<PanelScreen> screen_;
  random::World world_;
};

TEST_P(RandomPanels, WhatTheCustomerSeesNeverContradictsTheEnginesRecord) {
  ASSERT_NE(api_, nullptr);
  random::playSeeds(world_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Panels, RandomPanels,
    ::testing::Values(
        RandomRun{"sheet", false, false, 1, 75}, RandomRun{"dialog", true, false, 100001, 28},
        RandomRun{"sheet_wellBehaved", false, true, 200001, 120},
        RandomRun{"dialog_wellBehaved", true, true, 300001, 120},
        // The same seeds on timers as imprecise as real ones.
        RandomRun{"sheet_imprecise", false, false, 1, 75, false, true},
        RandomRun{"dialog_imprecise", true, false, 100001, 28, false, true},
        RandomRun{"sheet_wellBehaved_imprecise", false, true, 200001, 120, false, true},
        RandomRun{"dialog_wellBehaved_imprecise", true, true, 300001, 120, false, true}),
    [](const ::testing::TestParamInfo<RandomRun>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace rododez::transactions::random_panels
