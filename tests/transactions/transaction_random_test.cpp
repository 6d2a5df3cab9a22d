// Random sequences of what the engine and the customer can do, played against the transaction
// state machine by an engine scripted inside the test process, which knows whose end each end is.
// After every step the oracle checks what the customer sees against that record, every deadline
// taken from the engine's record: no result that is not the payment's own end, no panel left on
// screen past its bound, nothing answerable past its count-down, one answer per payment, a page for
// every answered payment by its bound, a lost-connection page only where the record leaves a doubt
// and not twice for one payment, no result page before its delay after the end it shows,
// an end nothing else could have shown to whoever waits for it, nothing of a session after its
// logout, the idle time-out only on a logged-in screen and paused while something waits,
// everything announced shown, the count back at 0, and the share of lost pages per kind of
// misbehaviour within its bound. A failing sequence prints its seed and its shortest form; each
// such form is kept as a row of transaction_sequences_test.
//
// CI runs a fixed set of seeds; `--seeds N` (after the program's own arguments) runs N of each.

#include "random_sequences.h"

#include "fakes/event_loop.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace rododez::transactions::random {
namespace {

using namespace std::chrono_literals;

// The engine API with nothing behind it: the test delivers the engine's events itself.
class ScriptedApi final : public bridge::MasterEventListener {
 public:
  void printLog(std::string_view, std::string_view) override {}

 protected:
  void logEventReceived(const events::EventT&) override {}
};

// The state machine's screen as the panels keep it: a panel for each transaction it shows, a
// page for each result and display message until the customer closes it, nothing once the
// customer logs out. In the dialog presentation the panel's own count-down ends it one second
// after it shows 0. It holds the state machine to what a screen can show: nothing but a display
// message (or a transaction's end over its own lost-connection page) takes the place of a page the
// customer has not closed, and only a panel on screen is answered.
class BlocScreen final : public Screen {
 public:
  BlocScreen(TmsBloc& bloc, platform::ManualClock& clock, bool dialog)
      : bloc_(bloc), clock_(clock), dialog_(dialog) {
    states_ = bloc_.listen([this](const TmsState& state) { onState(state); });
  }
  ~BlocScreen() override { states_.cancel(); }

  Shows shows() override { return shows_; }
  std::string fault() override { return std::exchange(fault_, {}); }
  void accept() override { bloc_.add(AcceptTransaction{}); }
  void decline() override { bloc_.add(DeclineTransaction{}); }
  void close() override {
    shows_ = Shows::nothing;
    bloc_.add(TransactionCompleted{});
  }
  void logout() override {
    shows_ = Shows::nothing;
    confirmationOpen_ = false;
    bloc_.add(SetOpenForTransactionEvent{false});
  }
  void login() override {
    confirmationOpen_ = true;
    bloc_.add(SetOpenForTransactionEvent{true});
  }
  // A dashboard holds confirmation open, as it said last.
  bool confirmationOpen() const { return confirmationOpen_; }
  void settle() override {
    handOver([] { QCoreApplication::sendPostedEvents(); });
    if (dialog_ && countdownEnd_ && clock_.now() >= *countdownEnd_ &&
        (shows_ == Shows::panel || shows_ == Shows::answered)) {
      countdownEnd_.reset();
      bloc_.add(EmitTimeout{});
      handOver([] { QCoreApplication::sendPostedEvents(); });
    }
  }

 private:
  bool closable() const {
    return shows_ != Shows::nothing && shows_ != Shows::panel && shows_ != Shows::answered;
  }
  void onState(const TmsState& state) {
    const bool result = std::holds_alternative<TransactionApproved>(state) ||
                        std::holds_alternative<TransactionFailed>(state) ||
                        std::holds_alternative<TransactionTimeout>(state) ||
                        std::holds_alternative<TransactionConnectionLost>(state);
    if ((result || std::holds_alternative<TransactionReceived>(state)) && closable() &&
        !(result && shows_ == Shows::lost && bloc_.shownSerial() == lostSerial_)) {
      fault_ = "a payment's page or panel took the place of a page not closed";
    }
    if (std::holds_alternative<TransactionResponseLoading>(state) && shows_ != Shows::panel) {
      fault_ = "an answer with no panel waiting for it";
    }
    if (std::holds_alternative<TransactionConnectionLost>(state)) lostSerial_ = bloc_.shownSerial();
    if (const auto* received = std::get_if<TransactionReceived>(&state)) {
      shows_ = Shows::panel;
      countdownEnd_ = clock_.now() + std::chrono::seconds(received->timeout + 1);
    } else if (std::holds_alternative<TransactionResponseLoading>(state)) {
      shows_ = Shows::answered;
    } else if (std::holds_alternative<TransactionApproved>(state)) {
      shows_ = Shows::approved;
    } else if (std::holds_alternative<TransactionFailed>(state)) {
      shows_ = Shows::declined;
    } else if (std::holds_alternative<TransactionTimeout>(state)) {
      shows_ = Shows::timedOut;
    } else if (std::holds_alternative<TransactionConnectionLost>(state)) {
      shows_ = Shows::lost;
    } else if (std::holds_alternative<DisplayMessageReceived>(state)) {
      shows_ = Shows::message;
    } else if (std::holds_alternative<TmsInitial>(state)) {
      shows_ = Shows::nothing;
    }
  }

  TmsBloc& bloc_;
  platform::ManualClock& clock_;
  bool dialog_;
  Shows shows_ = Shows::nothing;
  quint64 lostSerial_ = 0;
  bool confirmationOpen_ = false;
  std::string fault_;
  std::optional<platform::Clock::TimePoint> countdownEnd_;
  platform::Subscription states_;
};

class BlocWorld {
 public:
  explicit BlocWorld(bool dialog) : dialog_(dialog) {
    world.clock = &clock_;
    world.api = &api_;
    world.repo = &repo_;
    world.countdownEnds = dialog;
    world.screenIsStateMachine = true;
    world.bloc = [this]() -> TmsBloc& { return *bloc_; };
    world.screen = [this]() -> Screen& { return *screen_; };
    world.reset = [this] { reset(); };
  }
  ~BlocWorld() {
    screen_.reset();
    bloc_.reset();
  }
  World world;

 private:
  void reset() {
    screen_.reset();
    bloc_.reset();
    QCoreApplication::sendPostedEvents();
    TmsBloc::Options options;
    options.clock = &clock_;
    options.pauseIdleTimeOut = [this] { world.idle = World::Idle::paused; };
    // As the listener does: only a screen whose dashboard holds confirmation runs it.
    options.resumeIdleTimeOut = [this] {
      if (screen_ != nullptr && screen_->confirmationOpen()) world.idle = World::Idle::running;
    };
    options.panelOnScreen = [this] {
      return screen_ != nullptr && screen_->shows() != Screen::Shows::nothing;
    };
    bloc_ = std::make_unique<TmsBloc>(api_, repo_, parser_, options);
    screen_ = std::make_unique<BlocScreen>(*bloc_, clock_, dialog_);
  }

  bool dialog_;
  platform::ManualClock clock_;
  ScriptedApi api_;
  shell::testing::FakeRepo repo_;
  TransactionJsonParser parser_{[] { return QStringLiteral("en_US"); }};
  std::unique_ptr<TmsBloc> bloc_;
  std::unique_ptr<BlocScreen> screen_;
};

class RandomSequences : public ::testing::TestWithParam<RandomRun> {};

// Faults wide runs found that are not mended yet, beyond the CI seeds (`--from`, `--seeds`):
// - sheet_wellBehaved 226532 (r): a payment of more than a day given up by the day its panel
//   counts, the bank's cancel of it, then the next payment's cancel 47 ms after its request, which
//   may be the repeat of the end just taken: its panel stays answerable.
// - dialog_lateRepeats 524738 (n): the engine's clock far behind its bound, a request of a payment
//   with the last text comes to a free screen and is never shown.
// Found past the wide runs' seeds (each fails on the program before this table's last mend too):
// - sheet 67136 (n): the engine's clock behind, a 1 s payment with the text of the one it replaces
//   comes to a free screen and is never shown.
// - sheet 69820 (a): after a restart, two payments with the same text in place of each other, the
//   first's end late by minutes: the second shows "declined" before its own end.
// - dialog 128731 (a): a declined payment whose end never comes takes the failure of an unasked
//   payment's bank cancel, the same text asked again in between.
// - dialog 147978, 164164 (a): two payments with the same text in place of the last, each with
//   less time, the last one's end sent twice: it shows "declined" before its own end.
// - sheet_lateRepeats 441306 (p): an accepted payment replaced by one the customer answers at its
//   count-down's end, whose end is sent twice: no page past the first one's bound.
// - dialog_lateRepeats 538169 (w): a payment with the last text, whose end comes minutes late,
//   and the next declined 0.6 s before its count-down's end: its own time-out is never shown.
const std::map<std::string, std::vector<OpenFinding>>& openFindings() {
  static const std::map<std::string, std::vector<OpenFinding>> open = {
      {"sheet", {{67136, 'n'}, {69820, 'a'}}},
      {"dialog", {{128731, 'a'}, {147978, 'a'}, {164164, 'a'}}},
      {"sheet_wellBehaved", {{226532, 'r'}}},
      {"sheet_lateRepeats", {{441306, 'p'}}},
      {"dialog_lateRepeats", {{524738, 'n'}, {538169, 'w'}}},
      {"dialog_lateRepeats_imprecise", {{524738, 'n'}}}};
  return open;
}

TEST_P(RandomSequences, WhatTheCustomerSeesNeverContradictsTheEnginesRecord) {
  BlocWorld world(GetParam().dialog);
  const auto open = openFindings().find(GetParam().name);
  playSeeds(world.world, GetParam(),
            open == openFindings().end() ? std::span<const OpenFinding>{} : open->second);
}

INSTANTIATE_TEST_SUITE_P(
    StateMachine, RandomSequences,
    ::testing::Values(
        RandomRun{"sheet", false, false, 1, 1500}, RandomRun{"dialog", true, false, 100001, 1500},
        RandomRun{"sheet_wellBehaved", false, true, 200001, 400},
        RandomRun{"dialog_wellBehaved", true, true, 300001, 400},
        // Seeds of their own: some of the engine's repeats come after the
        // count-down's end, its clock behind ours.
        RandomRun{"sheet_lateRepeats", false, false, 400001, 400, true},
        RandomRun{"dialog_lateRepeats", true, false, 500001, 400, true},
        // The same seeds on timers as imprecise as real ones: each wait of the
        // program runs a little early or late, waits due together in either order.
        RandomRun{"sheet_imprecise", false, false, 1, 1500, false, true},
        RandomRun{"dialog_imprecise", true, false, 100001, 1500, false, true},
        RandomRun{"sheet_wellBehaved_imprecise", false, true, 200001, 400, false, true},
        RandomRun{"dialog_wellBehaved_imprecise", true, true, 300001, 400, false, true},
        RandomRun{"sheet_lateRepeats_imprecise", false, false, 400001, 400, true, true},
        RandomRun{"dialog_lateRepeats_imprecise", true, false, 500001, 400, true, true}),
    [](const ::testing::TestParamInfo<RandomRun>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace rododez::transactions::random
