// Sequences of pushes, answers, display messages, ends, lost connections and engine restarts,
// driven through the real panels (both presentations) over the stand-in engine. The engine's ends
// carry no id, so each sequence checks that every end reaches the transaction it belongs to: the
// one in flight, never the next, and that no transaction starts or is answered while another is
// in flight or while no dashboard holds confirmation.

#include "bridge/domain/corvex_repo.h"
#include "core_login_objects.h"
#include "core_transactions_objects.h"
#include "fakes/engine_settle.h"
#include "fakes/kit_enabled.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "kit/buttons/wla_primary_button.h"
#include "panel_fixture.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace rododez::transactions::sequences {
namespace {

using namespace std::chrono_literals;
using rododez::testing::requestIds;
using rododez::testing::standinControl;

constexpr auto kMessage = R"({title: "Login", nonce: "N-7", instruction: "Scan it", timeout: 60})";

// When the program shows a result, written here rather than read from the program, so that a wrong
// constant there fails the rows instead of moving them with it.
// The engine's end is shown this long after it came.
constexpr std::chrono::milliseconds kResultDelay{500};
// An unanswered payment whose end never comes is given up on this long after its count-down's end
// (the dialog's own count-down ends it a second after it showed 0) ...
constexpr std::chrono::seconds kEndGrace{5};
// ... and the sheet shows its time-out this long after it, where the engine's own time-out was due
// at the latest.
constexpr std::chrono::seconds kTimeOutPromised{2};
// An answered payment whose end never comes reads a lost connection this long after the answer.
constexpr std::chrono::seconds kAnswerGrace{60};

// What the customer sees of a result, read from the state machine and checked on the panel.
enum class Result { none, approved, declined, timedOut, lost };

void PrintTo(Result result, std::ostream* out) {
  constexpr const char* kNames[] = {"none", "approved", "declined", "timed out", "lost"};
  *out << kNames[static_cast<int>(result)];
}

std::string nameOf(Result result) {
  std::ostringstream out;
  PrintTo(result, &out);
  return out.str();
}

Result resultOf(const TmsState& state) {
  if (std::holds_alternative<TransactionApproved>(state)) return Result::approved;
  if (std::holds_alternative<TransactionFailed>(state)) return Result::declined;
  if (std::holds_alternative<TransactionTimeout>(state)) return Result::timedOut;
  if (std::holds_alternative<TransactionConnectionLost>(state)) return Result::lost;
  return Result::none;
}

// The program's clock as the panels and the state machine get it: its waits run on the test's
// manual clock, and it counts them (`waitsArmed`), so that a row sees the program has taken in an
// end before it moves the clock on. With `wakeEarly`, every timer of the program wakes 5 % of its
// delay early, as a coarse Qt timer did on the customer's machine (a 500 ms result delay ~25 ms
// early).
class WatchedClock final : public platform::Clock {
 public:
  explicit WatchedClock(const platform::ManualClock& clock) : clock_(clock) {}
  [[nodiscard]] TimePoint now() const override { return clock_.now(); }
  void wakeEarly() { early_ = true; }

 protected:
  void arm(WaitId wait, Duration delay) const override {
    const Duration lead = early_ ? delay / 20 : Duration::zero();
    timers_[wait] = clock_.runAfter(delay - lead, [this, wait] {
      timers_.erase(wait);
      wake(wait);
    });
  }
  void disarm(WaitId wait) const override {
    if (const auto found = timers_.find(wait); found != timers_.end()) {
      clock_.cancel(found->second);
      timers_.erase(found);
    }
  }

 private:
  const platform::ManualClock& clock_;
  bool early_ = false;
  mutable std::map<WaitId, WaitId> timers_;
};

// Hands the engine's ends and confirmation requests to `seen` as they reach the program.
class EngineWatch final : public bridge::EventListener {
 public:
  explicit EngineWatch(std::function<void(bool end)> seen) : seen_(std::move(seen)) {}
  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override {
    return typeid(event) == typeid(events::TransactionEndEventT) ||
           typeid(event) == typeid(events::DisplayConfirmationRequestEventT);
  }
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override {
    seen_(typeid(*event) == typeid(events::TransactionEndEventT));
  }

 private:
  std::function<void(bool end)> seen_;
};

class SequenceDriver;

struct Sequence {
  const char* name;
  bool sheet;   // runs in the bottom sheet
  bool dialog;  // runs in the dialog
  std::function<void(SequenceDriver&)> run;
};

struct Case {
  bool sheet;
  Sequence sequence;
  // The seed of the program's timers' jitter: each wait runs a little early or late, as on a real
  // clock (those that run early wait on for the rest); none: each runs at its due time.
  std::optional<std::uint64_t> jitter = std::nullopt;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << (c.sheet ? "sheet " : "dialog ") << c.sequence.name;
  if (c.jitter) *out << " (imprecise timers, seed " << *c.jitter << ")";
}

class SequenceDriver : public PanelFixture<::testing::TestWithParam<Case>> {
 public:
  void SetUp() override {
    if (GetParam().jitter) {
      clock_.setJitter(platform::ManualClock::Jitter{.seed = *GetParam().jitter});
    }
    startPanels(GetParam().sheet ? QStringLiteral("bottomsheet") : QStringLiteral("dialog"),
                [this](TransactionListener::Params& params) {
                  params.pauseIdleTimeOut = [this] {
                    idle_ += "pause ";
                    if (idleTimeOut_ != nullptr) idleTimeOut_->add(shell::StopTimerIfActive{});
                  };
                  params.resumeIdleTimeOut = [this] {
                    idle_ += "resume ";
                    if (idleTimeOut_ != nullptr) idleTimeOut_->add(shell::StartFreshTimer{});
                  };
                  params.bringWindowToFront = [this] { ++fronts_; };
                  params.clock = &programClock_;
                });
    if (listener_ == nullptr) return;
    api_->addListener(&engineWatch_);
    states_ = bloc().listen([this](const TmsState& state) {
      if (const Result shown = resultOf(state); shown != Result::none)
        shown_.push_back({shown, now()});
    });
    standinControl({{"command", "clearScripts"}});
    standinControl({{"command", "clearRecords"}});
  }
  void TearDown() override {
    states_.cancel();
    if (api_ != nullptr) api_->removeListener(&engineWatch_);
    idleStates_.cancel();
    idleTimeOut_ = nullptr;
    standinControl({{"command", "clearScripts"}});
    standinControl({{"command", "endTransaction"}});
    stopPanels();
  }

  TransactionListener* listener() { return listener_; }
  bool sheet() const { return GetParam().sheet; }
  TmsBloc& bloc() { return listener_->tmsBloc(); }

  // The bank announces a payment.
  void announce(const QString& text, int timeout = 60) {
    standinControl(
        {{"command", "postBanner"}, {"bannerType", 2}, {"text", text}, {"timeout", timeout}});
    settle();
  }

  // The panel of payment `text` once it is on screen and waits for an answer; null when it never
  // did: whatever else is on screen then (another payment's panel, or this one answered and stuck)
  // is not it.
  QWidget* panelOf(const QString& text) {
    QWidget* panel = nullptr;
    rododez::testing::runUntilWithEngine([&] {
      panel = listener_->currentPanel();
      if (!waitsForAnswer(panel, text)) panel = nullptr;
      return panel != nullptr;
    });
    // A counted payment starts once no repeat of the last end can come: the customer waits for it.
    const platform::Clock::TimePoint repeatsOver = now() + kEndTolerance + 1ms;
    while (panel == nullptr && bloc().pendingCount() > 0) {
      const std::optional<platform::Clock::TimePoint> next = clock_.nextDue();
      if (!next || *next > repeatsOver) break;
      advanceTo(*next);
      rododez::testing::runUntilWithEngine([&] {
        panel = listener_->currentPanel();
        if (!waitsForAnswer(panel, text)) panel = nullptr;
        return panel != nullptr;
      });
    }
    return panel;
  }
  bool waitsForAnswer(QWidget* panel, const QString& text) {
    kit::WlaPrimaryButton* decline = declineOf(panel);
    return decline != nullptr && panel->isVisible() && rododez::testing::kitEnabled(decline) &&
           std::holds_alternative<TransactionReceived>(bloc().state()) &&
           std::get<TransactionReceived>(bloc().state()).model.text == text;
  }

  // The seconds the panel's count-down shows.
  int secondsOn(QWidget* panel) {
    if (!onScreen(panel)) return -1;
    if (auto* details = dynamic_cast<TransactionDetailsPanel*>(panel))
      return details->countdown()->currentSeconds();
    return dynamic_cast<TransactionTokenPanel*>(panel)->countdown()->currentSeconds();
  }

  void accept(QWidget* panel) {
    if (onScreen(panel)) rododez::testing::clickAndSettle(acceptOf(panel));
  }
  void decline(QWidget* panel) {
    if (onScreen(panel)) rododez::testing::clickAndSettle(declineOf(panel));
  }
  // A panel a row holds is still the one on screen: a program that put something else in its place
  // fails the row, rather than the row touching a panel that is gone.
  bool onScreen(QWidget* panel) {
    const bool current = panel != nullptr && panel == listener_->currentPanel();
    EXPECT_TRUE(current) << "The panel the row holds is no longer on screen";
    return current;
  }

  // A display message, shown at once whatever else is on screen.
  DisplayMessagePanel* message() {
    standinControl({{"command", "postBanner"}, {"bannerType", 0}, {"text", kMessage}});
    DisplayMessagePanel* panel = nullptr;
    rododez::testing::runUntilWithEngine([&] {
      panel = dynamic_cast<DisplayMessagePanel*>(listener_->currentPanel());
      return panel != nullptr && panel->isVisible();
    });
    return panel;
  }
  void close(DisplayMessagePanel* panel) {
    ASSERT_NE(panel, nullptr);
    rododez::testing::clickAndSettle(panel->closeButton());
  }

  // The engine ends the transaction it holds with `status` (4 its time-out, 47 a lost connection).
  void endAtEngine(int status) {
    standinControl({{"command", "endTransaction"}, {"status", status}});
    settle();
  }
  // An end the engine sends once more, for a transaction that already ended.
  void repeatedEnd(schema::StatusType status) {
    auto end = std::make_shared<events::TransactionEndEventT>();
    end->status = status;
    api_->onReceive(end);
    settle();
  }
  // The engine sends a confirmation request of its own (one that takes the place of the one it
  // held, or the same again).
  void request(const QString& text, int timeout) {
    auto request = std::make_shared<events::DisplayConfirmationRequestEventT>();
    request->timeout = timeout;
    request->text = text.toStdString();
    api_->onReceive(request);
    settle();
  }
  // The engine's clock runs ahead of ours by `seconds` (the request reached us late, or the
  // machine slept with the panel up): what it holds expires that much earlier.
  static void engineClockAhead(int seconds) {
    standinControl({{"command", "advanceClock"}, {"seconds", seconds}});
  }
  // The engine neither carries out nor answers the next answer.
  static void ignoreAnswer() {
    standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "never"}});
  }
  // The engine's replies to the next answer wait until released.
  void holdReplies() {
    standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "late"}});
  }
  void releaseReplies() {
    standinControl({{"command", "releaseHeld"}});
    settle();
  }
  // The engine's reply to the next start waits until released.
  void holdStart() {
    standinControl({{"command", "scriptReply"}, {"requestId", 14}, {"hostile", "late"}});
  }
  // The engine never answers the next start (and keeps what it was to start).
  void ignoreStart() {
    standinControl({{"command", "scriptReply"}, {"requestId", 14}, {"hostile", "never"}});
  }
  // The engine restarts instead of answering the next answer, and asks for a login.
  void restartOnAnswer() {
    standinControl({{"command", "scriptReply"}, {"requestId", 16}, {"hostile", "restart"}});
  }
  void loginPrompt() {
    standinControl({{"command", "postLoginPrompt"}});
    settle();
  }
  // The restarted engine's login prompt reaches the program now, before the route change it
  // brings about (the prompt is handled in its turn, after whatever this turn adds).
  void loginPromptNow() { api_->onReceive(std::make_shared<events::StartLoginEventT>()); }
  // The customer logs out: the dashboard gives up confirmation and the login screen takes the place
  // of every route, the panels' among them.
  void logout() {
    listener_->setOpenForTransaction(false);
    root_->navigator().replaceAll({{"LoginRoute", framework::placeholderPage("LoginRoute"), false}},
                                  framework::Transition::None);
    settle();
  }
  // The next login's dashboard holds confirmation open.
  void login() {
    root_->navigator().replaceAll(
        {{"DashboardRoute", framework::placeholderPage("DashboardRoute"), false}},
        framework::Transition::None);
    listener_->setOpenForTransaction(true);
    settle();
  }

  // The program's clock now.
  [[nodiscard]] platform::Clock::TimePoint now() const { return clock_.now(); }
  // From now on every timer of the program wakes a little early (WatchedClock::wakeEarly).
  void timersWakeEarly() { programClock_.wakeEarly(); }
  // The program's clock moves on, stopping at every moment a timer of the program wakes (a
  // count-down's step, a bound, a result's delay) as real time would. On imprecise timers, the
  // waits due by `target` that run late run too: the clock passes it by their lateness, as real
  // time would before the customer looks.
  void advanceTo(platform::Clock::TimePoint target) {
    stepTo(target);
    for (int stops = 0; stops < 100000 && clock_.waitsDueBy(target); ++stops) {
      clock_.set(std::max(*clock_.nextDue(), now()));
      settle();
    }
  }
  // The clock moves to `target` exactly, through every wake-up of a timer before it (on imprecise
  // timers, a wait due by then that runs late has not run yet): for a row about the moment itself.
  void stepTo(platform::Clock::TimePoint target) {
    for (int stops = 0; stops < 100000; ++stops) {
      const std::optional<platform::Clock::TimePoint> next = clock_.nextDue();
      if (!next || *next > target) break;
      clock_.set(std::max(*next, now()));
      settle();
    }
    if (target > now()) {
      clock_.set(target);
      settle();
    }
  }
  void advance(int seconds) { advanceTo(now() + std::chrono::seconds(seconds)); }
  void step(std::chrono::seconds by) { stepTo(now() + by); }
  void advance(std::chrono::seconds by) { advanceTo(now() + by); }
  void advance(std::chrono::milliseconds by) { advanceTo(now() + by); }
  // The clock jumps far ahead at once (the count-downs' steps lag behind; the bounds do not).
  void jump(std::chrono::seconds by) {
    clock_.advance(by);
    settle();
  }

  // The result of the end the engine sent last, checked at its delay: the program's clock stands
  // until that end has reached the program and the program has taken it in (whenever a loaded
  // machine delivers it), then nothing new is shown before `kResultDelay` has passed since it came,
  // and its result is on screen at that moment. None when no end came or nothing was shown then.
  Result result() {
    rododez::testing::runUntilWithEngine([&] {
      return ends_.size() > endsChecked_ && programClock_.waitsArmed() > ends_.back().armedBefore;
    });
    if (ends_.size() == endsChecked_) {
      ADD_FAILURE() << "No end of the engine reached the program";
      return Result::none;
    }
    endsChecked_ = ends_.size();
    const Arrival end = ends_.back();
    return resultAt(end.at + kResultDelay, end.shownBefore);
  }
  // The result shown at `due`, moving the program's clock there: nothing new (since the result
  // numbered `since` in the order they were shown, by default since now) is shown before it, and
  // what is shown at it (on imprecise timers, by the time every wait due by then has run) is waited
  // for with the clock standing. None when nothing new is shown then.
  Result resultAt(platform::Clock::TimePoint due, std::optional<std::size_t> since = {}) {
    const std::size_t from = since.value_or(shown_.size());
    if (now() >= due) {
      ADD_FAILURE() << "The row moved the clock " << millisecondsTo(due, now())
                    << " ms past the moment the result was due";
    }
    stepTo(due - 1ms);
    for (std::size_t i = from; i < shown_.size(); ++i) {
      if (shown_[i].at >= due) continue;
      ADD_FAILURE() << nameOf(shown_[i].result) << " shown " << millisecondsTo(shown_[i].at, due)
                    << " ms before it was due";
    }
    const std::size_t before = shown_.size();
    advanceTo(due);
    const Result shown = shownAfter(before);
    if (shown_.size() > before && shown_.back().at < due) {
      ADD_FAILURE() << nameOf(shown_.back().result) << " shown "
                    << millisecondsTo(shown_.back().at, due) << " ms before it was due";
    }
    return shown;
  }
  // The result shown at once, the program's clock standing: one already due that waited for the
  // page before it to be closed. None when nothing new is shown.
  Result resultNow() { return shownAfter(shownChecked_); }
  // When an unanswered payment whose count-down ends at `countdownEnd`, its panel on screen, is
  // timed out without an end from the engine: the dialog's count-down ends it a second after it
  // showed 0, the sheet once the engine's time-out is overdue.
  [[nodiscard]] platform::Clock::TimePoint timedOutAt(
      platform::Clock::TimePoint countdownEnd) const {
    return sheet() ? countdownEnd + kTimeOutPromised : countdownEnd + 1s;
  }
  // An unanswered payment on screen whose count-down ends at `countdownEnd`, and whose end never
  // comes: shown timed out when its presentation ends it (`timedOutAt`), after which the clock
  // stands at its bound in both presentations.
  Result timesOut(platform::Clock::TimePoint countdownEnd) {
    const Result shown = resultAt(timedOutAt(countdownEnd));
    advanceTo(countdownEnd + kEndGrace);
    return shown;
  }
  // When the last confirmation request reached the program.
  [[nodiscard]] platform::Clock::TimePoint requestedAt() const {
    EXPECT_TRUE(requestedAt_.has_value()) << "No request reached the program";
    return requestedAt_.value_or(now());
  }
  Result resultOnScreen() {
    QWidget* panel = listener_->currentPanel();
    const bool page = dynamic_cast<TransactionStatusPage*>(panel) != nullptr && panel->isVisible();
    auto* token = dynamic_cast<TransactionTokenPanel*>(panel);
    const bool popup = token != nullptr && token->isVisible() && !token->popupTitle().isEmpty();
    if (!page && !popup) return Result::none;
    return resultOf(bloc().state());
  }
  // Closes the result on screen with its button.
  void closeResult() {
    QWidget* panel = listener_->currentPanel();
    kit::WlaPrimaryButton* button = nullptr;
    if (auto* page = dynamic_cast<TransactionStatusPage*>(panel)) button = page->button();
    if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel)) button = token->okButton();
    ASSERT_NE(button, nullptr);
    rododez::testing::clickAndSettle(button);
  }

  // Only the dashboard is on screen.
  bool onlyTheDashboard() {
    return rododez::testing::runUntilWithEngine(
        [&] { return root_->navigator().routeNames() == QStringList{"DashboardRoute"}; });
  }

  // The number of answers (16) and starts (14) the engine received.
  static long answers() { return std::ranges::count(requestIds(), 16); }
  static long starts() { return std::ranges::count(requestIds(), 14); }

  // What the idle time-out was told, in order.
  QString idle_;
  // The root view's own idle time-out, told as the application tells it, once a row asks for it;
  // `idleStates_` collects what it went through since.
  void useIdleTimeOut() {
    idleTimeOut_ = &root_->timeOutBloc();
    idleStates_ = idleTimeOut_->listen([this](const shell::TimeOutState& state) {
      if (std::holds_alternative<shell::TimeoutReached>(state)) idleTimedOut_ = true;
    });
  }
  bool idleRuns() const {
    return idleTimeOut_ != nullptr &&
           std::holds_alternative<shell::TimerActive>(idleTimeOut_->state());
  }
  shell::TimeOutBloc* idleTimeOut_ = nullptr;
  platform::Subscription idleStates_;
  bool idleTimedOut_ = false;
  // How often the window was brought to the front.
  int fronts_ = 0;

 private:
  void settle() { rododez::testing::settleWithEngine(); }

  // The newest result shown after the first `count`, once it is on screen, the clock standing.
  Result shownAfter(std::size_t count) {
    rododez::testing::runUntilWithEngine(
        [&] { return shown_.size() > count && resultOnScreen() == shown_.back().result; });
    shownChecked_ = shown_.size();
    if (shown_.size() <= count) return Result::none;
    return resultOnScreen();
  }
  static long long millisecondsTo(platform::Clock::TimePoint from, platform::Clock::TimePoint to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  }

  // Each result the program showed, with the program's time then.
  struct Shown {
    Result result;
    platform::Clock::TimePoint at;
  };
  std::vector<Shown> shown_;
  std::size_t shownChecked_ = 0;
  // Each end that reached the program: when, and what the program had shown and armed by then.
  struct Arrival {
    platform::Clock::TimePoint at;
    std::size_t shownBefore;
    unsigned long long armedBefore;
  };
  std::vector<Arrival> ends_;
  std::size_t endsChecked_ = 0;
  std::optional<platform::Clock::TimePoint> requestedAt_;
  // Waits the program armed on its clock: the state machine arms an end's result delay as it takes
  // the end in.
  WatchedClock programClock_{clock_};
  EngineWatch engineWatch_{[this](bool end) {
    if (end) {
      ends_.push_back({now(), shown_.size(), programClock_.waitsArmed()});
    } else {
      requestedAt_ = now();
    }
  }};
  platform::Subscription states_;

 public:
  static kit::WlaPrimaryButton* acceptOf(QWidget* panel) {
    if (auto* details = dynamic_cast<TransactionDetailsPanel*>(panel))
      return details->acceptButton();
    if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel)) return token->acceptButton();
    return nullptr;
  }
  static kit::WlaPrimaryButton* declineOf(QWidget* panel) {
    if (auto* details = dynamic_cast<TransactionDetailsPanel*>(panel))
      return details->declineButton();
    if (auto* token = dynamic_cast<TransactionTokenPanel*>(panel)) return token->declineButton();
    return nullptr;
  }
};

// A's failure comes late while the payment the engine asked anew in its place with A's text
// (`serial`) is on screen: either may have it, so nothing is shown and that one stays answerable.
void aLateFailureLeavesTheNewOneAnswerable(SequenceDriver& t, quint64 serial) {
  t.repeatedEnd(schema::StatusType::userCancel);
  t.advance(1);
  EXPECT_EQ(t.resultOnScreen(), Result::none);
  EXPECT_NE(t.panelOf("A"), nullptr);
  EXPECT_EQ(t.bloc().shownSerial(), serial);
}

// A answered, the bank's word on it late; a logout, A's answer's bound passes, and the next
// session's dashboard opens.
void answeredThenLoggedOutPastItsBound(SequenceDriver& t, bool accept) {
  t.announce("A");
  QWidget* a = t.panelOf("A");
  ASSERT_NE(a, nullptr);
  SequenceDriver::ignoreAnswer();
  if (accept) {
    t.accept(a);
  } else {
    t.decline(a);
  }
  t.logout();
  t.advance(TmsBloc::kAnswerGrace + 1s);
  t.login();
}

// A on screen, a request with its text and as much time (taken for its repeat), then an unanswered
// failure: the bank's cancel of A, or the end of the one the engine replaced by that request.
// Shown declined, then closed.
void repeatThenDeclined(SequenceDriver& t) {
  t.announce("A");
  ASSERT_NE(t.panelOf("A"), nullptr);
  t.request("A", 60);
  t.endAtEngine(3);
  EXPECT_EQ(t.result(), Result::declined);
  t.closeResult();
}

// The customer declines the payment with that text, on screen, and its own failure comes: shown
// declined, then closed.
void declineAndSeeItsOwnFailure(SequenceDriver& t, const char* text) {
  QWidget* panel = t.panelOf(text);
  ASSERT_NE(panel, nullptr);
  SequenceDriver::ignoreAnswer();
  t.decline(panel);
  t.repeatedEnd(schema::StatusType::userCancel);  // its own failure
  EXPECT_EQ(t.result(), Result::declined);
  t.closeResult();
}

// A declined, the bank's word on it held back past its answer's bound (a lost connection, closed),
// while the engine holds B's start until it lets A go. A's serial, 0 where A never showed.
quint64 declinedThenLostWhileTheNextStartWaits(SequenceDriver& t) {
  t.announce("A");
  QWidget* a = t.panelOf("A");
  if (a == nullptr) {
    ADD_FAILURE() << "A was never shown";
    return 0;
  }
  const quint64 serial = t.bloc().shownSerial();
  t.holdReplies();
  t.decline(a);
  const platform::Clock::TimePoint answeredAt = t.now();
  t.holdStart();  // the engine starts B only once it has let A go
  t.announce("B");
  EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
  t.closeResult();  // B's start goes to the engine, which still holds A
  return serial;
}

const Sequence kSequences[] = {
    {"a payment a display message replaced comes back when the message is closed, and the next "
     "payment's success is its own",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       DisplayMessagePanel* message = t.message();
       t.step(10s);
       t.close(message);
       // A is still in flight at the engine: it comes back with the time it has left, and B waits.
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.secondsOn(a), 50);
       EXPECT_EQ(SequenceDriver::starts(), 1);
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       t.decline(a);
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       // Nothing of A is left to turn B's success into a time-out later.
       t.advance(70);
       EXPECT_EQ(t.resultOnScreen(), Result::approved);
     }},
    {"a payment whose count-down runs out while a display message covers it does not come back: "
     "its time-out shows when the message is closed, whether the engine's end came behind the "
     "message, its bound passed there, or neither, and the next payment waits for its end",
     true, true,
     [](SequenceDriver& t) {
       enum class Behind { nothing, engineEnd, bound };
       for (const Behind behind : {Behind::nothing, Behind::engineEnd, Behind::bound}) {
         SCOPED_TRACE(static_cast<int>(behind));
         const long starts = SequenceDriver::starts();
         t.announce("A", 30);
         ASSERT_NE(t.panelOf("A"), nullptr);
         const quint64 serialA = t.bloc().shownSerial();
         const platform::Clock::TimePoint requestOfA = t.requestedAt();
         t.announce("B");
         DisplayMessagePanel* message = t.message();
         t.advanceTo(requestOfA + 30s);
         if (behind == Behind::engineEnd) {
           t.endAtEngine(4);  // A's own time-out, behind the message
           t.advance(1);
         }
         if (behind == Behind::bound) {
           t.advanceTo(requestOfA + 30s + kEndGrace + 1s);
           t.endAtEngine(4);  // A's own time-out, late, behind the message
           t.advance(1);
         }
         t.close(message);
         EXPECT_EQ(t.resultNow(), Result::timedOut);
         EXPECT_EQ(t.bloc().shownSerial(), serialA);
         t.closeResult();
         if (behind == Behind::nothing) {
           // A is still the engine's: B waits for its end, which is A's own and shows nothing more.
           EXPECT_EQ(SequenceDriver::starts(), starts + 1);
           t.endAtEngine(4);
           t.advance(1);
           EXPECT_EQ(t.resultOnScreen(), Result::none);
         }
         QWidget* b = t.panelOf("B");
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(SequenceDriver::starts(), starts + 2);
         t.decline(b);
         EXPECT_EQ(t.result(), Result::declined);
         t.closeResult();
         t.advance(kEndTolerance);  // past the time B's end could be repeated
       }
     }},
    {"a payment the bank cancels while a display message covers it shows the decline once the "
     "message is closed, not before its result delay, and the next payment waits for it",
     true, true,
     [](SequenceDriver& t) {
       for (const bool closedSoon : {false, true}) {
         SCOPED_TRACE(closedSoon ? "closed within the result delay" : "closed later");
         const long starts = SequenceDriver::starts();
         t.announce("A", 386);
         ASSERT_NE(t.panelOf("A"), nullptr);
         const quint64 serialA = t.bloc().shownSerial();
         t.announce("B");
         DisplayMessagePanel* message = t.message();
         t.advance(2);
         t.endAtEngine(3);  // the bank declines A, behind the message
         if (closedSoon) {
           t.close(message);
           EXPECT_EQ(t.result(), Result::declined);
         } else {
           t.advance(1);
           t.close(message);
           EXPECT_EQ(t.resultNow(), Result::declined);
         }
         EXPECT_EQ(t.bloc().shownSerial(), serialA);
         EXPECT_EQ(SequenceDriver::starts(), starts + 1);
         t.closeResult();
         QWidget* b = t.panelOf("B");
         ASSERT_NE(b, nullptr);
         t.decline(b);
         EXPECT_EQ(t.result(), Result::declined);
         t.closeResult();
         t.advance(kEndTolerance);  // past the time B's end could be repeated
       }
     }},
    {"a failure that may have been the bank's cancel of a payment a display message covers is "
     "told when the message is closed: that payment reads a lost connection, and does not come "
     "back answerable",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(3);  // the bank declines A
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();  // a quick customer
       // The engine asks for B of its own accord, while A's failure may still be repeated.
       t.request("B", 60);
       ASSERT_NE(t.panelOf("B"), nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       DisplayMessagePanel* message = t.message();
       t.repeatedEnd(schema::StatusType::userCancel);  // A's failure once more, or B cancelled
       t.advance(1);
       t.close(message);
       EXPECT_EQ(t.resultNow(), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"an answer held while a display message came and went is shown once the engine confirms it",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       t.close(t.message());
       // The answered payment does not come back to be answered again; its end is awaited.
       EXPECT_TRUE(t.onlyTheDashboard());
       t.releaseReplies();
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"an answer in the last second is shown as the engine's success that comes after the "
     "count-down",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 30);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.advance(29);
       t.holdReplies();
       t.accept(a);
       t.advance(3);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"an answered payment whose end never comes is shown as a lost connection once its grace has "
     "passed, not as timed out",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 30);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.announce("B");
       t.holdReplies();
       t.accept(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.advance(kAnswerGrace - 1s);
       EXPECT_EQ(t.idle_, "pause ");  // the customer waits for the bank: no idle time-out
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
       EXPECT_EQ(t.idle_, "pause resume ");
       t.closeResult();
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.releaseReplies();
     }},
    {"a payment of 3 s accepted with 1 s left shows the bank's success that comes 2 s later", true,
     true,
     [](SequenceDriver& t) {
       t.announce("A", 3);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.advance(2);
       t.holdReplies();
       t.accept(a);
       t.advance(2);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the bank ends an unanswered payment: it is shown as declined and cannot be answered", true,
     true,
     [](SequenceDriver& t) {
       for (const int status : {3, 19}) {
         SCOPED_TRACE(status);
         t.announce("A");
         QWidget* a = t.panelOf("A");
         ASSERT_NE(a, nullptr);
         t.endAtEngine(status);
         EXPECT_EQ(t.result(), Result::declined);
         t.closeResult();
         EXPECT_TRUE(t.onlyTheDashboard());
         t.advance(kEndTolerance);  // past the time its end could be repeated
       }
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"a lost connection closed brings the payment back, and its own end is its result, not the "
     "next one's",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       t.endAtEngine(47);
       EXPECT_EQ(t.result(), Result::lost);
       t.closeResult();
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(SequenceDriver::starts(), 1);
       t.endAtEngine(3);  // A's own end: the bank declined it
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"the idle time-out is paused only while a panel waits for the customer or an answered "
     "payment for its end",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 900);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.idle_, "pause ");
       DisplayMessagePanel* message = t.message();
       EXPECT_EQ(t.idle_, "pause resume ");  // the message does not hold it
       t.close(message);
       a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.idle_, "pause resume pause ");
       t.holdReplies();
       t.accept(a);
       t.close(t.message());
       EXPECT_EQ(t.idle_, "pause resume pause ");  // answered: the end is still awaited
       t.releaseReplies();
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.idle_, "pause resume pause resume ");
     }},
    {"without a dashboard nothing starts, also when a display message is closed", true, true,
     [](SequenceDriver& t) {
       t.listener()->setOpenForTransaction(false);
       t.announce("A");
       t.close(t.message());
       EXPECT_EQ(SequenceDriver::starts(), 0);
       t.listener()->setOpenForTransaction(true);
       ASSERT_NE(t.panelOf("A"), nullptr);
     }},
    {"an engine restart after an answer shows nothing of the payment, starts nothing and answers "
     "nothing until the next dashboard",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.announce("B");
       t.restartOnAnswer();
       t.accept(a);
       t.loginPrompt();
       EXPECT_TRUE(t.onlyTheDashboard());
       t.advance(TmsBloc::kAnswerGrace);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(SequenceDriver::starts(), 1);
       EXPECT_EQ(SequenceDriver::answers(), 1);
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       EXPECT_FALSE(t.bloc().inFlight());
       t.listener()->setOpenForTransaction(false);  // the restart routes to the login screen
       t.listener()->setOpenForTransaction(true);   // and the next login to a dashboard
       ASSERT_NE(t.panelOf("B"), nullptr);
     }},
    {"a repeated end while a result is shown changes no count: the counted payment follows", true,
     true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
       t.announce("B");
       t.repeatedEnd(schema::StatusType::ok);
       t.repeatedEnd(schema::StatusType::userCancel);
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       EXPECT_EQ(t.resultOnScreen(), Result::approved);
       t.closeResult();
       ASSERT_NE(t.panelOf("B"), nullptr);
     }},
    {"the late time-out of a payment given up on is not the next one's", true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's own end, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       EXPECT_GE(t.secondsOn(b), 55);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the late success of a payment given up on after its answer is neither the next one's nor "
     "shown as a time-out, nor put in place of the next one's panel while that waits for its "
     "answer: it is shown as its own once that panel is answered or gone",
     true, true,
     [](SequenceDriver& t) {
       for (const bool answered : {true, false}) {
         SCOPED_TRACE(answered ? "the next one answered" : "the next one timed out");
         t.announce("A");
         QWidget* a = t.panelOf("A");
         ASSERT_NE(a, nullptr);
         const quint64 serialA = t.bloc().shownSerial();
         t.announce("B");
         t.holdReplies();
         t.accept(a);
         const platform::Clock::TimePoint answeredAt = t.now();
         // Its fate is unknown, not timed out.
         EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
         t.closeResult();
         QWidget* b = t.panelOf("B");
         ASSERT_NE(b, nullptr);
         const quint64 serialB = t.bloc().shownSerial();
         const platform::Clock::TimePoint requestOfB = t.requestedAt();
         t.releaseReplies();  // A's success, late: B, not answered, cannot have it
         t.advance(1);
         // An unnamed success in place of B's panel would read as B's.
         EXPECT_EQ(t.resultOnScreen(), Result::none);
         EXPECT_EQ(t.panelOf("B"), b);
         EXPECT_EQ(t.bloc().shownSerial(), serialB);
         if (answered) {
           t.holdReplies();
           t.decline(b);
           EXPECT_EQ(t.resultNow(), Result::approved);
           EXPECT_EQ(t.bloc().shownSerial(), serialA);
           t.closeResult();
           t.releaseReplies();  // B's own failure
           EXPECT_EQ(t.result(), Result::declined);
           EXPECT_EQ(t.bloc().shownSerial(), serialB);
         } else {
           EXPECT_EQ(t.resultAt(t.timedOutAt(requestOfB + 60s)), Result::timedOut);
           EXPECT_EQ(t.bloc().shownSerial(), serialB);
           t.closeResult();
           EXPECT_EQ(t.resultNow(), Result::approved);
           EXPECT_EQ(t.bloc().shownSerial(), serialA);
           t.advanceTo(requestOfB + 60s + kEndGrace);
           t.endAtEngine(4);  // B's own time-out, nobody's to see any more
         }
         t.closeResult();
         EXPECT_TRUE(t.onlyTheDashboard());
         t.advance(kEndTolerance);
       }
     }},
    {"one answer per payment: the other button does nothing once one was pressed", true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       t.decline(a);
       t.accept(a);
       EXPECT_EQ(SequenceDriver::answers(), 1);
       t.releaseReplies();
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"a lost connection while only the start is in flight does not end it", true, true,
     [](SequenceDriver& t) {
       t.holdStart();
       t.announce("A");
       t.announce("B");
       t.endAtEngine(47);
       EXPECT_EQ(SequenceDriver::starts(), 1);
       t.releaseReplies();  // A's request
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 2);
       EXPECT_EQ(SequenceDriver::starts(), 2);
     }},
    {"a count-down of thirty days is held to a day, and its bound passes", true, true,
     [](SequenceDriver& t) {
       constexpr int kThirtyDays = 30 * 24 * 3600;
       t.announce("A", kThirtyDays);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.secondsOn(a), 24 * 3600);
       t.announce("B");
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       // Its count-down reads the clock after the jump: it ends as it would have without one.
       t.jump(24h);
       EXPECT_EQ(t.resultAt(t.timedOutAt(requestOfA + 24h)), Result::timedOut);
       t.closeResult();
       t.advanceTo(requestOfA + 24h + kEndGrace);
       ASSERT_NE(t.panelOf("B"), nullptr);
     }},
    {"a dashboard that opens under a display message leaves the message on screen", true, true,
     [](SequenceDriver& t) {
       DisplayMessagePanel* message = t.message();
       t.announce("A");
       t.listener()->setOpenForTransaction(false);
       t.listener()->setOpenForTransaction(true);
       t.advance(1);
       EXPECT_EQ(SequenceDriver::starts(), 0);
       EXPECT_EQ(t.listener()->currentPanel(), message);
       EXPECT_TRUE(message->isVisible());
       t.close(message);
       ASSERT_NE(t.panelOf("A"), nullptr);
     }},
    {"a start that fails by its bound uses up no payment the engine still holds", true, true,
     [](SequenceDriver& t) {
       t.ignoreStart();
       t.announce("A");
       t.advance(TmsBloc::kStartBound);
       EXPECT_FALSE(t.bloc().inFlight());
       EXPECT_EQ(SequenceDriver::starts(), 1);  // not tried again and again
       t.announce("B");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.decline(a);
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    // Found by the random sequences: the count stayed one too high.
    {"a start given up on by its bound whose request still comes is that start's: its payment is "
     "counted no more",
     true, true,
     [](SequenceDriver& t) {
       t.holdStart();
       t.announce("A");
       t.advance(TmsBloc::kStartBound);
       EXPECT_FALSE(t.bloc().inFlight());
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       t.releaseReplies();  // A's request, late
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       EXPECT_EQ(SequenceDriver::starts(), 1);
     }},
    {"a repeat of the last end is not the result of an unanswered payment", true, true,
     [](SequenceDriver& t) {
       t.announce("A", 30);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       t.advance(30);
       t.endAtEngine(4);  // A's own time-out
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       // Long before B's count-down's end, a time-out may repeat A's; a success cannot be B's.
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);
       t.repeatedEnd(schema::StatusType::ok);
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.decline(b);
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"a payment that comes back brings the window to the front again", true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       EXPECT_EQ(t.fronts_, 1);
       t.close(t.message());
       ASSERT_NE(t.panelOf("A"), nullptr);
       EXPECT_EQ(t.fronts_, 2);
     }},
    {"a time-out end is not taken by a payment the customer accepted in time: the bank's success "
     "that follows is its own",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B", 20);
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);  // A, given up on
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advance(1);
       t.holdReplies();
       t.accept(b);
       t.advance(20);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // B's success
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the time-out of a payment replaced before its end, at its own deadline, is not the "
     "accepted payment's that replaced it",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.advance(2);
       t.request("B", 10);  // the engine replaced A
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advance(1);
       t.accept(b);
       t.advance(7);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's, at its deadline
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.repeatedEnd(schema::StatusType::ok);  // B's
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"a failure end goes to the declined payment that was replaced, not to the accepted one after "
     "it, whose success is its own",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       t.holdReplies();
       t.decline(a);
       t.request("B", 60);  // B takes A's place before A's end
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.accept(b);
       t.releaseReplies();  // A's failure (3)
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       t.repeatedEnd(schema::StatusType::ok);  // B's success, shown once A's result is closed
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::declined);
       t.closeResult();
       EXPECT_EQ(t.resultNow(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(SequenceDriver::answers(), 2);
     }},
    {"past the answer's bound of a declined payment whose end has not come, a failure is the one "
     "in its place's, not the late end of the declined one: that one reads a lost connection, the "
     "new one its decline",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       t.holdReplies();  // A's end does not come
       t.decline(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.advance(58);
       t.request("A", 60);  // its text again once it was answered: a new payment in its place
       QWidget* b = t.panelOf("A");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       ASSERT_NE(serialB, serialA);
       t.advanceTo(answeredAt + kAnswerGrace + 3s);
       t.decline(b);
       EXPECT_EQ(t.resultNow(), Result::lost);  // A's, due at its bound
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       t.repeatedEnd(schema::StatusType::userCancel);  // B's own failure
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       t.closeResult();
       EXPECT_EQ(t.resultNow(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
     }},
    {"a time-out at the count-down's end of the payment the engine asked anew in place of a "
     "declined one is the new one's: the declined one shows its own failure, never timed out",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.advance(58);
       t.holdReplies();
       t.decline(a);       // just before its count-down's end
       t.request("A", 1);  // the engine asks anew, with the second it has left
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 again = t.bloc().shownSerial();
       t.advance(1);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // the new one's, at its end
       EXPECT_EQ(t.result(), Result::timedOut);
       EXPECT_EQ(t.bloc().shownSerial(), again);
       t.closeResult();
       t.releaseReplies();  // A's failure (3)
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_NE(t.bloc().shownSerial(), again);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"a time-out long before the count-down's end of the payment the engine put in place of a "
     "declined one is neither's: the declined one is not shown timed out, the new one is timed out "
     "by its own time",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.decline(a);
       t.request("B", 3);  // in A's place, before A's end
       ASSERT_NE(t.panelOf("B"), nullptr);
       const platform::Clock::TimePoint requestOfB = t.requestedAt();
       const quint64 b = t.bloc().shownSerial();
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // B's, by a clock far ahead
       t.advance(600ms);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_NE(t.panelOf("B"), nullptr);
       EXPECT_EQ(t.resultAt(t.timedOutAt(requestOfB + 3s)), Result::timedOut);
       EXPECT_EQ(t.bloc().shownSerial(), b);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the late time-out of a payment asked again with less time after its connection was lost is "
     "its own until the time the engine gave it has run out, not the next payment's",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 600);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       t.endAtEngine(47);
       EXPECT_EQ(t.result(), Result::lost);
       t.advance(8);
       t.advance(62ms);
       t.request("A", 3);  // a repeat with less time: A counts whole seconds, so ends 62 ms sooner
       // Its bound, on its lost-connection page.
       EXPECT_EQ(t.resultAt(requestOfA + 11s + kEndGrace), Result::timedOut);
       t.closeResult();
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.holdReplies();
       t.accept(b);
       t.advance(54);
       t.advance(973ms);  // past A's rounded time by kAnswerGrace, within the engine's
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // B's success
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"a payment the engine expired long before our count-down's end is timed out at once and "
     "cannot be answered",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.secondsOn(a), 60);
       SequenceDriver::engineClockAhead(61);  // the engine ends A with its time-out (4)
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(SequenceDriver::answers(), 0);
       // The next payment is unaffected.
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the same text again after the count-down is over is a new request: a second login is shown",
     true, true,
     [](SequenceDriver& t) {
       t.announce("Confirm login", 10);
       QWidget* first = t.panelOf("Confirm login");
       ASSERT_NE(first, nullptr);
       const platform::Clock::TimePoint firstAt = t.requestedAt();
       // The dialog's own count-down ends the first one; the sheet, once the engine's time-out is
       // overdue.
       EXPECT_EQ(t.resultAt(t.timedOutAt(firstAt + 10s)), Result::timedOut);
       t.advanceTo(firstAt + 10s + kEndTolerance + 1s);
       t.request("Confirm login", 60);  // the customer logs in again
       t.closeResult();
       QWidget* second = t.panelOf("Confirm login");
       ASSERT_NE(second, nullptr);
       EXPECT_GE(t.secondsOn(second), 59);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // the first one's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       second = t.panelOf("Confirm login");
       ASSERT_NE(second, nullptr);
       t.accept(second);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"a count-down below zero is held at 0: the payment does not come back after a display message",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.request("B", std::numeric_limits<int>::min());
       if (t.sheet()) {
         QWidget* b = t.panelOf("B");
         ASSERT_NE(b, nullptr);
         EXPECT_EQ(t.secondsOn(b), 0);
       } else {
         EXPECT_EQ(t.resultNow(), Result::timedOut);  // the dialog's count-down ends at once
       }
       t.close(t.message());
       // The sheet's panel, covered with nothing left of its time, tells that it timed out.
       if (t.sheet()) {
         EXPECT_EQ(t.resultNow(), Result::timedOut);
         t.closeResult();
       }
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_FALSE(std::holds_alternative<TransactionReceived>(t.bloc().state()));
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"one lost-connection page per payment: the grace after it was closed shows it no more", true,
     true,
     [](SequenceDriver& t) {
       t.announce("A", 60);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.announce("B", 600);
       SequenceDriver::ignoreAnswer();
       t.accept(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.endAtEngine(47);
       EXPECT_EQ(t.result(), Result::lost);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       t.advance(TmsBloc::kAnswerGrace);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       // A is over; the next payment follows, and once A's success can no longer come, its own
       // success is its result.
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advanceTo(answeredAt + kLateEndBound);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 2);
     }},
    {"a payment answered after it came back from a lost-connection page is given up on at its "
     "bound: its lost-connection page shows, and the next payment follows",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 60);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       t.endAtEngine(47);
       EXPECT_EQ(t.result(), Result::lost);
       t.closeResult();
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       SequenceDriver::ignoreAnswer();
       t.accept(a);
       // The page before the answer said nothing of the answer's fate: this one does.
       EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
       t.closeResult();
       ASSERT_NE(t.panelOf("B"), nullptr);
     }},
    {"a success and a failure that may each be the accepted payment's or the end of an accepted "
     "one the engine replaced show it no result: it is lost at its bound",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       SequenceDriver::ignoreAnswer();
       t.accept(a);
       t.request("B", 60);  // the engine put B in A's place before A's end
       // Held weakly: a result in its place may delete it.
       const QPointer<QWidget> b = t.panelOf("B");
       ASSERT_FALSE(b.isNull());
       SequenceDriver::ignoreAnswer();
       t.accept(b);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.repeatedEnd(schema::StatusType::ok);          // A's success, or B's
       t.repeatedEnd(schema::StatusType::userCancel);  // B's decline, or A's
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       // Its panel stays, waiting for its end.
       EXPECT_TRUE(b && b == t.listener()->currentPanel() && b->isVisible());
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
     }},
    {"five payments given up on after their answers compete no more once their round trips are "
     "over: the declined payment after them takes its own failure, and a failure that may be the "
     "late end of any of them is shown nowhere",
     true, true,
     [](SequenceDriver& t) {
       // Long count-downs: their records would last for them if the count-down bounded them.
       const QStringList given = {"A", "B", "C", "D", "E"};
       for (const QString& text : given) t.announce(text, 600);
       t.announce("F", 600);
       for (const QString& text : given) {
         SCOPED_TRACE(text.toStdString());
         QWidget* panel = t.panelOf(text);
         ASSERT_NE(panel, nullptr);
         SequenceDriver::ignoreAnswer();
         t.accept(panel);
         EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
         t.closeResult();
       }
       QWidget* f = t.panelOf("F");
       ASSERT_NE(f, nullptr);
       const quint64 serialF = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();
       // Declined: a success could be the late one of any of the five.
       t.decline(f);
       t.repeatedEnd(schema::StatusType::userCancel);  // F's own
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialF);
       t.advance(kEndTolerance + 1ms);                 // past the time F's end could be repeated
       t.repeatedEnd(schema::StatusType::userCancel);  // late, of any of the five
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::declined);
       t.closeResult();
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_TRUE(t.onlyTheDashboard());
     }},
    {"a payment given up on an hour ago no longer competes: the bank's failure is the next one's",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       t.jump(1h);
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.accept(b);
       t.endAtEngine(3);  // the bank failed B
       EXPECT_EQ(t.result(), Result::declined);
     }},
    {"a time-out ten minutes after the last one taken is no repeat of it: the engine expired the "
     "payment on screen, timed out at once and not answerable",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 30);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.advance(30);
       t.endAtEngine(4);  // A's own time-out
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.announce("B", 900);
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advance(600);
       SequenceDriver::engineClockAhead(901);  // the engine ends B with its time-out (4)
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"after a logout and a new login the engine's request with the text shown before the logout is "
     "a new payment with its own count-down, not a repeat",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 60);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.advance(20);
       t.logout();
       t.login();
       t.request("A", 60);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_GE(t.secondsOn(a), 59);
     }},
    {"a time-out end that nothing else can have is the accepted payment's: it is timed out, not "
     "lost a minute later",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 60);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.advance(5);
       SequenceDriver::ignoreAnswer();
       t.accept(a);
       t.advance(55);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // the bank expired it
       EXPECT_EQ(t.result(), Result::timedOut);
     }},
    {"the success of an accepted payment the engine replaced is its own result, not the unanswered "
     "one's on screen, and waits until that one is answered",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       SequenceDriver::ignoreAnswer();
       t.accept(a);
       t.request("B", 60);  // the engine replaced A
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.repeatedEnd(schema::StatusType::ok);  // A's
       t.advance(3);                           // past any repeat of A's end
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.decline(b);
       EXPECT_EQ(t.resultNow(), Result::approved);
       t.closeResult();
       t.repeatedEnd(schema::StatusType::userCancel);  // B's
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(SequenceDriver::answers(), 2);
     }},
    {"a repeat of the last end while only the next start is in flight is that end's: no payment "
     "is counted again",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
       t.announce("B");
       t.holdStart();
       t.closeResult();                        // B's start is in flight
       t.repeatedEnd(schema::StatusType::ok);  // A's, repeated
       t.releaseReplies();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       EXPECT_EQ(SequenceDriver::starts(), 2);
     }},
    {"a request with the text of one whose count-down just ended and a longer time-out than it "
     "had left is a new request: a login confirmed again right after the first expired is shown",
     true, true,
     [](SequenceDriver& t) {
       t.announce("Confirm login", 10);
       QWidget* first = t.panelOf("Confirm login");
       ASSERT_NE(first, nullptr);
       t.advance(4);
       // The same request with the time it has left is the engine repeating itself.
       t.request("Confirm login", 6);
       ASSERT_EQ(t.listener()->currentPanel(), first);
       EXPECT_EQ(t.secondsOn(first), 6);
       t.advance(6);
       t.advance(500ms);                // it shows 0; the dialog's count-down has not ended it yet
       t.request("Confirm login", 60);  // the bank asks again
       QWidget* second = t.panelOf("Confirm login");
       ASSERT_NE(second, nullptr);
       EXPECT_GE(t.secondsOn(second), 59);
       t.advance(2);  // past the first one's count-down in both presentations
       second = t.panelOf("Confirm login");
       ASSERT_NE(second, nullptr);
       EXPECT_GE(t.secondsOn(second), 57);
       t.accept(second);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the bank cancels an unanswered payment right after another payment's end of the same "
     "status: either may be its, so it is not shown declined, but it does not stay answerable: it "
     "reads as a lost connection",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(3);  // the bank declines A
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       t.request("B", 10);  // of the engine's own accord
       ASSERT_NE(t.panelOf("B"), nullptr);
       const quint64 b = t.bloc().shownSerial();
       t.repeatedEnd(schema::StatusType::userCancel);  // B cancelled, while A's could be repeated
       EXPECT_EQ(t.result(), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), b);
       EXPECT_EQ(t.panelOf("B"), nullptr);
       t.closeResult();
       t.advance(10 + static_cast<int>(TmsBloc::kEndGrace.count()));
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the engine's repeat of a payment's failure after the customer closed it and the next "
     "payment came is not shown declined on that payment: it reads as a lost connection, and "
     "that payment's own end still shows on that page",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.endAtEngine(3);  // the bank declines A
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();     // a quick customer
       t.request("B", 60);  // of the engine's own accord
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.repeatedEnd(schema::StatusType::userCancel);  // A's failure once more
       EXPECT_EQ(t.result(), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(t.panelOf("B"), nullptr);
       t.advance(60);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // B's time runs out
       EXPECT_EQ(t.result(), Result::timedOut);                     // on that page
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the engine's repeat of a payment's failure that comes exactly kEndTolerance after it is "
     "still a repeat: the next payment on screen is not shown declined, and its own end shows once "
     "it comes; a failure past that is its own",
     true, true,
     [](SequenceDriver& t) {
       struct Side {
         const char* name;
         std::chrono::milliseconds after;  // past kEndTolerance
         Result shown;
         Result thenShown;  // once the engine lets go of B
       };
       for (const Side& side : {Side{"at the tolerance", 0ms, Result::lost, Result::timedOut},
                                Side{"past it", 1ms, Result::declined, Result::none}}) {
         SCOPED_TRACE(side.name);
         t.announce("A");
         ASSERT_NE(t.panelOf("A"), nullptr);
         t.endAtEngine(3);  // the bank declines A
         const platform::Clock::TimePoint endAt = t.now();
         EXPECT_EQ(t.result(), Result::declined);
         t.closeResult();     // a quick customer
         t.request("B", 60);  // of the engine's own accord
         ASSERT_NE(t.panelOf("B"), nullptr);
         const quint64 serialB = t.bloc().shownSerial();
         t.advance(std::chrono::duration_cast<std::chrono::milliseconds>(endAt + kEndTolerance +
                                                                         side.after - t.now()));
         t.repeatedEnd(schema::StatusType::userCancel);
         EXPECT_EQ(t.result(), side.shown);
         EXPECT_EQ(t.bloc().shownSerial(), serialB);
         t.closeResult();
         t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // the engine lets go of B
         if (side.thenShown == Result::none) {
           t.advance(1);
         } else {
           EXPECT_EQ(t.result(), side.thenShown);
           EXPECT_EQ(t.bloc().shownSerial(), serialB);
           t.closeResult();
         }
         EXPECT_TRUE(t.onlyTheDashboard());
         t.advance(kEndTolerance);  // past the time B's end could be repeated
       }
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the next payment counted starts once no repeat of the last one's failure can come: a repeat "
     "meanwhile shows nothing, and the bank's cancel of the next one right after its request is "
     "its decline, not a lost connection",
     true, true,
     [](SequenceDriver& t) {
       for (const bool repeated : {false, true}) {
         SCOPED_TRACE(repeated ? "A's failure repeated while B's start waits" : "no repeat");
         const long starts = SequenceDriver::starts();
         t.announce("A", 14);
         ASSERT_NE(t.panelOf("A"), nullptr);
         t.announce("B", 9);
         t.endAtEngine(3);  // the bank cancels A right after its request
         const platform::Clock::TimePoint endAt = t.now();
         EXPECT_EQ(t.result(), Result::declined);
         t.closeResult();  // a quick customer
         if (repeated) t.repeatedEnd(schema::StatusType::userCancel);
         t.advanceTo(endAt + kEndTolerance);
         EXPECT_EQ(t.resultOnScreen(), Result::none);
         EXPECT_EQ(SequenceDriver::starts(), starts + 1);
         ASSERT_NE(t.panelOf("B"), nullptr);
         EXPECT_GT(t.requestedAt(), endAt + kEndTolerance);
         t.endAtEngine(3);  // the bank cancels B right after its request
         EXPECT_EQ(t.result(), Result::declined);
         t.closeResult();
         EXPECT_TRUE(t.onlyTheDashboard());
         t.advance(kEndTolerance);  // past the time B's end could be repeated
       }
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the late time-out of a payment given up on that comes while the next start waits, and may "
     "have been that start's refusal, was that payment's once the start's request comes: the "
     "next payment's own failure is its result, not a lost connection",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);
       t.ignoreStart();  // the engine acts on B's start once it is done with A
       t.closeResult();
       EXPECT_TRUE(t.bloc().inFlight());
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's own end, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.request("B", 60);  // the start's request: the time-out was no refusal
       declineAndSeeItsOwnFailure(t, "B");
       if (::testing::Test::HasFatalFailure()) return;
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().pendingCount(), 0);
     }},
    {"the late time-out of a payment the engine put in place of the one on screen with its text "
     "and less time, whose failure came with it, is not the next payment's",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.request("A", 3);  // taken for a repeat with less time: A's panel counts it
       t.endAtEngine(3);   // the engine ends the A it replaced
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       const quint64 serialC = t.bloc().shownSerial();
       t.advance(4);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // the new A's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.accept(c);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialC);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"an answered payment given up on competes for ends only for its answer's round trip, and, "
     "accepted, for the next accepted payment's success only as long as its own late end is "
     "shown: the next payment's own end is its result, also within the first one's day-long "
     "count-down",
     true, true,
     [](SequenceDriver& t) {
       const struct {
         bool accept;
         schema::StatusType status;
         Result shown;
       } cases[] = {{true, schema::StatusType::ok, Result::approved},
                    {false, schema::StatusType::userCancel, Result::declined}};
       for (const auto& c : cases) {
         SCOPED_TRACE(c.accept ? "accepted" : "declined");
         t.announce("A", 24 * 3600);
         QWidget* a = t.panelOf("A");
         ASSERT_NE(a, nullptr);
         t.announce("B");
         SequenceDriver::ignoreAnswer();
         t.accept(a);
         const platform::Clock::TimePoint answeredAt = t.now();
         EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
         // The customer reads that page until A's success would no longer be shown: B is put up
         // only then.
         if (c.accept) t.advanceTo(answeredAt + kLateEndBound);
         t.closeResult();
         QWidget* b = t.panelOf("B");
         ASSERT_NE(b, nullptr);
         SequenceDriver::ignoreAnswer();
         if (c.accept) {
           t.accept(b);
         } else {
           t.decline(b);
         }
         t.repeatedEnd(c.status);  // B's own end
         EXPECT_EQ(t.result(), c.shown);
         t.closeResult();
         EXPECT_TRUE(t.onlyTheDashboard());
         t.advance(kEndTolerance);  // past the time B's end could be repeated
       }
     }},
    {"an answered payment's own end that comes after its lost-connection page is shown, on that "
     "page or once nothing else is on screen",
     true, true,
     [](SequenceDriver& t) {
       for (const bool pageClosed : {false, true}) {
         SCOPED_TRACE(pageClosed ? "page closed" : "page up");
         t.announce("A");
         QWidget* a = t.panelOf("A");
         ASSERT_NE(a, nullptr);
         const quint64 serial = t.bloc().shownSerial();
         t.holdReplies();
         t.accept(a);
         EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
         if (pageClosed) t.closeResult();
         t.advance(30);       // the bank is slow
         t.releaseReplies();  // A's success, a minute and a half after the answer
         EXPECT_EQ(t.result(), Result::approved);
         EXPECT_EQ(t.bloc().shownSerial(), serial);
         t.closeResult();
         EXPECT_TRUE(t.onlyTheDashboard());
         t.advance(kEndTolerance);
       }
       // Its record ages: an end that comes once `kLateEndBound` has passed since the answer is
       // nobody's.
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.holdReplies();
       t.accept(c);
       EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
       t.closeResult();
       t.jump(kLateEndBound - TmsBloc::kAnswerGrace);
       t.releaseReplies();
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_TRUE(t.onlyTheDashboard());
     }},
    {"a declined payment the engine replaced before its end shows its own failure once the next "
     "payment is answered, and the next declined payment its own",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       t.holdReplies();
       t.decline(a);
       t.request("B", 60);  // B takes A's place before A's end
       ASSERT_NE(t.panelOf("B"), nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.releaseReplies();  // A's failure (3): it waits while B waits for its answer
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.decline(b);
       EXPECT_EQ(t.resultNow(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       t.closeResult();
       t.repeatedEnd(schema::StatusType::userCancel);  // B's own failure
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(SequenceDriver::answers(), 2);
     }},
    {"two failures within the tolerance, the first taken for the declined payment the engine "
     "replaced, the second for the declined one in its place, may be one end sent twice: a late "
     "failure of either is not the accepted payment's after them, which shows its own approval",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       t.holdReplies();
       t.decline(a);
       t.request("B", 60);  // B takes A's place before A's end
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();
       t.decline(b);
       t.releaseReplies();  // a failure (3): A's, which the engine ended first
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       t.closeResult();
       // The same failure a second later: B's own, or that end sent again.
       t.repeatedEnd(schema::StatusType::userCancel);
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       t.closeResult();
       t.holdReplies();
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       const quint64 serialC = t.bloc().shownSerial();
       t.accept(c);
       t.advance(10);
       t.repeatedEnd(schema::StatusType::userCancel);  // A's or B's own, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // C's success
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialC);
       EXPECT_EQ(SequenceDriver::answers(), 3);
     }},
    {"an engine restart while an accepted payment waits for its end leaves no idle time-out "
     "running over the login screen",
     true, true,
     [](SequenceDriver& t) {
       t.useIdleTimeOut();
       t.idleTimeOut_->add(shell::StartFreshTimer{});  // as the dashboard does when it opens
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       EXPECT_FALSE(t.idleRuns());  // the customer waits for the bank
       // The engine restarts and asks for a login; the login screen takes the dashboard's place
       // (which stops its idle time-out and withdraws confirmation) before the state machine
       // has taken the restart in.
       t.loginPromptNow();
       QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
       t.idleTimeOut_->add(shell::StopTimerIfActive{});
       t.logout();
       ASSERT_FALSE(t.idleRuns());
       t.jump(600s + 1s);  // the idle time-out would have ended the login being typed
       EXPECT_FALSE(t.idleTimedOut_);
       EXPECT_FALSE(t.idleRuns());
     }},
    {"a logout without an engine restart while an answered payment the engine replaced awaits its "
     "end shows nothing of it after the logout, nor after the next login",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       t.request("B", 60);  // B takes A's place before A's end
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.logout();
       t.releaseReplies();  // A's success
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(t.listener()->currentPanel(), nullptr);
       t.login();
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_TRUE(t.onlyTheDashboard());
     }},
    {"an accepted payment the engine replaced whose end never comes shows a lost connection from "
     "its answer's bound, once the next payment's panel, which stays answerable, is answered",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.request("B", 300);  // B takes A's place before A's end, which never comes
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.advanceTo(answeredAt + kAnswerGrace);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.decline(b);
       EXPECT_EQ(t.resultNow(), Result::lost);
       t.closeResult();
       t.repeatedEnd(schema::StatusType::userCancel);  // B's own failure
       EXPECT_EQ(t.result(), Result::declined);
     }},
    {"a lost connection the engine reports just before it puts another payment in its place is "
     "not shown on the new payment's panel",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.repeatedEnd(static_cast<schema::StatusType>(47));  // A's connection lost
       t.request("B", 60);                                  // within the result delay
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_NE(t.panelOf("B"), nullptr);
     }},
    {"an answered payment's own late failure that comes just before the next payment's request is "
     "its own, not the refusal of that payment's start: shown, then the next payment",
     true, true,
     [](SequenceDriver& t) {
       const quint64 serial = declinedThenLostWhileTheNextStartWaits(t);
       ASSERT_NE(serial, 0u);
       t.advance(2);
       t.releaseReplies();  // A's failure, then B's request
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serial);
       t.closeResult();
       EXPECT_NE(t.panelOf("B"), nullptr);
     }},
    {"an accepted payment the engine replaced right after the answer shows no lost connection at "
     "its count-down's bound, and its own success by its answer's bound once the next payment is "
     "answered",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serial = t.bloc().shownSerial();
       t.holdReplies();
       t.accept(a);
       t.request("B", 300);
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.advance(20);  // past A's count-down and `kEndGrace`, well within its answer's bound
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // A's success: it waits while B waits for its answer
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.decline(b);
       EXPECT_EQ(t.resultNow(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serial);
       t.closeResult();
       t.repeatedEnd(schema::StatusType::userCancel);  // B's own failure
       EXPECT_EQ(t.result(), Result::declined);
     }},
    {"the own success of an accepted payment the engine replaced that comes after its "
     "lost-connection page, while it may still come by the engine's bounds, is shown on that page",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 300);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serial = t.bloc().shownSerial();
       t.holdReplies();
       t.accept(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.advance(5);
       t.request("B", 300);  // the engine ended A now: its end may come until 60 s from here
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.decline(b);  // B answered: nothing of A waits for it
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);  // A's answer's bound
       t.advance(2);
       t.releaseReplies();  // A's success
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serial);
     }},
    {"a time-out at the end of a payment's count-down right after another's time-out is its own, "
     "not a repeat: it ends at once, and leaves the next payment's failure to that payment",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(4);
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.request("B", 0);
       const quint64 serial = t.bloc().shownSerial();
       // The dialog's count-down has nothing to count: it times B out at once.
       if (!t.sheet()) {
         EXPECT_EQ(t.resultNow(), Result::timedOut);
       }
       t.repeatedEnd(static_cast<schema::StatusType>(4));  // B's time-out, 0 s after its request
       if (t.sheet()) {
         EXPECT_EQ(t.result(), Result::timedOut);
       }
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::timedOut);
       EXPECT_EQ(t.bloc().shownSerial(), serial);
       t.closeResult();
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.decline(c);
       EXPECT_EQ(t.result(), Result::declined);
     }},
    {"a start given up on by its bound whose request comes after the next start's request is "
     "still that start's: its payment is counted no more and nothing is shown twice",
     true, true,
     [](SequenceDriver& t) {
       t.ignoreStart();  // the engine acts on the first start late
       t.announce("A");
       t.announce("B");
       t.advance(TmsBloc::kStartBound);  // given up on; the next start is answered with A
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
       t.request("B", 60);  // the first start's request, after the second's
       t.closeResult();
       declineAndSeeItsOwnFailure(t, "B");
       if (::testing::Test::HasFatalFailure()) return;
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_FALSE(t.bloc().inFlight());
     }},
    {"a start given up on by its bound whose request takes the place of the next start's payment "
     "once that one's count-down is over is still that start's: nothing is shown twice",
     true, true,
     [](SequenceDriver& t) {
       t.ignoreStart();  // the engine acts on the first start once what it holds is over
       t.announce("A", 10);
       t.announce("B");
       t.advance(TmsBloc::kStartBound);  // given up on; the next start is answered with A
       ASSERT_NE(t.panelOf("A"), nullptr);
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       // The dialog's count-down shows A timed out; the sheet's panel makes way for B at once.
       if (!t.sheet()) {
         EXPECT_EQ(t.resultAt(t.timedOutAt(requestOfA + 10s)), Result::timedOut);
       }
       t.advanceTo(requestOfA + 11s);
       t.request("B", 300);  // the first start's request, before A's end
       if (!t.sheet()) t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advance(TmsBloc::kAnswerGrace);  // nothing of A's can come any more
       b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.decline(b);
       t.repeatedEnd(schema::StatusType::userCancel);  // B's own failure
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_FALSE(t.bloc().inFlight());
     }},
    {"a start the engine leaves unanswered while it still holds a payment of an hour whose end we "
     "took from a repeat that came late is that start's when its request comes after that hour: "
     "its "
     "payment is counted no more and nothing is shown twice",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 2);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(4);
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.announce("B", 3600);
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.advance(kEndTolerance);
       // A's time-out again, later than a repeat comes: taken for B's, which the engine still
       // holds.
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.ignoreStart();  // the engine acts on C's start once B is over, an hour from now
       t.announce("C");
       t.advance(TmsBloc::kStartBound);  // given up on
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       t.jump(3600s);
       t.request("C", 60);  // the start's request, once B is over
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       SequenceDriver::ignoreAnswer();
       t.decline(c);
       t.repeatedEnd(schema::StatusType::userCancel);  // C's own failure
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_FALSE(t.bloc().inFlight());
     }},
    {"a start whose refusal we took from a late end while the engine still holds a payment of an "
     "hour is that start's when its request comes after that hour: its payment is counted no more",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 2);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(4);
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.announce("B", 3600);
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.advance(kEndTolerance);
       // A's time-out again, later than a repeat comes: taken for B's, which the engine still
       // holds.
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.ignoreStart();  // the engine acts on C's start once B is over, an hour from now
       t.announce("C");
       t.advance(kEndTolerance);
       // A's time-out once more, taken for the refusal of C's start.
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);
       EXPECT_FALSE(t.bloc().inFlight());
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       t.jump(3600s);
       t.request("C", 60);  // the start's request, once B is over
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       SequenceDriver::ignoreAnswer();
       t.decline(c);
       t.repeatedEnd(schema::StatusType::userCancel);  // C's own failure
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_FALSE(t.bloc().inFlight());
     }},
    {"a request with the text of a payment that asked for more than a day, once the day its panel "
     "counts is over, gives more time than the engine's lag explains: it is asked anew and shown",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", TmsBloc::kLongestSeconds + 300);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 first = t.bloc().shownSerial();
       t.jump(TmsBloc::kLongestTimeout);
       // Our count-down is over (the dialog's ends its panel half a second later); the engine's,
       // 300 s longer, is not.
       t.advance(500ms);
       t.request("A", 60);
       t.advance(TmsBloc::kEndGrace);  // past the first panel's bound
       QWidget* again = t.panelOf("A");
       ASSERT_NE(again, nullptr);
       EXPECT_NE(t.bloc().shownSerial(), first);
       EXPECT_GT(t.secondsOn(again), 50);
       t.accept(again);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"the engine's repeat of a payment's request after a logout shows nothing of it, nor after "
     "the next login",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.logout();
       t.request("A", 59);  // the engine asks again for the payment it still holds
       t.advance(1);
       EXPECT_EQ(t.listener()->currentPanel(), nullptr);
       t.login();
       t.advance(1);
       EXPECT_EQ(t.listener()->currentPanel(), nullptr);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.resultOnScreen(), Result::none);
     }},
    {"the engine's repeat, after a logout, of a payment that asked for more than a day is a repeat "
     "too: nothing of it is shown, nor after the next login",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 90000);  // held to a day on screen; the engine counts its own time
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.logout();
       t.advance(3);
       t.request("A", 89997);  // the time the engine has left
       t.advance(1);
       EXPECT_EQ(t.listener()->currentPanel(), nullptr);
       t.login();
       t.advance(1);
       EXPECT_EQ(t.listener()->currentPanel(), nullptr);
       EXPECT_TRUE(t.onlyTheDashboard());
     }},
    {"a request with the text of the one on screen and less time than its panel has left counts "
     "that time: the engine's count-down ends sooner",
     true, true,
     [](SequenceDriver& t) {
       t.announce("Confirm payment", 600);
       ASSERT_NE(t.panelOf("Confirm payment"), nullptr);
       t.step(10s);
       t.request("Confirm payment", 30);
       QWidget* panel = t.panelOf("Confirm payment");
       ASSERT_NE(panel, nullptr);
       EXPECT_LE(t.secondsOn(panel), 30);
       EXPECT_GE(t.secondsOn(panel), 29);
       // No end from the engine: timed out by that count-down.
       EXPECT_EQ(t.resultAt(t.timedOutAt(t.requestedAt() + 30s)), Result::timedOut);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"a panel whose time is up makes way for its time-out at its bound though another payment's "
     "result is still on its way",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       t.request("B", 3);  // in A's place, while A's end is still to come
       ASSERT_NE(t.panelOf("B"), nullptr);
       const platform::Clock::TimePoint requestOfB = t.requestedAt();
       // The dialog's count-down times B out long before.
       const platform::Clock::TimePoint timedOut = t.timedOutAt(requestOfB + 3s);
       if (!t.sheet()) {
         EXPECT_EQ(t.resultAt(timedOut), Result::timedOut);
       }
       t.advanceTo(t.sheet() ? timedOut - 200ms : requestOfB + 7800ms);
       t.repeatedEnd(schema::StatusType::ok);  // A's, shown once the result delay has passed
       // The sheet times B out first, once the engine's time-out for it is overdue.
       if (t.sheet()) {
         EXPECT_EQ(t.resultAt(timedOut), Result::timedOut);
       }
       t.advance(1);
       t.closeResult();
       EXPECT_EQ(t.resultNow(), Result::approved);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"an answered payment whose lost-connection page came before its answer still reaches a page "
     "by its answer's bound, also while a display message holds the screen: the page before the "
     "answer says nothing of how the answer went",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.repeatedEnd(static_cast<schema::StatusType>(47));  // A's connection lost
       EXPECT_EQ(t.result(), Result::lost);
       t.closeResult();
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       QPointer<DisplayMessagePanel> message = t.message();  // in place of the answered panel
       ASSERT_FALSE(message.isNull());
       t.advanceTo(answeredAt + kAnswerGrace);  // A's answer's bound passes behind the message
       ASSERT_TRUE(!message.isNull() && message->isVisible());
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.close(message);
       EXPECT_EQ(t.resultNow(), Result::lost);
       t.releaseReplies();  // A's own success, late: it takes that page's place
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"an accepted payment the engine replaced after its lost-connection page shows its own late "
     "success on that page past its answer's bound: the page is not put up twice",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serial = t.bloc().shownSerial();
       t.holdReplies();
       t.accept(a);
       t.repeatedEnd(static_cast<schema::StatusType>(47));  // A's connection lost
       EXPECT_EQ(t.result(), Result::lost);
       t.request("A", 300);  // the bank asks anew with the same text, in A's place
       t.advance(TmsBloc::kAnswerGrace);
       EXPECT_EQ(t.resultOnScreen(), Result::lost);
       t.releaseReplies();  // A's success, just past its answer's bound
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serial);
       t.closeResult();
       EXPECT_NE(t.panelOf("A"), nullptr);  // the new request, still answerable
     }},
    {"an accepted payment's own late end that comes while the lost connection its bound decided "
     "still waits behind a display message takes that page's place: no lost connection is shown",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();
       t.accept(a);
       QPointer<DisplayMessagePanel> message = t.message();  // in place of the answered panel
       ASSERT_FALSE(message.isNull());
       t.advance(TmsBloc::kAnswerGrace);  // A's answer's bound passes behind the message
       t.releaseReplies();                // A's own success, late
       if (!message.isNull() && message->isVisible()) t.close(message);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    // A count-down with nothing to count.
    {"a display message of 0 s closes itself at once, and the next payment follows", true, true,
     [](SequenceDriver& t) {
       bool came = false;
       platform::Subscription states = t.bloc().listen([&](const TmsState& state) {
         if (std::holds_alternative<DisplayMessageReceived>(state)) came = true;
       });
       standinControl(
           {{"command", "postBanner"},
            {"bannerType", 0},
            {"text", R"({title: "Login", nonce: "N-0", instruction: "Scan it", timeout: 0})"}});
       ASSERT_TRUE(rododez::testing::runUntilWithEngine([&] { return came; }));
       // Its panel is not left on screen, closed, with a button that no longer closes it.
       EXPECT_TRUE(t.onlyTheDashboard());
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.decline(a);
       EXPECT_EQ(t.result(), Result::declined);
       states.cancel();
     }},
    // Records of ends that may still come: how long each competes.
    {"the other payment a request with the text of one a logout gave up on and less time may have "
     "been competes for ends only until kAnswerGrace after the time that request gave, not for the "
     "first one's whole count-down: the next session's payment's own end is its result",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 600);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.logout();
       t.request("A", 3);  // taken for A's repeat with less time; A's count-down stays
       t.endAtEngine(3);   // the engine ends the A it replaced as it sends the new one
       t.jump(3s + TmsBloc::kAnswerGrace + 1s);
       t.login();
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.decline(c);  // C's own failure comes within A's 600 s
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"a payment a logout gave up on counts the less time a request with its text gave, as on "
     "screen: once that time and its grace are over it holds back neither the next start nor the "
     "next payment's own end",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.request("B", 125);  // the engine puts B in A's place: A's end may still come
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.logout();
       t.request("B", 30);  // taken for B's repeat with less time
       t.endAtEngine(3);    // a failure A's record could have had too: nobody takes it
       t.jump(30s + TmsBloc::kEndGrace + TmsBloc::kAnswerGrace + 1s);
       t.login();
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.decline(c);  // C's own failure comes within B's first 125 s and their grace
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(SequenceDriver::answers(), 1);
     }},
    {"the late time-out of a payment given up on that comes while the next start waits, and may "
     "have been that start's refusal, was that payment's once the start's request comes, also "
     "after the start's bound passed: the next payment's own failure is its result",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);
       t.ignoreStart();  // the engine acts on B's start once it is done with A
       t.closeResult();
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's own end, late
       const long starts = SequenceDriver::starts();
       t.advance(TmsBloc::kStartBound);  // B's start is given up on, and tried again once
       EXPECT_EQ(SequenceDriver::starts(), starts + 1);
       t.request("B", 60);  // a start's request: the time-out was no refusal
       declineAndSeeItsOwnFailure(t, "B");
       if (::testing::Test::HasFatalFailure()) return;
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().pendingCount(), 0);
     }},
    {"a request with the text of the payment a logout gave up on, within its count-down, is its "
     "repeat also when it gives more time than that one has left (an engine whose clock lags "
     "ours): it is not put before the next session",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       t.logout();
       t.advance(1);
       t.request("A", 63);  // A's repeat with the time the engine counts, 4 s behind ours
       t.login();
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the engine's repeats, after a logout, of a payment whose count-down is over, each giving a "
     "little more than the time left (an engine whose clock lags ours, more at each), are its "
     "repeats: each counts from the time the one before gave, and the next session sees none",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 3);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       t.logout();
       t.advanceTo(requestOfA + 3834ms);
       t.request("A", 1);  // the engine holds A for a second more by its clock
       t.advance(564ms + 1s);
       t.request("A", 1);  // and again, its clock further behind
       t.login();
       t.advance(kResultDelay);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the engine's repeat, after a logout, of a payment it had repeated with its time rounded down "
     "is its repeat within the second the rounding may have cut off: the next session sees none",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 540);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       t.request("A", 541);  // its clock 1.9 s behind ours: 541.9 s left, rounded down
       t.logout();
       t.advanceTo(requestOfA + 541318ms);
       t.request("A", 2);  // its clock further behind
       t.login();
       t.advance(kResultDelay);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"the engine's repeat, after a logout, of the payment with the same text and less time it put "
     "in place of the one on screen counts from when that request came, not from whole seconds of "
     "the first: the next session sees none",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 86400);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       t.advance(580ms);
       t.request("A", 7);  // the engine puts a payment with the same text and 7 s in A's place
       t.logout();
       t.advanceTo(requestOfA + 8162ms);
       t.request("A", 1);  // its repeat, the engine's clock behind ours
       t.login();
       t.advance(kResultDelay);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"a request with the text of the payment on screen and a second less than its count-down has "
     "left may be another payment the engine put in its place: its time-out is due by the time "
     "that request gave, and the sheet stops being answerable then, not a second later",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 529);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.request("B", 7);                              // the engine puts B in A's place
       t.repeatedEnd(schema::StatusType::userCancel);  // and ends A
       ASSERT_NE(t.panelOf("B"), nullptr);
       const platform::Clock::TimePoint requestOfB = t.requestedAt();
       t.request("B", 6);  // a payment with B's text in B's place, B's end still to come
       // The dialog counts down B's 7 s and ends it a second after.
       EXPECT_EQ(t.resultAt(t.sheet() ? requestOfB + 6s + kTimeOutPromised
                                      : t.timedOutAt(requestOfB + 7s)),
                 Result::timedOut);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    // The refusal of a start in doubt with an answered payment's late end.
    {"an answered payment's own late failure that comes while the next start waits, a banner "
     "having come since that start, keeps the start waiting for its request: the failure is "
     "shown, then the next payment, and nothing else is started in between",
     true, true,
     [](SequenceDriver& t) {
       const quint64 serial = declinedThenLostWhileTheNextStartWaits(t);
       ASSERT_NE(serial, 0u);
       t.announce("C");  // a banner while that start waits
       t.advance(2);
       const long starts = SequenceDriver::starts();
       t.releaseReplies();  // A's failure, then B's request
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serial);
       EXPECT_EQ(SequenceDriver::starts(), starts);
       t.closeResult();
       declineAndSeeItsOwnFailure(t, "B");
       if (::testing::Test::HasFatalFailure()) return;
       EXPECT_NE(t.panelOf("C"), nullptr);
     }},
    // A decline given once the count-down was over.
    {"a payment declined only once its count-down was over, whose end never came, does not take "
     "the failure that follows the customer's decline of the next request with its text: that "
     "failure may be either's, so neither is shown declined, and each reads a lost connection by "
     "its answer's bound",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 first = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();  // the bank never says how A went
       t.advance(60);
       t.advance(50ms);  // A's count-down is over; its panel still takes the answer
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.decline(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.advance(1900ms);
       t.request("A", 48);  // the same text again, asked anew
       QWidget* again = t.panelOf("A");
       ASSERT_NE(again, nullptr);
       EXPECT_NE(t.bloc().shownSerial(), first);
       SequenceDriver::ignoreAnswer();
       t.decline(again);
       const platform::Clock::TimePoint againAnsweredAt = t.now();
       t.repeatedEnd(schema::StatusType::userCancel);  // the new one's own failure
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       // Both answers' bounds pass, A's first; the other's page waits for A's to be closed.
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), first);
       t.advanceTo(againAnsweredAt + kAnswerGrace);
       t.closeResult();
       EXPECT_EQ(t.resultNow(), Result::lost);
       EXPECT_NE(t.bloc().shownSerial(), first);
     }},
    // A decline given within the engine's lag of the count-down's end.
    {"a payment declined just before its count-down's end, within the time the engine's clock may "
     "run ahead of ours, does not take the failure that follows the customer's decline of the "
     "next request with its text: that failure, and its repeat, may be either's, so neither is "
     "shown declined, nor is the first one's own failure when it comes late, and each reads a "
     "lost connection by its answer's bound",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 first = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();  // A's own end comes late, by hand
       t.advance(59);
       t.advance(943ms);  // 57 ms before A's count-down ends: the engine's may be over
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.decline(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.request("A", 8);  // the same text again, at once
       QWidget* again = t.panelOf("A");
       ASSERT_NE(again, nullptr);
       EXPECT_NE(t.bloc().shownSerial(), first);
       SequenceDriver::ignoreAnswer();
       t.decline(again);
       t.repeatedEnd(schema::StatusType::userCancel);  // the new one's own failure
       t.advance(831ms);
       t.repeatedEnd(schema::StatusType::userCancel);  // and its repeat
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.advance(57);
       t.repeatedEnd(schema::StatusType::userCancel);  // A's own failure, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       // Both answers' bounds pass at once (on imprecise timers in either order): the second page
       // waits for the first to be closed, one for each.
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
       const quint64 firstPage = t.bloc().shownSerial();
       t.closeResult();
       EXPECT_EQ(t.resultNow(), Result::lost);
       EXPECT_NE(t.bloc().shownSerial(), firstPage);
       EXPECT_TRUE(firstPage == first || t.bloc().shownSerial() == first);
     }},
    // The engine asking anew for an answered payment given up on.
    {"an accepted payment given up on by its answer's bound, whose failure comes after the engine "
     "asked anew with its text, does not show that failure on the new request: either may have "
     "it, and the new one stays answerable",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       SequenceDriver::ignoreAnswer();  // the bank's word on A is late
       t.accept(a);
       EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
       t.request("A", 60);  // the engine asks anew in A's place
       t.closeResult();
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 serial = t.bloc().shownSerial();
       t.advance(1);
       aLateFailureLeavesTheNewOneAnswerable(t, serial);
     }},
    {"a declined payment whose session a logout ended, given up on by its answer's bound, does not "
     "show its late failure on the next session's request with its text: the engine asked anew in "
     "its place, either may have it, and the new one stays answerable",
     true, true,
     [](SequenceDriver& t) {
       answeredThenLoggedOutPastItsBound(t, /*accept=*/false);
       t.advance(180);
       t.request("A", 188);  // the engine asks anew in A's place
       ASSERT_NE(t.panelOf("A"), nullptr);
       const quint64 serial = t.bloc().shownSerial();
       t.advance(50);
       aLateFailureLeavesTheNewOneAnswerable(t, serial);
     }},
    {"an accepted payment whose session a logout ended is no longer taken to be held once a "
     "failure it could have had was dropped: a later request with its text shows its own failure",
     true, true,
     [](SequenceDriver& t) {
       answeredThenLoggedOutPastItsBound(t, /*accept=*/true);
       t.advance(30);
       t.request("A", 188);  // the engine asks anew in A's place
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.advance(10);
       t.repeatedEnd(schema::StatusType::userCancel);  // A's or the new one's: dropped
       t.advance(5);
       t.request("B", 300);
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.advance(TmsBloc::kAnswerGrace + 10s);
       t.repeatedEnd(schema::StatusType::userCancel);  // B's own
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       t.advance(2);
       t.request("A", 60);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.advance(5);
       t.repeatedEnd(schema::StatusType::userCancel);  // the bank cancels it
       EXPECT_EQ(t.result(), Result::declined);
     }},
    // A request with the text of the panel on screen and less time, taken for its repeat, that may
    // have been another payment in its place.
    {"once the panel that took a request with its text and less time is answered and ends, a "
     "failure that the payment that request may have replaced can still send is not the next "
     "payment's: the next one reads a lost connection by its answer's bound",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 495);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.request("A", 8);  // taken for a repeat with less time: A's panel counts it
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
       t.closeResult();
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();  // the bank never says how B went
       t.accept(b);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.advance(10);
       t.repeatedEnd(schema::StatusType::userCancel);  // the replaced A's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
     }},
    {"once the panel that took a request with its text and less time ends by the time-out that "
     "less time brings, a failure that the payment that request may have replaced can still send "
     "is not the next payment's: the next one stays answerable",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.request("A", 2);  // taken for a repeat with less time: A's panel counts it
       t.endAtEngine(4);   // the time-out of the one the engine holds, at once
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.repeatedEnd(schema::StatusType::userCancel);  // the replaced A's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
     }},
    // A request with the text of the panel on screen and no less time, taken for its repeat, that
    // may have been another payment in its place.
    {"once the panel that took a request with its text and no less time takes an unanswered "
     "failure, a failure that the other payment that request may have been can still send is not "
     "the next payment's: the next one waits for its own end",
     true, true,
     [](SequenceDriver& t) {
       repeatThenDeclined(t);
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.holdReplies();
       t.accept(b);
       t.advance(10);
       t.repeatedEnd(schema::StatusType::userCancel);  // the other A's, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
     }},
    {"the other payment a request with its text may have been is over once the engine asks with "
     "that text for a payment of its own: a failure past its answer's bound after that is the "
     "next payment's",
     true, true,
     [](SequenceDriver& t) {
       repeatThenDeclined(t);
       t.request("A", 60);  // the engine asks with that text: the one it holds now
       QWidget* other = t.panelOf("A");
       ASSERT_NE(other, nullptr);
       t.accept(other);
       t.repeatedEnd(schema::StatusType::ok);
       EXPECT_EQ(t.result(), Result::approved);
       t.closeResult();
       t.advance(TmsBloc::kAnswerGrace);
       t.announce("B");
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       declineAndSeeItsOwnFailure(t, "B");
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
     }},
    // A declined payment the engine replaced, once the one after it has ended.
    {"a declined payment the engine replaced, whose end has not come when the payment that took "
     "its place ends, no longer takes the first failure: the refusal of the next start is not "
     "shown as its decline, and it reads a lost connection by its answer's bound",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 134);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 first = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();  // the bank never says how A went
       t.decline(a);
       const platform::Clock::TimePoint answeredAt = t.now();
       t.advance(30);
       t.request("B", 3600);  // the engine puts B in A's place
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       SequenceDriver::ignoreAnswer();
       t.accept(b);
       t.advance(1);
       t.repeatedEnd(schema::StatusType::ok);  // B's own success
       EXPECT_EQ(t.result(), Result::approved);
       t.ignoreStart();
       t.announce("C");
       t.closeResult();
       t.repeatedEnd(schema::StatusType::userCancel);  // C's start refused, or A's failure
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(t.resultAt(answeredAt + kAnswerGrace), Result::lost);  // A's answer's bound
       EXPECT_EQ(t.bloc().shownSerial(), first);
     }},
    // A time-out that may be another's.
    {"a time-out that may repeat the one before it does not end the next payment the customer "
     "accepted at once: it waits for its own end, and its approval is shown",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       t.endAtEngine(4);  // A's time-out
       const platform::Clock::TimePoint endedAt = t.now();
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.holdReplies();
       t.accept(b);
       ASSERT_LE(t.now() - endedAt, kEndTolerance);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's time-out again
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // B's approval
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"a payment whose time is up takes a time-out that one given up on before it may have had, and "
     "its own end, should it come later, is not the next payment's",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B", 10);
       // A given up on: its late end may still come.
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);
       t.closeResult();
       ASSERT_NE(t.panelOf("B"), nullptr);
       t.advance(10);     // B's count-down is over
       t.endAtEngine(4);  // B's own time-out, or A's late one
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       t.announce("C");
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.advance(50);  // A's end can no longer come; B's still can
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // B's own, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.accept(c);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"the time-out of a payment given up on that comes at the last moment its record lasts is its "
     "own, not the late end of an answered one before it",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.announce("B", 0);
       SequenceDriver::ignoreAnswer();  // the bank never says how A went
       t.accept(a);
       EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
       t.closeResult();  // B is started, and its request comes at once
       if (t.sheet()) {
         ASSERT_NE(t.panelOf("B"), nullptr);
         EXPECT_EQ(t.resultAt(t.timedOutAt(t.requestedAt())), Result::timedOut);
       } else {
         // The dialog has no whole second to count: B is timed out as it is put up.
         EXPECT_EQ(t.resultNow(), Result::timedOut);
       }
       const platform::Clock::TimePoint requestOfB = t.requestedAt();
       t.closeResult();
       t.advance(std::chrono::duration_cast<std::chrono::milliseconds>(requestOfB + kAnswerGrace -
                                                                       t.now()));
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // B's own, as late as can be
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_TRUE(t.onlyTheDashboard());
     }},
    {"a request with the text of the payment on screen and as much time, with a failure right "
     "after it, may have been another payment the engine put in its place: that one's time-out "
     "is not the next payment's, which waits for its own approval",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       t.request("A", 60);  // taken for A's repeat
       t.endAtEngine(3);    // the engine ends the A it replaced as it sends the new one
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advance(54);
       b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.holdReplies();
       t.accept(b);
       t.advance(7);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // the new A's time-out
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // B's approval
       EXPECT_EQ(t.result(), Result::approved);
     }},
    {"a time-out that may repeat the one before it, as the next payment's count-down nears its "
     "end, does not end that one early, and that one's own time-out, come late, is not the "
     "payment's after it",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B", 2);
       t.announce("C");
       t.endAtEngine(4);  // A's time-out
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       ASSERT_NE(t.panelOf("B"), nullptr);
       const platform::Clock::TimePoint requestOfB = t.requestedAt();
       t.advance(500ms);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's again, or B's own
       t.advance(1);
       EXPECT_NE(t.panelOf("B"), nullptr);  // half a second left to answer
       // B's count-down, or its bound.
       EXPECT_EQ(t.resultAt(t.timedOutAt(requestOfB + 2s)), Result::timedOut);
       t.closeResult();
       t.advance(TmsBloc::kEndGrace);  // B's bound: C follows
       QWidget* c = t.panelOf("C");
       ASSERT_NE(c, nullptr);
       t.holdReplies();
       t.accept(c);
       t.advance(TmsBloc::kEndGrace + 1s);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // B's own, late
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.releaseReplies();  // C's approval
       EXPECT_EQ(t.result(), Result::approved);
     }},
    // A repeat of a payment whose panel's count-down was held to a day.
    {"a repeat just before the day its panel counts is over, giving more time than that day leaves "
     "but less than the engine's own count, is counted: the payment stays answerable for it",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", TmsBloc::kLongestSeconds + 452);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.jump(TmsBloc::kLongestTimeout - 1s);
       t.advance(550ms);  // 0.45 s left on the panel; the engine counts 452 s more
       t.request("A", 60);
       t.advance(10);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_LE(t.secondsOn(a), 50);
       EXPECT_GE(t.secondsOn(a), 48);
       t.accept(a);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    // A repeated time-out just before the next payment's count-down ends.
    {"the last payment's time-out again, within its tolerance, as the next one's count-down nears "
     "its end is not that one's time-out: it stays answerable until its count-down is over",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B", 2);
       t.endAtEngine(4);  // A's time-out
       EXPECT_EQ(t.result(), Result::timedOut);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advance(500ms);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's, again
       t.advance(600ms);  // past the result delay; B's count-down still runs
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       ASSERT_EQ(t.panelOf("B"), b);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    // A payment that asked for more than the day its panel counts, given up on by that day.
    {"the time-out of a payment that asked for more than a day, given up on by the day its panel "
     "counts, is not the next payment's: the engine sends it at the end of the time it gave",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", TmsBloc::kLongestSeconds + 300);  // the engine counts 300 s past the day
       ASSERT_NE(t.panelOf("A"), nullptr);
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       t.announce("B", 600);
       t.jump(24h);
       EXPECT_EQ(t.resultAt(t.timedOutAt(requestOfA + 24h)), Result::timedOut);
       t.closeResult();
       t.advanceTo(requestOfA + 24h + kEndGrace);  // A's bound: B is started
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       t.advanceTo(requestOfA + 24h + 300s);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's own time-out
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       ASSERT_EQ(t.panelOf("B"), b);
       t.accept(b);
       EXPECT_EQ(t.result(), Result::approved);
     }},
    // A success that may be the late end of an accepted payment given up on.
    {"a success that may be the late one of an accepted payment given up on is nobody's while the "
     "next accepted payment waits: that one waits for its own end, and shows the bank's decline",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 600);
       t.announce("B", 600);
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.holdReplies();  // the bank's word on A comes late
       t.accept(a);
       EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
       t.closeResult();
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       SequenceDriver::ignoreAnswer();  // the bank decides on B later
       t.accept(b);
       t.advance(2);
       t.releaseReplies();  // A's success, late, or B's
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       t.advance(5);
       t.endAtEngine(3);  // the bank declines B
       EXPECT_EQ(t.result(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
     }},
    // A start the engine refuses while it still holds the last payment.
    {"a start the engine refuses while it still holds the last payment, whose time-out comes a few "
     "seconds after its bound, is tried again once that payment is over: the next payment is "
     "shown without another banner",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A", 10);
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.announce("B");
       EXPECT_EQ(t.timesOut(t.requestedAt() + 10s), Result::timedOut);
       // The engine still holds A: it refuses the next start, and keeps B announced.
       rododez::testing::scriptReply({{"requestId", 14}, {"status", 19}});
       t.closeResult();
       EXPECT_EQ(SequenceDriver::starts(), 2);
       t.advance(2);
       t.endAtEngine(4);  // A's time-out, late: the engine is done with A
       t.advance(TmsBloc::kStartBound);
       EXPECT_NE(t.panelOf("B"), nullptr);
       EXPECT_EQ(t.bloc().pendingCount(), 0);
     }},
    // A failure that may be the bank's cancel of the unanswered payment on screen.
    {"a payment that reads a lost connection since a failure may have been the bank's cancel of it "
     "does not come back answerable once that page is closed, and its own end, when it comes, "
     "still shows",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(3);  // the bank declines A
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();     // a quick customer
       t.request("B", 60);  // of the engine's own accord
       ASSERT_NE(t.panelOf("B"), nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       const platform::Clock::TimePoint requestOfB = t.requestedAt();
       t.repeatedEnd(schema::StatusType::userCancel);  // A's failure once more, or B cancelled
       EXPECT_EQ(t.result(), Result::lost);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       t.closeResult();
       EXPECT_EQ(t.panelOf("B"), nullptr);
       t.advanceTo(requestOfB + 60s);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // B's own: not cancelled
       EXPECT_EQ(t.result(), Result::timedOut);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    {"a failure that may be the bank's cancel of a payment whose panel was never put up shows "
     "nothing of it, nor its own end later: the customer never saw it",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.endAtEngine(3);  // the bank declines A
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();     // a quick customer: A's failure may still come again
       t.request("B", 60);  // of the engine's own accord
       ASSERT_NE(t.panelOf("B"), nullptr);
       DisplayMessagePanel* message = t.message();
       t.request("C", 60);  // the engine puts C in B's place, behind the message
       const platform::Clock::TimePoint requestOfC = t.requestedAt();
       t.repeatedEnd(schema::StatusType::userCancel);  // B's end, A's again, or C cancelled
       t.advance(1);
       t.close(message);
       EXPECT_EQ(t.listener()->currentPanel(), nullptr);
       t.advanceTo(requestOfC + 60s);
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // C's own time-out
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(SequenceDriver::answers(), 0);
     }},
    // Another's result waits behind an unanswered panel when a request takes that panel's place.
    {"a request that takes the place of an unanswered panel another's result waits behind shows "
     "its own panel there, answerable, and that result waits until it is answered",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       const quint64 serialA = t.bloc().shownSerial();
       t.holdReplies();
       t.decline(a);
       t.request("A", 600);  // the engine asks anew with A's text: another payment
       ASSERT_NE(t.panelOf("A"), nullptr);
       t.releaseReplies();  // A's failure: it waits while that panel waits for its answer
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       t.request("B", 60);  // B takes the unanswered one's place
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       const quint64 serialB = t.bloc().shownSerial();
       t.advance(1);
       EXPECT_EQ(t.resultOnScreen(), Result::none);
       EXPECT_EQ(t.panelOf("B"), b);
       t.accept(b);
       EXPECT_EQ(t.resultNow(), Result::declined);
       EXPECT_EQ(t.bloc().shownSerial(), serialA);
       t.closeResult();
       t.repeatedEnd(schema::StatusType::ok);  // B's success
       EXPECT_EQ(t.result(), Result::approved);
       EXPECT_EQ(t.bloc().shownSerial(), serialB);
       EXPECT_EQ(SequenceDriver::answers(), 2);
     }},
    // The engine holds a payment past the day its panel counts, as a repeat of its request says.
    {"a start refused while the engine holds a payment a repeat asked more than a day for is taken "
     "back by its request once the engine is done with that payment: nothing more is started",
     true, true,
     [](SequenceDriver& t) {
       constexpr int kMoreThanADay = 24 * 3600 + 877;
       t.announce("A", kMoreThanADay);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       t.request("A", kMoreThanADay - 2);  // its repeat, by the engine's clock
       t.logout();
       t.ignoreStart();  // the engine, holding A, does not answer the next start
       t.announce("B");
       t.login();
       t.advanceTo(requestOfA + 24h + kEndGrace);  // A given up on by its bound: B's start
       EXPECT_EQ(SequenceDriver::starts(), 2);
       t.advance(TmsBloc::kStartBound);
       EXPECT_FALSE(t.bloc().inFlight());
       EXPECT_EQ(t.bloc().pendingCount(), 1);
       t.advanceTo(requestOfA + std::chrono::seconds(kMoreThanADay - 2));
       t.repeatedEnd(schema::StatusType::userConfirmationTimeout);  // A's time-out
       t.request("B", 60);  // the engine, done with A, answers B's start
       QWidget* b = t.panelOf("B");
       ASSERT_NE(b, nullptr);
       EXPECT_EQ(t.bloc().pendingCount(), 0);
       t.decline(b);
       t.repeatedEnd(schema::StatusType::userCancel);  // B's failure
       EXPECT_EQ(t.result(), Result::declined);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
       t.advance(TmsBloc::kStartBound);
       EXPECT_EQ(SequenceDriver::starts(), 2);
     }},
    // The engine refuses every start while it holds an answered payment whose end is late.
    {"a start refused with an end the answered payment given up on may as well have had is tried "
     "again once, not every time its bound passes while that payment may still end",
     true, true,
     [](SequenceDriver& t) {
       t.announce("A");
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       t.announce("B");
       t.ignoreAnswer();
       t.accept(a);
       EXPECT_EQ(t.resultAt(t.now() + kAnswerGrace), Result::lost);
       for (int refused = 0; refused < 4; ++refused) {
         rododez::testing::scriptReply({{"requestId", 14}, {"status", 19}});
       }
       t.closeResult();
       t.advance(TmsBloc::kStartBound * 4);
       // A's start, B's, and B's once more.
       EXPECT_EQ(SequenceDriver::starts(), 3);
       EXPECT_EQ(t.bloc().pendingCount(), 1);
     }},
    // Timers that wake early, as Qt's coarse ones do.
    {"on timers that wake early, every answered payment's result is shown half a second after "
     "its end, and the next payment follows",
     true, true,
     [](SequenceDriver& t) {
       t.timersWakeEarly();
       const struct {
         const char* text;
         bool accept;
         Result result;
       } payments[] = {{"A", true, Result::approved},
                       {"B", false, Result::declined},
                       {"C", true, Result::approved},
                       {"D", false, Result::declined}};
       for (const auto& payment : payments) t.announce(payment.text);
       for (const auto& payment : payments) {
         QWidget* panel = t.panelOf(payment.text);
         ASSERT_NE(panel, nullptr) << payment.text;
         if (payment.accept) {
           t.accept(panel);
         } else {
           t.decline(panel);
         }
         EXPECT_EQ(t.result(), payment.result) << payment.text;
         t.closeResult();
       }
       EXPECT_TRUE(t.onlyTheDashboard());
       EXPECT_EQ(SequenceDriver::answers(), 4);
     }},
    {"on timers that wake early, a payment that ran out behind a display message shows its "
     "time-out half a second after the engine's, and answering in between sends nothing",
     true, true,
     [](SequenceDriver& t) {
       t.timersWakeEarly();
       t.announce("A", 5);
       ASSERT_NE(t.panelOf("A"), nullptr);
       const platform::Clock::TimePoint requestOfA = t.requestedAt();
       DisplayMessagePanel* message = t.message();
       t.step(4s);
       t.close(message);
       // A comes back with the second it has left.
       QWidget* a = t.panelOf("A");
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(t.secondsOn(a), 1);
       t.stepTo(requestOfA + 5s);
       t.endAtEngine(4);  // the engine's time-out
       // Accept, pressed while the time-out is on its way, reaches no engine.
       t.accept(a);
       EXPECT_EQ(t.result(), Result::timedOut);
       EXPECT_EQ(SequenceDriver::answers(), 0);
       t.closeResult();
       EXPECT_TRUE(t.onlyTheDashboard());
     }},
};

// Each row in each of its presentations, on timers that run on time and on imprecise ones.
std::vector<Case> cases() {
  std::vector<Case> all;
  for (const bool imprecise : {false, true}) {
    for (const Sequence& sequence : kSequences) {
      const auto jitter = imprecise ? std::optional<std::uint64_t>(all.size() + 1) : std::nullopt;
      if (sequence.sheet) all.push_back({true, sequence, jitter});
      if (sequence.dialog) all.push_back({false, sequence, jitter});
    }
  }
  return all;
}

TEST_P(SequenceDriver, EveryEndReachesTheTransactionItBelongsTo) { GetParam().sequence.run(*this); }

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceDriver, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.sheet ? "sheet_" : "dialog_") +
                                  (param.param.jitter ? "imprecise_" : "") +
                                  std::to_string(param.index);
                         });

}  // namespace
}  // namespace rododez::transactions::sequences
