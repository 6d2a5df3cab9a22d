#include "random_sequences.h"

#include "core_login_objects.h"
#include "core_transactions_objects.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <sstream>

namespace rododez::transactions::random {
namespace {

using namespace std::chrono_literals;
using TimePoint = platform::Clock::TimePoint;
using bridge::TransactionResult;

const char* nameOf(Fate fate) {
  switch (fate) {
    case Fate::onTime: return "on time";
    case Fate::late: return "late";
    case Fate::never: return "never";
    case Fate::twice: return "twice";
    case Fate::early: return "early";
  }
  return "?";
}

const char* nameOf(Screen::Shows shows) {
  switch (shows) {
    case Screen::Shows::nothing: return "nothing";
    case Screen::Shows::panel: return "a panel";
    case Screen::Shows::answered: return "an answered panel";
    case Screen::Shows::approved: return "approved";
    case Screen::Shows::declined: return "declined";
    case Screen::Shows::timedOut: return "timed out";
    case Screen::Shows::lost: return "connection lost";
    case Screen::Shows::message: return "a display message";
  }
  return "?";
}

const char* nameOf(TransactionResult result) {
  switch (result) {
    case TransactionResult::success: return "success";
    case TransactionResult::failure: return "failure";
    case TransactionResult::timeOut: return "time-out";
    case TransactionResult::connectionLost: return "connection lost";
  }
  return "?";
}

std::optional<TransactionResult> resultShown(Screen::Shows shows) {
  switch (shows) {
    case Screen::Shows::approved: return TransactionResult::success;
    case Screen::Shows::declined: return TransactionResult::failure;
    case Screen::Shows::timedOut: return TransactionResult::timeOut;
    default: return std::nullopt;
  }
}

// The end statuses the engine sends for each result.
schema::StatusType statusOf(TransactionResult result) {
  switch (result) {
    case TransactionResult::success: return schema::StatusType::ok;
    case TransactionResult::failure: return schema::StatusType::userCancel;
    case TransactionResult::timeOut: return schema::StatusType::userConfirmationTimeout;
    case TransactionResult::connectionLost: return static_cast<schema::StatusType>(47);
  }
  return schema::StatusType::ok;
}

struct Payment {
  int id = 0;
  QString text;
  int timeout = 60;
  Fate fate = Fate::onTime;
  bool bankDeclines = false;
  int lateBy = 0;
  int earlyBy = 0;
  std::optional<TimePoint> requestAt;    // when its request first reached the program
  TimePoint countdownEnd;                // when the count-down its panel last showed ends
  std::optional<TransactionResult> end;  // its end, once the program received it
  std::optional<bridge::RequestType> answer;
  TimePoint answeredAt;
  int answers = 0;
  bool interrupted = false;  // a logout or restart came while it was on screen or awaited
  bool awaited = false;      // its panel was on screen, or it was answered, when its end came
  bool tallied = false;
  std::vector<Screen::Shows> shown;  // the results shown for it, in order
};

// The engine, scripted: what it holds, what it sends, and when.
struct Sent {
  std::shared_ptr<const events::EventT> event;
  int payment = 0;  // whose end it is; 0: not an end
  std::optional<TransactionResult> result;
};

}  // namespace

class Player {
 public:
  Player(World& world, bool wellBehaved) : world_(world), wellBehaved_(wellBehaved) {
    world_.reset();
    start_ = world_.clock->now();
    world_.repo->onStartTransaction = [this](const bridge::TmsBannerType& banner) {
      onStart(banner);
    };
    world_.repo->onConfirmation = [this](const bridge::DisplayConfirmationRequestModel& model) {
      onAnswer(model);
    };
    states_ = world_.bloc().listen([this](const TmsState& state) { onState(state); });
    // The customer starts logged in: a `Login` step then does nothing until a logout.
    apply(Login{});
    pump();
  }
  ~Player() {
    states_.cancel();
    world_.repo->onStartTransaction = nullptr;
    world_.repo->onConfirmation = nullptr;
  }

  std::optional<Failure> run(const std::vector<Step>& steps, Tally* tally) {
    for (std::size_t i = 0; i < steps.size() && !failure_; ++i) {
      step_ = i;
      std::visit([this](const auto& s) { apply(s); }, steps[i]);
      pump();
      check();
    }
    if (!failure_) {
      step_ = steps.size();
      drain();
    }
    if (tally != nullptr) {
      ++tally->sequences;
      for (auto& [id, payment] : payments_) {
        if (!payment.requestAt) continue;
        ++tally->payments;
        const bool own = std::ranges::any_of(payment.shown, [&](Screen::Shows shows) {
          return payment.end && resultShown(shows) == payment.end;
        });
        if (own) {
          ++tally->ownResults;
        } else if (std::ranges::find(payment.shown, Screen::Shows::lost) != payment.shown.end()) {
          ++tally->lostPages;
          if (payment.end) ++tally->lostOwnEndCame;
        } else {
          ++tally->otherEndings;
        }
      }
    }
    return failure_;
  }

 private:
  Screen& screen() { return world_.screen(); }
  TmsBloc& bloc() { return world_.bloc(); }
  TimePoint now() const { return world_.clock->now(); }
  long long at() const {
    return std::chrono::duration_cast<std::chrono::seconds>(now() - start_).count();
  }

  // `check` names the rule broken: (a) a result not its own, (b) a panel past its bound or
  // waiting on nothing, (c) an announced payment not shown, (d) answerable past its count-down,
  // (e) a second answer, (f) the count, (s) a result on screen the state machine does not hold,
  // (w) a well-behaved engine's end not shown.
  void fail(char check, const std::string& what) {
    if (failure_) return;
    std::ostringstream text;
    text << "(" << check << ") at " << at() << " s: " << what;
    failure_ = Failure{step_, check, text.str()};
  }

  // ---- the engine
  Payment& newPayment(int timeout, Fate fate, bool sameTextAsLast) {
    const int id = ++lastId_;
    Payment& payment = payments_[id];
    payment.id = id;
    payment.timeout = timeout;
    payment.fate = fate;
    payment.text = sameTextAsLast && lastId_ > 1 ? payments_[lastId_ - 1].text
                                                 : QStringLiteral("Payment %1").arg(id);
    return payment;
  }
  TimePoint engineNow() const { return now() + engineAhead_; }
  void send(std::shared_ptr<const events::EventT> event, int payment = 0,
            std::optional<TransactionResult> result = std::nullopt) {
    outbox_.push_back(Sent{std::move(event), payment, result});
  }
  // Its request again: with the time it has left.
  void sendRequest(Payment& payment, bool again = false) {
    auto request = std::make_shared<events::DisplayConfirmationRequestEventT>();
    request->timeout = payment.timeout;
    if (again) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline_ - engineNow());
      request->timeout = std::max(0, static_cast<int>(left.count()));
    }
    request->text = payment.text.toStdString();
    send(request, -payment.id);
  }
  void hold(Payment& payment) {
    open_ = payment.id;
    deadline_ = engineNow() + std::chrono::seconds(payment.timeout - payment.earlyBy);
  }
  // The engine ends `payment` with `result`, as its fate says.
  void end(Payment& payment, TransactionResult result) {
    if (open_ == payment.id) open_.reset();
    auto event = [&] {
      auto ended = std::make_shared<events::TransactionEndEventT>();
      ended->status = statusOf(result);
      return ended;
    };
    switch (payment.fate) {
      case Fate::onTime:
      case Fate::early: send(event(), payment.id, result); break;
      case Fate::late:
        later_.push_back({now() + std::chrono::seconds(payment.lateBy), payment.id, result});
        break;
      case Fate::never: break;
      case Fate::twice:
        send(event(), payment.id, result);
        later_.push_back({now() + 1s, payment.id, result});
        break;
    }
  }
  void onStart(const bridge::TmsBannerType& banner) {
    if (banner == bridge::TmsBannerType::displayMessage()) {
      auto message = std::make_shared<events::DisplayMessageEventT>();
      message->text = R"({title: "Login", nonce: "N-7", instruction: "Scan it", timeout: 30})";
      send(message);
      return;
    }
    if (holdNextStart_) {
      // The engine takes its time: it acts on the start when released.
      holdNextStart_ = false;
      held_ = true;
      heldSince_ = now();
      return;
    }
    startNext();
  }
  void startNext() {
    if (queue_.empty() || open_) {
      // Nothing to start, or it holds one already: the engine refuses.
      auto refused = std::make_shared<events::TransactionEndEventT>();
      refused->status = schema::StatusType::invalidState;
      send(refused);
      return;
    }
    Payment& payment = payments_[queue_.front()];
    queue_.pop_front();
    hold(payment);
    sendRequest(payment);
  }
  void onAnswer(const bridge::DisplayConfirmationRequestModel& model) {
    const auto byText = latestByText_.find(model.text);
    if (byText == latestByText_.end()) {
      fail('e', "an answer names no payment the program was shown");
      return;
    }
    Payment& payment = payments_[byText->second];
    if (++payment.answers > 1) fail('e', "a second answer for " + payment.text.toStdString());
    const TimePoint countdownEnd = payment.countdownEnd;
    if (now() > countdownEnd + TmsBloc::kEndGrace) {
      fail('d', "an answer for " + payment.text.toStdString() + " after its count-down");
    }
    payment.answer = model.confirmationType == schema::ConfirmationType::kOk
                         ? bridge::RequestType::ok
                         : bridge::RequestType::cancel;
    payment.answeredAt = now();
    if (open_ != payment.id) return;  // refused: it holds another, or none
    if (engineNow() > deadline_) {
      end(payment, TransactionResult::timeOut);
    } else if (*payment.answer == bridge::RequestType::ok && !payment.bankDeclines) {
      end(payment, TransactionResult::success);
    } else {
      end(payment, TransactionResult::failure);
    }
  }
  // What the engine does by itself as time passes.
  void tick() {
    for (auto it = later_.begin(); it != later_.end();) {
      if (it->at > now()) {
        ++it;
        continue;
      }
      auto ended = std::make_shared<events::TransactionEndEventT>();
      ended->status = statusOf(it->result);
      send(ended, it->payment, it->result);
      it = later_.erase(it);
    }
    if (open_ && engineNow() > deadline_) end(payments_[*open_], TransactionResult::timeOut);
    // The engine acts on a start within the time the program waits for it.
    if (held_ && now() - heldSince_ >= TmsBloc::kStartBound - 5s) apply(Release{});
  }
  void restartEngine() {
    held_ = false;  // the start it had not acted on is gone with it
    markInterrupted();
    open_.reset();
    later_.clear();
    outbox_.clear();
    send(std::make_shared<events::StartLoginEventT>());
  }

  // Delivers what the engine sent and lets the state machine and the screen act on it.
  void pump() {
    for (int round = 0; round < 100; ++round) {
      screen().settle();
      if (outbox_.empty()) return;
      Sent sent = outbox_.front();
      outbox_.pop_front();
      if (sent.payment < 0) {
        Payment& payment = payments_[-sent.payment];
        if (!payment.requestAt) {
          payment.requestAt = now();
          payment.countdownEnd = now() + std::chrono::seconds(payment.timeout);
        }
        latestByText_[payment.text] = payment.id;
      } else if (sent.payment > 0 && sent.result && !payments_[sent.payment].end) {
        Payment& payment = payments_[sent.payment];
        payment.end = sent.result;
        // Whether the customer still waits for it: its panel is on screen, or they answered it.
        const auto shown = serials_.find(bloc().shownSerial());
        const Screen::Shows shows = screen().shows();
        payment.awaited = payment.answer.has_value() ||
                          ((shows == Screen::Shows::panel || shows == Screen::Shows::lost) &&
                           shown != serials_.end() && shown->second == payment.id);
      }
      world_.api->onReceive(sent.event);
    }
    fail('b', "the program and the engine never settle");
  }

  // ---- what the customer sees
  void onState(const TmsState& state) {
    if (const auto* received = std::get_if<TransactionReceived>(&state)) {
      const auto byText = latestByText_.find(received->model.text);
      if (byText == latestByText_.end()) {
        fail('a', "a panel for a payment never requested");
        return;
      }
      serials_[bloc().shownSerial()] = byText->second;
      panelPutUp_ = loggedIn_;
      // The customer's time is what its panel counts down (a request repeated, or a panel that
      // comes back, shows the time left).
      payments_[byText->second].countdownEnd = now() + std::chrono::seconds(received->timeout);
      return;
    }
    Screen::Shows shows = Screen::Shows::nothing;
    if (std::holds_alternative<TransactionApproved>(state)) shows = Screen::Shows::approved;
    if (std::holds_alternative<TransactionFailed>(state)) shows = Screen::Shows::declined;
    if (std::holds_alternative<TransactionTimeout>(state)) shows = Screen::Shows::timedOut;
    if (std::holds_alternative<TransactionConnectionLost>(state)) shows = Screen::Shows::lost;
    if (shows == Screen::Shows::nothing) return;
    const auto serial = serials_.find(bloc().shownSerial());
    if (serial == serials_.end()) {
      fail('a', std::string("\"") + nameOf(shows) + "\" for no payment shown");
      return;
    }
    Payment& payment = payments_[serial->second];
    payment.shown.push_back(shows);
    const std::optional<TransactionResult> claimed = resultShown(shows);
    if (!claimed) return;  // a lost connection claims nothing
    if (payment.end == claimed) return;
    // The customer's time ran out without an answer: nothing the bank says makes it approved.
    const TimePoint countdownEnd = payment.countdownEnd;
    if (shows == Screen::Shows::timedOut && !payment.answer && now() >= countdownEnd) return;
    fail('a', payment.text.toStdString() + " shows \"" + nameOf(shows) + "\" but its end is " +
                  (payment.end ? nameOf(*payment.end) : "yet to come"));
  }

  void check() {
    const Screen::Shows shows = screen().shows();
    // A result on screen is the one the state machine holds: no page or popup is left over from a
    // state it has left.
    if (const bool result = resultShown(shows) || shows == Screen::Shows::lost;
        result && heldResult() != shows) {
      fail('s', std::string("the screen shows \"") + nameOf(shows) +
                    "\" but the state machine holds \"" + nameOf(heldResult()) + "\"");
    }
    // A payment the state machine put before the customer is on screen until it moves on (a
    // logout takes the panel away and nothing brings it back).
    if (panelPutUp_ && shows == Screen::Shows::nothing &&
        std::holds_alternative<TransactionReceived>(bloc().state())) {
      fail('s', "the state machine shows a payment but the screen shows nothing");
    }
    if (shows == Screen::Shows::panel || shows == Screen::Shows::answered) {
      const auto serial = serials_.find(bloc().shownSerial());
      if (serial == serials_.end()) {
        fail('b', "a panel of no payment");
        return;
      }
      const Payment& payment = payments_[serial->second];
      const TimePoint countdownEnd = payment.countdownEnd;
      // A panel that comes back with the time it has left may count a second more.
      const auto answerable = world_.countdownEnds ? 2s : TmsBloc::kEndGrace + 1s;
      if (shows == Screen::Shows::panel && now() > countdownEnd + answerable) {
        fail('d', payment.text.toStdString() + " is still answerable past its count-down");
      }
      if (now() > countdownEnd + TmsBloc::kEndGrace + TmsBloc::kAnswerGrace + 1s) {
        fail('b', payment.text.toStdString() + "'s panel is still on screen past its bound");
      }
      // Its result follows its end `kResultDelay` later; nothing else may leave it waiting.
      if (shows == Screen::Shows::answered && !bloc().inFlight()) {
        if (!stranded_) stranded_ = now();
        if (now() - *stranded_ > TmsBloc::kResultDelay) {
          fail('b', payment.text.toStdString() + "'s answered panel waits with nothing in flight");
        }
      } else {
        stranded_.reset();
      }
    } else {
      stranded_.reset();
    }
    // A result may still be within its delay.
    if (loggedIn_ && shows == Screen::Shows::nothing && !queue_.empty() && !held_ &&
        !bloc().inFlight()) {
      if (!idle_) idle_ = now();
      if (now() - *idle_ > TmsBloc::kResultDelay) {
        fail('c', "nothing is started though the bank announced " + std::to_string(queue_.size()));
      }
    } else {
      idle_.reset();
    }
  }

  // The result the state machine holds; nothing when it holds none.
  Screen::Shows heldResult() {
    const TmsState& state = bloc().state();
    if (std::holds_alternative<TransactionApproved>(state)) return Screen::Shows::approved;
    if (std::holds_alternative<TransactionFailed>(state)) return Screen::Shows::declined;
    if (std::holds_alternative<TransactionTimeout>(state)) return Screen::Shows::timedOut;
    if (std::holds_alternative<TransactionConnectionLost>(state)) return Screen::Shows::lost;
    return Screen::Shows::nothing;
  }

  // A logout or restart ends whatever the customer has not yet seen the result of.
  void markInterrupted() {
    panelPutUp_ = false;
    for (auto& [id, payment] : payments_) {
      if (payment.requestAt && payment.shown.empty()) payment.interrupted = true;
    }
  }

  // ---- the steps
  void wait(int seconds) {
    for (int i = 0; i < seconds && !failure_; ++i) {
      world_.clock->advance(1s);
      tick();
      pump();
      check();
    }
  }
  void apply(const Announce& a) {
    Payment& payment = newPayment(a.timeout, a.fate, a.sameTextAsLast);
    payment.bankDeclines = a.bankDeclines;
    payment.lateBy = a.lateBy;
    payment.earlyBy = a.fate == Fate::early ? std::min(a.earlyBy, a.timeout) : 0;
    queue_.push_back(payment.id);
    auto banner = std::make_shared<events::TriggerBannerEventT>();
    banner->bannerType = schema::BannerType::kTransaction;
    send(banner);
  }
  // A customer reads for a second before acting, a panel too once it is there.
  void apply(const Accept&) {
    if (read()) screen().accept();
  }
  void apply(const Decline&) {
    if (read()) screen().decline();
  }
  bool read() {
    wait(1);
    if (screen().shows() != Screen::Shows::panel) return false;
    if (bloc().shownSerial() != panelRead_) {
      panelRead_ = bloc().shownSerial();
      wait(1);
    }
    return screen().shows() == Screen::Shows::panel;
  }
  void apply(const Close&) {
    wait(1);
    const Screen::Shows shows = screen().shows();
    if (shows != Screen::Shows::nothing && shows != Screen::Shows::panel &&
        shows != Screen::Shows::answered) {
      screen().close();
    }
  }
  void apply(const Wait& w) { wait(w.seconds); }
  void apply(const LostConnection&) {
    if (!open_) return;
    auto lost = std::make_shared<events::TransactionEndEventT>();
    lost->status = statusOf(TransactionResult::connectionLost);
    send(lost);
  }
  void apply(const DisplayMessage&) {
    auto banner = std::make_shared<events::TriggerBannerEventT>();
    banner->bannerType = schema::BannerType::kDisplayMessage;
    send(banner);
  }
  void apply(const Logout& l) {
    if (!loggedIn_) return;
    loggedIn_ = false;
    markInterrupted();
    screen().logout();
    if (l.restartsEngine) restartEngine();
  }
  void apply(const Login&) {
    if (loggedIn_) return;
    loggedIn_ = true;
    screen().login();
  }
  void apply(const EngineRestart&) {
    markInterrupted();
    restartEngine();
    if (loggedIn_) {
      // The restart leads to the login screen.
      loggedIn_ = false;
      screen().logout();
    }
  }
  void apply(const EngineClockAhead& a) {
    engineAhead_ += std::chrono::seconds(a.seconds);
    tick();
  }
  void apply(const Replace& r) {
    if (!open_) return;
    Payment& old = payments_[*open_];
    if (!old.requestAt) return;
    Payment& payment = newPayment(r.timeout, r.fate, false);
    payment.lateBy = old.lateBy;
    hold(payment);
    sendRequest(payment);
    end(old, TransactionResult::failure);
    open_ = payment.id;
  }
  void apply(const RepeatRequest&) {
    if (open_) sendRequest(payments_[*open_], /*again=*/true);
  }
  // The bank acts on another payment no sooner than an end can be repeated.
  void apply(const BankCancels&) {
    wait(static_cast<int>(kEndTolerance.count()));
    if (open_) end(payments_[*open_], TransactionResult::failure);
  }
  void apply(const HoldStart&) { holdNextStart_ = true; }
  void apply(const Release&) {
    if (!held_) return;
    held_ = false;
    startNext();
  }

  // Everything the bank announced is shown, and the count returns to 0 once the engine holds
  // nothing: the customer logs in and answers or closes whatever comes, the engine behaves.
  void drain() {
    holdNextStart_ = false;
    if (held_) apply(Release{});
    pump();
    apply(Login{});
    pump();
    // Each payment takes at most its count-down and its grace; the longest is ten minutes.
    const TimePoint deadline =
        now() + std::chrono::minutes(15) * static_cast<int>(queue_.size() + 2);
    TimePoint quietSince = now();
    while (!failure_ && now() < deadline) {
      switch (screen().shows()) {
        case Screen::Shows::panel: apply(Accept{}); break;
        case Screen::Shows::nothing:
        case Screen::Shows::answered: wait(1); break;
        default: apply(Close{}); break;
      }
      pump();
      check();
      const bool busy = !queue_.empty() || open_ || !later_.empty() || bloc().inFlight() ||
                        screen().shows() != Screen::Shows::nothing;
      if (busy) quietSince = now();
      // Quiet for longer than any record of an end lasts.
      if (now() - quietSince > TmsBloc::kAnswerGrace + 5s) break;
    }
    if (failure_) return;
    if (!queue_.empty()) fail('c', "announced payments were never started");
    if (bloc().pendingCount() != 0) {
      fail('f',
           "the engine holds nothing but the count is " + std::to_string(bloc().pendingCount()));
    }
    if (!wellBehaved_) return;
    for (auto& [id, payment] : payments_) {
      if (!payment.requestAt || payment.interrupted || !payment.end || !payment.awaited) continue;
      const bool own = std::ranges::any_of(
          payment.shown, [&](Screen::Shows shows) { return resultShown(shows) == payment.end; });
      if (!own) {
        fail('w', payment.text.toStdString() + " never showed its own end (" +
                      nameOf(*payment.end) + ")");
      }
    }
  }

  struct Later {
    TimePoint at;
    int payment;
    TransactionResult result;
  };

  World& world_;
  bool wellBehaved_;
  TimePoint start_;
  std::size_t step_ = 0;
  std::optional<Failure> failure_;
  platform::Subscription states_;
  std::map<int, Payment> payments_;
  int lastId_ = 0;
  std::map<QString, int> latestByText_;
  std::map<quint64, int> serials_;  // the state machine's numbers to payments
  std::deque<int> queue_;           // announced, not started
  std::optional<int> open_;         // what the engine holds
  bool held_ = false;               // a start the engine has not acted on yet
  TimePoint heldSince_;
  bool holdNextStart_ = false;
  TimePoint deadline_;  // of what the engine holds, on its own clock
  std::chrono::seconds engineAhead_{0};
  std::deque<Sent> outbox_;
  std::vector<Later> later_;
  bool loggedIn_ = false;
  bool panelPutUp_ = false;  // a payment's panel was put up since the last logout or restart
  std::optional<TimePoint> stranded_;  // since when an answered panel waits with nothing in flight
  std::optional<TimePoint> idle_;  // since when nothing is started though something is announced
  quint64 panelRead_ = 0;          // the last panel the customer read
};

std::optional<Failure> play(World& world, const std::vector<Step>& steps, bool wellBehaved,
                            Tally* tally) {
  Player player(world, wellBehaved);
  return player.run(steps, tally);
}

std::vector<Step> shortest(World& world, std::vector<Step> steps, bool wellBehaved, char check) {
  bool cut = true;
  while (cut) {
    cut = false;
    for (std::size_t i = steps.size(); i-- > 0;) {
      std::vector<Step> fewer = steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      const std::optional<Failure> failure = play(world, fewer, wellBehaved);
      if (failure && failure->check == check) {
        steps = std::move(fewer);
        cut = true;
      }
    }
  }
  return steps;
}

std::vector<Step> generate(std::uint64_t seed, const GeneratorOptions& options) {
  std::mt19937_64 random(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto pick = [&](std::initializer_list<int> values) {
    return *(values.begin() + between(0, static_cast<int>(values.size()) - 1));
  };
  auto fate = [&] {
    if (options.wellBehaved) return Fate::onTime;
    const int roll = between(0, 99);
    if (roll < 55) return Fate::onTime;
    if (roll < 67) return Fate::late;
    if (roll < 77) return Fate::never;
    if (roll < 89) return Fate::twice;
    return Fate::early;
  };
  // Late ends come while their records last: within a minute of their due time.
  const int latest = static_cast<int>(kAnswerGrace.count()) - 5;
  struct Weighted {
    int weight;
    bool misbehaves;
    std::function<Step()> make;
  };
  const std::vector<Weighted> table = {
      {18, false,
       [&]() -> Step {
         Announce a;
         a.timeout = pick({3, 10, 30, 60, 60, 600});
         a.fate = fate();
         a.bankDeclines = chance(0.2);
         a.lateBy = between(1, latest);
         a.earlyBy = between(1, a.timeout);
         a.sameTextAsLast = chance(0.1);
         return a;
       }},
      {14, false, [] { return Step{Accept{}}; }},
      {6, false, [] { return Step{Decline{}}; }},
      {12, false, [] { return Step{Close{}}; }},
      {22, false,
       [&]() -> Step {
         const int roll = between(0, 9);
         if (roll < 4) return Wait{1};
         if (roll < 7) return Wait{between(2, 5)};
         if (roll < 9) return Wait{between(6, 30)};
         return Wait{between(55, 70)};
       }},
      {3, true, [] { return Step{LostConnection{}}; }},
      {4, false, [] { return Step{DisplayMessage{}}; }},
      {2, false, [&]() -> Step { return Logout{chance(0.7)}; }},
      {3, false, [] { return Step{Login{}}; }},
      {1, true, [] { return Step{EngineRestart{}}; }},
      {2, true, [&]() -> Step { return EngineClockAhead{between(1, 90)}; }},
      {3, true,
       [&]() -> Step {
         return Replace{pick({10, 30, 60}), fate()};
       }},
      {3, true, [] { return Step{RepeatRequest{}}; }},
      {3, false, [] { return Step{BankCancels{}}; }},
      {2, false, [] { return Step{HoldStart{}}; }},
      {3, false, [] { return Step{Release{}}; }},
  };
  int total = 0;
  for (const Weighted& w : table) {
    if (!options.wellBehaved || !w.misbehaves) total += w.weight;
  }
  std::vector<Step> steps;
  steps.reserve(static_cast<std::size_t>(options.steps));
  while (static_cast<int>(steps.size()) < options.steps) {
    int roll = between(0, total - 1);
    for (const Weighted& w : table) {
      if (options.wellBehaved && w.misbehaves) continue;
      if (roll < w.weight) {
        steps.push_back(w.make());
        break;
      }
      roll -= w.weight;
    }
  }
  return steps;
}

std::string describe(const Step& step) {
  std::ostringstream text;
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Announce>) {
          text << "announce " << s.timeout << " s, end " << nameOf(s.fate);
          if (s.fate == Fate::late) text << " by " << s.lateBy << " s";
          if (s.fate == Fate::early) text << " by " << s.earlyBy << " s";
          if (s.bankDeclines) text << ", the bank declines it";
          if (s.sameTextAsLast) text << ", the last one's text";
        } else if constexpr (std::is_same_v<T, Accept>) {
          text << "accept";
        } else if constexpr (std::is_same_v<T, Decline>) {
          text << "decline";
        } else if constexpr (std::is_same_v<T, Close>) {
          text << "close";
        } else if constexpr (std::is_same_v<T, Wait>) {
          text << "wait " << s.seconds << " s";
        } else if constexpr (std::is_same_v<T, LostConnection>) {
          text << "lost connection";
        } else if constexpr (std::is_same_v<T, DisplayMessage>) {
          text << "display message";
        } else if constexpr (std::is_same_v<T, Logout>) {
          text << (s.restartsEngine ? "logout (engine restarts)" : "logout");
        } else if constexpr (std::is_same_v<T, Login>) {
          text << "login";
        } else if constexpr (std::is_same_v<T, EngineRestart>) {
          text << "engine restart";
        } else if constexpr (std::is_same_v<T, EngineClockAhead>) {
          text << "engine clock ahead " << s.seconds << " s";
        } else if constexpr (std::is_same_v<T, Replace>) {
          text << "engine replaces with " << s.timeout << " s, end " << nameOf(s.fate);
        } else if constexpr (std::is_same_v<T, RepeatRequest>) {
          text << "engine repeats its request";
        } else if constexpr (std::is_same_v<T, BankCancels>) {
          text << "bank cancels";
        } else if constexpr (std::is_same_v<T, HoldStart>) {
          text << "hold the next start";
        } else if constexpr (std::is_same_v<T, Release>) {
          text << "release the start";
        }
      },
      step);
  return text.str();
}

std::string describe(const std::vector<Step>& steps) {
  std::ostringstream text;
  for (std::size_t i = 0; i < steps.size(); ++i)
    text << "  " << i << ". " << describe(steps[i]) << "\n";
  return text.str();
}

namespace {

// The posted calls the event loop has delivered so far.
int handedOver() {
  static struct Counter : QObject {
    int count = 0;
    Counter() { QCoreApplication::instance()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MetaCall) ++count;
      return false;
    }
  } counter;
  return counter.count;
}

}  // namespace

void handOver(const std::function<void()>& pass) {
  for (int round = 0; round < 64; ++round) {
    const int before = handedOver();
    pass();
    if (handedOver() == before) return;
  }
}

int seedsToRun(int fallback) {
  const std::vector<std::string> arguments = ::testing::internal::GetArgvs();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--seeds") return std::max(1, std::atoi(arguments[i + 1].c_str()));
  }
  return fallback;
}

void PrintTo(const RandomRun& run, std::ostream* out) { *out << run.name; }

void playSeeds(World& world, const RandomRun& run) {
  const int seeds = seedsToRun(run.seeds);
  Tally tally;
  int failures = 0;
  for (int i = 0; i < seeds && failures < 3; ++i) {
    const std::uint64_t seed = run.firstSeed + static_cast<std::uint64_t>(i);
    const std::vector<Step> steps =
        generate(seed, GeneratorOptions{.wellBehaved = run.wellBehaved, .steps = 40});
    const std::optional<Failure> failure = play(world, steps, run.wellBehaved, &tally);
    if (!failure) continue;
    ++failures;
    const std::vector<Step> cut = shortest(world, steps, run.wellBehaved, failure->check);
    const std::optional<Failure> again = play(world, cut, run.wellBehaved);
    ADD_FAILURE() << run.name << ", seed " << seed << ": " << failure->what << " (step "
                  << failure->step << ")\nshortest (" << (again ? again->what : "?") << "):\n"
                  << describe(cut);
  }
  std::cout << run.name << ": " << tally.sequences << " sequences, " << tally.payments
            << " payments shown: " << tally.ownResults << " their own result, " << tally.lostPages
            << " a lost connection (" << tally.lostOwnEndCame
            << " of them after their own end came), " << tally.otherEndings << " otherwise ended\n";
}

}  // namespace rododez::transactions::random
