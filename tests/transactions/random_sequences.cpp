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
#include <numeric>
#include <set>
#include <sstream>
#include <utility>

namespace rododez::transactions::random {
namespace {

using namespace std::chrono_literals;
using TimePoint = platform::Clock::TimePoint;
using bridge::TransactionResult;

// What the engine promises. The oracle holds the program to these and to what the customer is
// promised below, never to a constant of the program: a program more cautious than it needs to be,
// or built on a wrong constant, does not move them. The scripted engine keeps every promise unless
// a step of the sequence makes it misbehave (`Outcomes` counts what each kind of misbehaviour
// cost).
//
// Its clock runs at most this far ahead of ours or behind it: it times an unanswered payment out
// within this of the end of the time its request gave, and a request it sends again gives the time
// it has left by that clock.
constexpr Millis kClockOff{2000};
// An end it sends twice, it sends again within this of the first.
constexpr Millis kRepeatWithin{2000};
// It ends an answered payment sooner than this after the answer: twice its default network
// time-out of 30 s, by which it has given up on the bank's word and said so.
constexpr Millis kRoundTrip{60000};
// It answers a start sooner than this (with the payment's request, or a refusal when there is
// nothing to start) once what it holds is over.
constexpr Millis kStartAnswer{30000};
// It ends the payment it puts another in place of as it sends the new request.
constexpr Millis kReplacedEnd{0};

// What the customer is promised. An end's result is shown this long after the end came...
constexpr Millis kResultDelay{500};
// ... a panel counts down at most a day, whatever time the engine gives ...
constexpr std::chrono::seconds kLongestCountdown = 24h;
constexpr int kLongestSeconds = static_cast<int>(kLongestCountdown.count());
// ... and an answered payment's own end that comes later than the engine promised is still shown,
// this long after the answer, where nothing else could have had it: a customer who read that the
// connection was lost learns how it went.
constexpr std::chrono::minutes kLateEndShown{10};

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

// The result the program reads in an end's status (the engine's refusal of a start is a failure).
TransactionResult resultOf(schema::StatusType status) {
  if (status == schema::StatusType::ok) return TransactionResult::success;
  if (status == schema::StatusType::userConfirmationTimeout) return TransactionResult::timeOut;
  if (status == statusOf(TransactionResult::connectionLost)) {
    return TransactionResult::connectionLost;
  }
  return TransactionResult::failure;
}

struct Payment {
  int id = 0;
  QString text;
  bool borrowedText = false;  // the text of a payment before it
  bool tooLong = false;       // drawn beyond what the panels take on: it cannot be shown whole
  int timeout = 60;
  EndPlan plan;
  // The engine's record: when its request first reached the program, and so when the count-down
  // the customer was given ends. Every deadline is taken from here, never from what a panel shows.
  std::optional<TimePoint> requestAt;
  TimePoint countdownEnd;
  // The earliest end of the time any of its requests gave the customer: a repeat carries the time
  // the engine has left, and the customer's time is up once that has passed.
  TimePoint timeUpAt;
  int requests = 0;                      // requests the program received for it
  std::optional<TransactionResult> end;  // its end, once the program received it
  TimePoint endAt;
  std::optional<bridge::RequestType> answer;
  TimePoint answeredAt;
  int answers = 0;
  int session = 0;           // the session it was first before the customer in; 0: none yet
  bool interrupted = false;  // a logout or restart came before its result was shown
  bool awaited = false;      // its panel was on screen, or it was answered, when its end came
  // When its end came, the engine's record showed another payment whose end it might still send
  // with that status (one it held, had scheduled, or would repeat), or a start it would refuse: the
  // program, which reads no id in an end, could not tell whose it was.
  bool inDoubt = false;
  // When its end came, nothing that touched any payment so far had broken a promise of the engine:
  // what the program knew was what a well-behaved engine would have told it.
  bool endBehaved = false;
  // Its end came while a start of ours waited for the engine, which had not acted on it: until the
  // start's request comes, nothing tells that end from the start's refusal.
  bool endWhileStartHeld = false;
  bool endScheduled = false;  // the engine has decided how and when it ends it
  bool givenUp = false;       // the engine put another in its place
  std::optional<TimePoint> replacedAt;
  // Its last panel counts its whole time from its request: that count-down ends a second after
  // the record's.
  bool countsWhole = false;
  bool confused = false;  // it showed or may have taken an end outside the engine's promises
  int alias = 0;          // the payment whose panel it took over, as a repeat of it
  // The time-out end its latest request asked for (not held to a day), by its arrival; a second
  // later at most where that request was sent again (its whole seconds rounded down).
  TimePoint askedEnd;
  bool askedRoundedDown = false;
  [[nodiscard]] TimePoint timeEnd() const { return askedEnd + (askedRoundedDown ? 1s : 0s); }
  // The engine sent its request again, unanswered, with more time than it had left by more than
  // its clock may be off, or after its count-down was over: that is no repeat it promises (a
  // repeat gives the time left), so to the program it is the bank asking anew.
  std::optional<TimePoint> askedAnewAt;
  // The end of the time the engine gave when it first asked for it, or last asked anew: its clock,
  // at most `kClockOff` off of ours, keeps every repeat's time within that much of it, however the
  // repeats between moved it.
  TimePoint givenEnd;
  // The last request of it, once the time the engine had given for it was over, whose time no
  // promised repeat gives: more than its clock may be off of the time given, or late by more.
  std::optional<TimePoint> askedAnewPastItsTimeAt;
  bool mustShow = false;  // its request came to a screen free for its panel
  // Its end came to a customer who waited for it and was never shown, or its panel went with no
  // page at all.
  bool withoutWord = false;
  bool panelShown = false;
  std::optional<TimePoint> panelAt;       // when its panel was last put up
  int requestsAtEnd = 0;                  // the requests the program had received for it at its end
  std::optional<TimePoint> lostReported;  // a 47 came while it was held or on screen
  std::set<std::string> kinds;            // the misbehaviours that touched it
  std::vector<Screen::Shows> shown;       // the results shown for it, in order
  std::optional<TimePoint> pageAt;        // when the last of them was shown
  // When, in the order of what the customer saw and did, its panel was last put up, its last
  // lost-connection page shown, and it was answered (0: never).
  long panelOrder = 0;
  long lostOrder = 0;
  long answerOrder = 0;
  // A result or lost-connection page since the customer answered it.
  [[nodiscard]] bool pageSinceAnswer() const { return answer && pageAt && *pageAt >= answeredAt; }
};

// A payment as the reports name it: a text too long to print whole by its beginning and length.
// One that bears another's text is named by its number too.
std::string nameOf(const Payment& payment) {
  std::string name = payment.text.size() <= 40
                         ? payment.text.toStdString()
                         : payment.text.left(24).toStdString() + "... (" +
                               std::to_string(payment.text.size()) + " characters)";
  if (payment.borrowedText) {
    name += " (#" + std::to_string(payment.id) + ")";
  }
  return name;
}

// The engine, scripted: what it holds, what it sends, and when.
struct Sent {
  std::shared_ptr<const events::EventT> event;
  int payment = 0;  // whose end it is (or whose request, below 0); 0: neither
  std::optional<TransactionResult> result;
  int timeout = 0;  // a request's time-out
  // A request sent again gives the time left in whole seconds, rounded down.
  bool roundedDown = false;
};

// The latest an end comes after what triggers it (an answer, a time-out).
constexpr auto kLongestLate = std::chrono::minutes(5);

// The count-down of the display message the engine sends (its text's time-out): the panel shows
// it down to 0, and closes itself a second after.
constexpr auto kMessageSeconds = std::chrono::seconds(30);

// The last moment the engine promised a payment's end for, by its record: as it put another in its
// place (unanswered), the last millisecond before `kRoundTrip` after the answer, else `kClockOff`
// after the end of the time its requests gave.
TimePoint promisedEnd(const Payment& payment) {
  if (payment.answer) return payment.answeredAt + kRoundTrip - 1ms;
  if (payment.replacedAt) return *payment.replacedAt + kReplacedEnd;
  return payment.timeEnd() + kClockOff;
}

bool fits(TransactionResult result, const std::optional<bridge::RequestType>& answer) {
  switch (result) {
    case TransactionResult::success: return answer == bridge::RequestType::ok;
    case TransactionResult::failure:
    case TransactionResult::timeOut: return true;
    case TransactionResult::connectionLost: return false;
  }
  return false;
}

}  // namespace

namespace {
bool tracing = qgetenv("RODODEZ_RANDOM_TRACE") == "1";
}  // namespace

class Player {
 public:
  Player(World& world, bool wellBehaved, Tally* tally)
      : world_(world), wellBehaved_(wellBehaved), tally_(tally) {
    world_.reset();
    world_.clock->setJitter(
        world_.jitter ? std::optional(platform::ManualClock::Jitter{.seed = *world_.jitter})
                      : std::nullopt);
    world_.idle = World::Idle::off;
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

  std::optional<Failure> run(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size() && !failure_; ++i) {
      step_ = i;
      trace("step " + describe(steps[i]));
      if (lastEndSent_ && lastEndSent_ > lastStepAt_) {
        side("kResultDelay: the next step after an end, within / after",
             now() - *lastEndSent_ <= kResultDelay);
      }
      lastStepAt_ = now();
      std::visit([this](const auto& s) { apply(s); }, steps[i]);
      pump();
      check();
    }
    if (!failure_) {
      step_ = steps.size();
      drain();
    }
    if (tally_ != nullptr) count(*tally_);
    return failure_;
  }

 private:
  Screen& screen() { return world_.screen(); }
  TmsBloc& bloc() { return world_.bloc(); }
  TimePoint now() const { return world_.clock->now(); }
  double at() const { return std::chrono::duration<double>(now() - start_).count(); }
  // A wait of the program runs late on a clock as imprecise as a real one (a coarse timer, a busy
  // machine), by up to what the clock allows for its length: a promise whose moment a wait of
  // `span` decides is held that much later, never sooner. None on a clock whose waits run on time.
  Millis late(platform::Clock::Duration span) const {
    return std::chrono::ceil<Millis>(world_.clock->latestBy(span));
  }
  // The latest an end's result page is due after the end came.
  Millis resultDue() const { return kResultDelay + late(kResultDelay); }

  // RODODEZ_RANDOM_TRACE=1 prints what the engine sends and what the program shows, as it happens
  // (=shortest: only in the last play of a failure's shortest form).
  void trace(const std::string& what) const {
    if (tracing) std::cerr << "  [" << at() << " s] " << what << "\n";
  }

  void side(const std::string& threshold, bool belowOrAt) {
    if (tally_ != nullptr) ++tally_->sides[threshold][belowOrAt ? 0 : 1];
  }

  void count(Tally& tally) {
    ++tally.sequences;
    for (auto& [id, payment] : payments_) {
      if (payment.session == 0) continue;  // never before the customer
      std::vector<Outcomes*> into{&tally.all};
      if (payment.kinds.empty()) {
        into.push_back(&tally.byKind["none"]);
      } else {
        for (const std::string& kind : payment.kinds) into.push_back(&tally.byKind[kind]);
      }
      const bool own = std::ranges::any_of(payment.shown, [&](Screen::Shows shows) {
        return payment.end && resultShown(shows) == payment.end;
      });
      const bool lost =
          std::ranges::find(payment.shown, Screen::Shows::lost) != payment.shown.end();
      for (Outcomes* outcomes : into) {
        ++outcomes->payments;
        if (own) {
          ++outcomes->ownResults;
        } else if (lost) {
          ++outcomes->lostPages;
          if (payment.end) ++outcomes->lostOwnEndCame;
          if (payment.end && payment.inDoubt) ++outcomes->lostInDoubt;
        } else {
          ++outcomes->otherEndings;
        }
        if (payment.withoutWord) ++outcomes->withoutWord;
      }
    }
  }

  // `check` names the rule broken: (a) a result not its own, (b) a panel past its bound or
  // waiting on nothing, (c) an announced payment not shown, (d) answerable past its time (the
  // engine's promised time-out shown, on the sheet; a second after 0, on the dialog), or a
  // count-down that shows more than is left, ends early or goes on after the answer, (e) a
  // second answer, (f) the count, (i) the idle time-out, (m) a display message past its
  // count-down, (n) a request that came to a free screen never shown, (l) something of a payment
  // shown after its session ended or the engine's restart, (L) a lost-connection page no 47 asked
  // for, with an engine that kept every promise, within an answer's promised round trip, or for an
  // unanswered payment no end came after, (o) a second lost-connection page for a payment whose
  // panel did not come back and which was not answered since the first, (p) an answered payment
  // without any page by its bound, (r) a result page sooner than `kResultDelay` after the engine
  // sent the end it shows, or a panel still waiting later than that for its own end where the
  // engine kept its promises, (s) the screen against the state machine, or against its own model,
  // (t) Accept pressable for a text that cannot be shown whole (or accepted), no Decline for it,
  // or its panel's model wrong about it being whole, (w) a payment left without a word: its end
  // never shown to the customer who waited for it where the engine kept its promises, or its
  // panel gone with no page at all.
  void fail(char check, const std::string& what) {
    if (failure_) return;
    std::ostringstream text;
    text << "(" << check << ") at " << at() << " s: " << what;
    failure_ = Failure{step_, check, text.str()};
  }

  // ---- the engine
  Payment& newPayment(int timeout, const EndPlan& plan, std::optional<QString> text,
                      TextSize size = TextSize::usual) {
    const int id = ++lastId_;
    Payment& payment = payments_[id];
    payment.id = id;
    payment.timeout = timeout;
    payment.plan = plan;
    payment.text = text ? *text : textOf(id, size);
    payment.borrowedText = text.has_value();
    payment.tooLong = tooLongTexts_.contains(payment.text);
    if (plan.fate != Fate::onTime) payment.kinds.insert(nameOf(plan.fate));
    return payment;
  }
  // A new payment's text, of the size drawn against the panels' limits; one beyond them is
  // remembered as one that cannot be shown whole.
  QString textOf(int id, TextSize size) {
    const QString name = QStringLiteral("Payment %1").arg(id);
    if (size == TextSize::usual || !world_.panelLimits) return name;
    const PanelTextLimits& limits = *world_.panelLimits;
    auto padded = [&](qsizetype length) {
      return name + QString(std::max<qsizetype>(0, length - name.size()), QLatin1Char('p'));
    };
    auto rows = [&](int count) {
      QString text = QStringLiteral(R"({"transactionid":"%1","authorizationData_en":[)").arg(name);
      for (int i = 0; i < count; ++i) {
        if (i > 0) text += QLatin1Char(',');
        text += QStringLiteral(R"({"key":"K%1","valueText":"V%1"})").arg(i);
      }
      return text + QStringLiteral(R"(],"dataSummary_en":[]})");
    };
    QString text;
    switch (size) {
      case TextSize::usual: return name;
      case TextSize::charsAtLimit: text = padded(limits.maxCharacters); break;
      case TextSize::charsBeyond: text = padded(limits.maxCharacters + 1); break;
      case TextSize::farBeyond: text = padded(limits.maxCharacters * 5); break;
      case TextSize::rowsAtLimit: text = rows(limits.maxRows); break;
      case TextSize::rowsBeyond: text = rows(limits.maxRows + 1); break;
    }
    if (size == TextSize::charsBeyond || size == TextSize::farBeyond ||
        size == TextSize::rowsBeyond) {
      tooLongTexts_.insert(text);
    } else {
      atLimitTexts_.insert(text);
    }
    return text;
  }
  TimePoint engineNow() const { return now() + engineAhead_; }
  void send(std::shared_ptr<const events::EventT> event, int payment = 0,
            std::optional<TransactionResult> result = std::nullopt) {
    outbox_.push_back(Sent{std::move(event), payment, result});
  }
  // Its request; again with the time it has left.
  void sendRequest(Payment& payment, bool again = false) {
    auto request = std::make_shared<events::DisplayConfirmationRequestEventT>();
    request->timeout = payment.timeout;
    if (again) {
      const auto left = std::chrono::floor<std::chrono::seconds>(deadline_ - engineNow());
      request->timeout = std::max(0, static_cast<int>(left.count()));
    }
    request->text = payment.text.toStdString();
    const int timeout = request->timeout;
    send(request, -payment.id);
    outbox_.back().timeout = timeout;
    outbox_.back().roundedDown = again;
  }
  void hold(Payment& payment) {
    open_ = payment.id;
    deadline_ = engineNow() + std::chrono::seconds(payment.timeout) - payment.plan.earlyBy;
  }
  std::shared_ptr<events::TransactionEndEventT> endEvent(TransactionResult result) {
    auto ended = std::make_shared<events::TransactionEndEventT>();
    ended->status = statusOf(result);
    return ended;
  }
  // When a late end comes, by the engine's record of the payment.
  TimePoint lateAt(const Payment& payment) const {
    const TimePoint timeEnd = payment.requestAt ? payment.askedEnd : now();
    switch (payment.plan.lateFrom) {
      case LateFrom::trigger: return now() + payment.plan.lateBy;
      case LateFrom::timeEnd: return timeEnd + payment.plan.lateBy;
      case LateFrom::roundTrip:
        return (payment.answer ? payment.answeredAt : timeEnd) + kRoundTrip + payment.plan.lateBy;
      case LateFrom::promised:
        return (payment.requestAt ? promisedEnd(payment) : now() + kRoundTrip) +
               payment.plan.lateBy;
    }
    return now();
  }
  // The engine decides how `payment` ends, as its fate says; it holds it until that end goes out.
  void end(Payment& payment, TransactionResult result) {
    if (payment.endScheduled) return;
    payment.endScheduled = true;
    // Only the bank's word on an answer keeps the engine busy; a time-out or a cancel it decides
    // itself, however late its end is delivered.
    if (open_ == payment.id && (!payment.answer || result == TransactionResult::timeOut)) {
      open_.reset();
    }
    const bool answered = payment.answer.has_value() && result != TransactionResult::timeOut;
    switch (payment.plan.fate) {
      case Fate::onTime:
      case Fate::early:
        later_.push_back(
            {now() + (answered ? payment.plan.roundTrip : Millis{0}), payment.id, result});
        break;
      case Fate::late:
        // The engine gives up on the bank some minutes after the answer at the latest.
        later_.push_back(
            {std::clamp(lateAt(payment), now(), now() + kLongestLate), payment.id, result});
        break;
      case Fate::never:
        // It gives up on the bank after its own network time-out, and says nothing.
        later_.push_back({now() + kRoundTrip / 2, payment.id, result, /*silent=*/true});
        break;
      case Fate::twice:
        later_.push_back({now(), payment.id, result});
        later_.push_back({now() + payment.plan.repeatAfter, payment.id, result, false, true});
        break;
    }
  }
  // The starts the engine has not acted on yet.
  int unacted() const { return (held_ ? 1 : 0) + (startWaits_ ? 1 : 0); }
  // It sends a request of its own (a repeat, or one in place of what it holds). Requests carry no
  // id, so the program pairs them with its starts by structure: one that comes while a start of
  // ours waits for the engine, or once the engine answered a start later than it promised (the
  // program may have given that start up and still remember it), may be taken for that start's
  // answer, and the payment the start was for counted as started. Each such request may leave
  // one payment never started (the bank announces it again) and one count behind.
  void ownRequest() {
    if (unacted() > 0 || startAnsweredLate_) ++requestsOverStarts_;
  }
  // The engine answers a start (its request, or its refusal).
  void startAnswered() {
    for (auto& [id, payment] : payments_) payment.endWhileStartHeld = false;
    if (!startsTakenIn_.empty()) {
      if (now() - startsTakenIn_.front() >= kStartAnswer) startAnsweredLate_ = true;
      startsTakenIn_.pop_front();
    }
  }
  void onStart(const bridge::TmsBannerType& banner) {
    logDecision(banner == bridge::TmsBannerType::displayMessage() ? "startD" : "startT");
    if (banner == bridge::TmsBannerType::displayMessage()) {
      auto message = std::make_shared<events::DisplayMessageEventT>();
      int seconds = 30;
      static_assert(kMessageSeconds == std::chrono::seconds(30), "the text's time-out");
      if (!messagesToSend_.empty()) {
        seconds = messagesToSend_.front();
        messagesToSend_.pop_front();
      }
      message->text = seconds == 30
                          ? R"({title: "Login", nonce: "N-7", instruction: "Scan it", timeout: 30})"
                          : R"({title: "Login", nonce: "N-)" + std::to_string(++messagesSent_) +
                                R"(", instruction: "Scan it", timeout: )" +
                                std::to_string(seconds) + "}";
      messageSeconds_[*message->text] = seconds;
      send(message);
      return;
    }
    startsTakenIn_.push_back(now());
    if (holdNextStart_) {
      // The engine takes its time: it acts on the start when released (a start held while another
      // is takes its place: it acts once for both).
      heldFor_ = *holdNextStart_;
      holdNextStart_.reset();
      held_ = true;
      heldSince_ = now();
      return;
    }
    // A start that comes while it holds one is the same to it: it acts once for both, when it
    // lets the held one go.
    if (held_) return;
    startNext();
  }
  void startNext() {
    if (!queue_.empty() && open_) {
      // It waits for the bank's word on the one it holds, and acts on the start after; a start
      // that comes while one already waits is the same to it: it acts once for both.
      startWaits_ = true;
      startWaitsSince_ = now();
      return;
    }
    if (queue_.empty()) {
      // Nothing to start, or it holds one already: the engine refuses.
      trace("the engine refuses a start");
      ++refusedStarts_;
      auto refused = std::make_shared<events::TransactionEndEventT>();
      refused->status = schema::StatusType::invalidState;
      send(refused);
      startAnswered();
      return;
    }
    Payment& payment = payments_[queue_.front()];
    queue_.pop_front();
    hold(payment);
    sendRequest(payment);
    startAnswered();
  }
  void onAnswer(const bridge::DisplayConfirmationRequestModel& model) {
    logDecision(model.confirmationType == schema::ConfirmationType::kOk ? "answerOk"
                                                                        : "answerCancel");
    const auto byText = latestByText_.find(model.text);
    if (byText == latestByText_.end()) {
      fail('e', "an answer names no payment the program was shown");
      return;
    }
    Payment& payment = payments_[byText->second];
    trace("answer for " + nameOf(payment));
    if (++payment.answers > 1) fail('e', "a second answer for " + nameOf(payment));
    if (payment.tooLong && model.confirmationType == schema::ConfirmationType::kOk) {
      fail('t', "an acceptance of " + nameOf(payment) + ", whose text cannot be shown whole");
    }
    if (now() > answerableUntil(payment)) {
      fail('d', "an answer for " + nameOf(payment) + " after its count-down");
    }
    side("count-down's end: an answer, before / after it", now() < payment.countdownEnd);
    payment.answer = model.confirmationType == schema::ConfirmationType::kOk
                         ? bridge::RequestType::ok
                         : bridge::RequestType::cancel;
    payment.answeredAt = now();
    payment.answerOrder = ++order_;
    if (open_ != payment.id) return;  // refused: it holds another, or none
    if (engineNow() >= deadline_) {
      end(payment, TransactionResult::timeOut);
    } else if (*payment.answer == bridge::RequestType::ok && !payment.plan.bankDeclines) {
      end(payment, TransactionResult::success);
    } else {
      end(payment, TransactionResult::failure);
    }
  }
  // The last moment a payment's panel may still be answered: the dialog's count-down ends it a
  // second after it shows 0; the sheet keeps its buttons until the engine's time-out is shown,
  // which the engine promises within `kClockOff` of the end of the time its requests gave (of
  // which a panel counts a day at most).
  TimePoint answerableUntil(const Payment& payment) const {
    const TimePoint since = payment.requestAt.value_or(now());
    if (world_.countdownEnds) {
      // The count-down's last step, a second long.
      return countdownBound(payment) + 1s + late(1s);
    }
    const TimePoint promised =
        std::max(countdownBound(payment), payment.timeEnd() + kClockOff) + kResultDelay;
    return promised + late(promised - since);
  }
  // The next moment the engine does something by itself.
  std::optional<TimePoint> engineNext() const {
    std::optional<TimePoint> next;
    auto take = [&](TimePoint at) { next = next ? std::min(*next, at) : at; };
    for (const Later& later : later_) take(later.at);
    if (open_ && !payments_.at(*open_).endScheduled) take(deadline_ - engineAhead_);
    if (held_ && heldFor_) take(heldSince_ + *heldFor_);
    if (cancelAt_) take(*cancelAt_);
    return next;
  }
  // What the engine does by itself as time passes.
  void tick() {
    std::sort(later_.begin(), later_.end(),
              [](const Later& a, const Later& b) { return a.at < b.at; });
    while (!later_.empty() && later_.front().at <= now()) {
      const Later later = later_.front();
      later_.erase(later_.begin());
      if (open_ == later.payment && !later.repeat) open_.reset();
      if (later.silent) continue;
      send(endEvent(later.result), later.payment, later.result);
    }
    if (open_ && !payments_[*open_].endScheduled && engineNow() >= deadline_) {
      const Payment& payment = payments_[*open_];
      if (payment.requestAt && now() < payment.countdownEnd) {
        side("kClockOff: the engine expires a payment before our count-down's end, within / beyond",
             payment.countdownEnd - now() <= kClockOff);
      }
      end(payments_[*open_], TransactionResult::timeOut);
      tick();
    }
    if (held_ && heldFor_ && now() >= heldSince_ + *heldFor_) apply(Release{});
    if (startWaits_ && !open_) {
      startWaits_ = false;
      if (!queue_.empty() && now() - startWaitsSince_ >= kStartAnswer) {
        payments_[queue_.front()].kinds.insert("slow start");
      }
      startNext();
    }
    if (cancelAt_ && now() >= *cancelAt_) {
      cancelAt_.reset();
      if (open_ && *open_ == cancelOf_) {
        Payment& payment = payments_[*open_];
        side("kRepeatWithin: a bank cancel after its request, within / after",
             now() - *payment.requestAt <= kRepeatWithin);
        // The bank's own end, in place of whatever the bank was to say to its answer.
        payment.endScheduled = true;
        std::erase_if(later_, [&](const Later& later) { return later.payment == payment.id; });
        open_.reset();
        send(endEvent(TransactionResult::failure), payment.id, TransactionResult::failure);
      }
    }
  }
  void restartEngine() {
    // The starts it had not acted on are gone with it. Where a request of its own came meanwhile,
    // the program took that for the start's request (no message carries an id) and counts the
    // payment it started for as started: the bank has to announce it again. The program forgets
    // the starts it gave up on, and counts again the one it still waits for.
    held_ = false;
    startWaits_ = false;
    startsTakenIn_.clear();
    startAnsweredLate_ = false;
    cancelAt_.reset();
    markInterrupted();
    open_.reset();
    later_.clear();
    outbox_.clear();
    for (auto& [id, payment] : payments_) {
      // Their ends will never come; nothing of theirs competes for an end any more.
      if (payment.requestAt) payment.endScheduled = true;
    }
    restartedAt_ = now();
    send(std::make_shared<events::StartLoginEventT>());
  }

  // Whether, by the engine's own record, it might at this moment have sent an end with `result`
  // for another payment than `self`: one it holds and has not decided yet (the bank may cancel it,
  // and once its time may be up by the engine's clock it times it out), one whose end it has
  // decided and not sent yet (a late end, the bank's word on one it put another in place of, the
  // end it sends twice), or a start it has yet to act on with nothing to start (it refuses). A
  // decided end the program cannot read the status of before it comes may be any the payment can
  // have; a repeat is of the end the program already saw. What the engine will never send, and
  // what it forgot in a restart, leaves no doubt.
  bool engineMightHaveSent(const Payment& self, TransactionResult result) const {
    for (const Later& later : later_) {
      if (later.payment == self.id || later.silent) continue;
      const Payment& other = payments_.at(later.payment);
      if (later.repeat ? later.result == result : fits(result, other.answer)) return true;
    }
    if (open_ && *open_ != self.id) {
      const Payment& held = payments_.at(*open_);
      if (held.requestAt && !held.endScheduled) {
        if (result == TransactionResult::failure) return true;
        if (result == TransactionResult::timeOut && engineNow() + kClockOff >= deadline_)
          return true;
      }
    }
    // An accepted payment whose end the engine owes past its round trip: the customer may still
    // be shown its approval for `kLateEndShown` after the answer, so a success in that time cannot
    // be told from that payment's, whether or not the engine ever sends it.
    if (result == TransactionResult::success &&
        std::ranges::any_of(payments_, [&](const auto& entry) {
          const Payment& owed = entry.second;
          return owed.id != self.id && !owed.end && owed.answer == bridge::RequestType::ok &&
                 now() > promisedEnd(owed) && now() < owed.answeredAt + kLateEndShown;
        })) {
      return true;
    }
    return result == TransactionResult::failure && unacted() > 0 && queue_.empty();
  }

  // Delivers what the engine sent and lets the state machine and the screen act on it.
  void pump() {
    for (int round = 0; round < 100; ++round) {
      screen().settle();
      tick();
      if (outbox_.empty()) return;
      Sent sent = outbox_.front();
      outbox_.pop_front();
      if (sent.payment < 0) {
        Payment& payment = payments_[-sent.payment];
        trace("request of " + nameOf(payment));
        const TimePoint asked = now() + std::chrono::seconds(sent.timeout);
        // A repeat the engine promises gives the time it has left by its clock: one that gives
        // more, or comes once the payment's time is up, is the bank asking anew.
        const bool anew =
            payment.requestAt && !payment.answer &&
            (asked > payment.timeEnd() + kClockOff || now() >= payment.countdownEnd + kClockOff);
        if (anew) payment.askedAnewAt = now();
        const bool pastItsClock =
            payment.requestAt && !payment.answer && (anew || asked > payment.givenEnd + kClockOff);
        if (pastItsClock && now() >= payment.countdownEnd) payment.askedAnewPastItsTimeAt = now();
        // The first request of another payment with the text of the last one, unanswered, whose
        // time is not up, giving no more time than that one has left: nothing in the messages
        // tells it from that payment's repeat. Its time is the engine's, which goes on past the
        // day a panel counts.
        bool readsAsRepeat = false;
        const int before = lastRequested_;
        if (!payment.requestAt && lastRequested_ != 0) {
          const Payment& last = payments_[lastRequested_];
          readsAsRepeat = last.text == payment.text && !last.answer && !last.end &&
                          now() < std::max(last.countdownEnd, last.askedEnd) &&
                          asked <= last.timeEnd() + kClockOff;
        }
        payment.askedEnd = asked;
        payment.askedRoundedDown = sent.roundedDown;
        if (!payment.requestAt || pastItsClock) payment.givenEnd = payment.timeEnd();
        if (!payment.requestAt) {
          lastRequested_ = payment.id;
          payment.requestAt = now();
          // The program counts down at most a day, whatever the engine asks.
          payment.countdownEnd =
              now() + std::chrono::seconds(std::min(payment.timeout, kLongestSeconds));
          payment.timeUpAt = payment.countdownEnd;
        } else {
          // The engine asks again with the time it holds the payment for, by its own clock: a
          // panel that counts that (at most a day) counts no longer than the engine waits, though
          // longer than the first request's day or than a clock behind ours left.
          const TimePoint given =
              now() + std::chrono::seconds(std::min(sent.timeout, kLongestSeconds));
          payment.countdownEnd = std::max(payment.countdownEnd, given);
          payment.timeUpAt = std::min(payment.timeUpAt, given);
        }
        ++payment.requests;
        latestByText_[payment.text] = payment.id;
        // It comes to a screen free for it: its panel must follow.
        const Screen::Shows shows = screen().shows();
        const bool free = shows == Screen::Shows::nothing || shows == Screen::Shows::panel ||
                          shows == Screen::Shows::answered;
        const bool endJustCame = lastEndSent_ && now() - *lastEndSent_ <= resultDue();
        if (payment.requests == 1 && loggedIn_ && free && !endJustCame && payment.timeout >= 1 &&
            !readsAsRepeat) {
          payment.mustShow = true;
        }
        // A request with the text of the payment the program has in flight, unanswered, its end not
        // come and its count-down running, may be taken for a repeat of it (whatever covers its
        // panel): the customer's answer to that panel then goes to this one, and so does its end.
        // Not one that gives more time than that payment's request left (beyond what the engine's
        // clock may be off): a repeat carries the time left, so that is the bank asking anew, and
        // the panel stays the one it was.
        if (readsAsRepeat) {
          const Payment& first = payments_[before];
          // (Also one whose panel waits to be put up first: it is put up for both.)
          if (!first.interrupted && (first.session == session_ || first.session == 0) &&
              loggedIn_) {
            payment.panelShown = first.panelShown;
            if (const auto serial = serialOf_.find(first.id); serial != serialOf_.end()) {
              serials_[serial->second] = payment.id;
              // A later request that reads as its repeat takes the panel over in turn.
              serialOf_[payment.id] = serial->second;
            }
            payment.session = first.session;
            // Its panel stands for both: the end of either may be shown on it.
            payment.alias = first.id;
          }
        }
      } else if (sent.payment > 0 && sent.result) {
        deliverEnd(payments_[sent.payment], *sent.result);
      }
      if (const auto ended =
              std::dynamic_pointer_cast<const events::TransactionEndEventT>(sent.event)) {
        endsDelivered_.push_back({now(), resultOf(ended->status)});
      }
      world_.api->onReceive(sent.event);
      if (std::dynamic_pointer_cast<const events::StartLoginEventT>(sent.event) != nullptr) {
        // The engine started anew and holds nothing: no panel, result or message of before it
        // stays on screen, over the dashboard or the login screen.
        screen().settle();
        if (const Screen::Shows shows = screen().shows(); shows != Screen::Shows::nothing) {
          fail('l',
               std::string("\"") + nameOf(shows) + "\" stays on screen after the engine restarted");
        }
      }
    }
    fail('b', "the program and the engine never settle");
  }
  void deliverEnd(Payment& payment, TransactionResult result) {
    trace(std::string("end ") + nameOf(result) + " of " + nameOf(payment));
    lastEndSent_ = now();
    if (payment.end) {
      // A repeat of it.
      const bool within = now() - payment.endAt <= kRepeatWithin;
      side("kRepeatWithin: a repeated end, within / after", within);
      if (const auto off = std::chrono::abs(now() - (payment.endAt + kRepeatWithin));
          off <= 100ms) {
        side("kRepeatWithin: a repeat near that bound, exactly on it / within 100 ms",
             off == off.zero());
      }
      if (!within || payment.confused) strayCame(result, payment.id);
      return;
    }
    payment.end = result;
    payment.endAt = now();
    if (payment.answer) {
      side("kRoundTrip: an answered payment's end after its answer, sooner / not",
           now() - payment.answeredAt < kRoundTrip);
    } else if (payment.requestAt && now() >= payment.askedEnd) {
      side("kClockOff: an unanswered payment's end after the end of its time, within / after",
           now() - payment.askedEnd <= kClockOff);
    }
    if (payment.requestAt) {
      const TimePoint last = promisedEnd(payment);
      if (now() >= last - 100ms && now() <= last + 100ms) {
        side("an end around the last moment it was promised for: up to it / after it",
             now() <= last);
        side("an end around the last moment it was promised for: exactly on it / not",
             now() == last);
      }
      // Nor does it time out an unanswered one sooner than its clock, at most `kClockOff` ahead
      // of ours, lets the time it gave run out.
      const bool early = result == TransactionResult::timeOut && !payment.answer &&
                         now() + kClockOff < payment.timeUpAt;
      if (now() > last || early || payment.confused) strayCame(result, payment.id);
    }
    payment.inDoubt = engineMightHaveSent(payment, result);
    payment.requestsAtEnd = payment.requests;
    // An end that came in doubt since its request may have left the program unable to place
    // this one.
    payment.endBehaved =
        behavedSoFar(payment.id) && std::ranges::none_of(doubtsAt_, [&](TimePoint at) {
          return payment.requestAt && at >= *payment.requestAt;
        });
    if (payment.inDoubt) doubtsAt_.push_back(now());
    payment.endWhileStartHeld = unacted() > 0;
    // Whether the customer still waits for it: its panel is on screen, or they answered it.
    const Screen::Shows shows = screen().shows();
    // Only in its own session: nothing of it is shown once the customer logged out.
    payment.awaited = loggedIn_ && payment.session == session_ &&
                      ((payment.answer.has_value() && !payment.interrupted) ||
                       ((shows == Screen::Shows::panel || shows == Screen::Shows::lost) &&
                        shownPayment() == payment.id));
    if (payment.awaited) awaitedEndAt_ = now();
  }
  // An end sent out of the engine's promises may be taken by any payment the engine still holds
  // whose answer it fits, shown or not: that payment's own end is then as unexpected to the
  // program.
  void strayCame(TransactionResult result, int of) {
    strays_.push_back({now(), result, of});
    for (auto& [id, other] : payments_) {
      if (id != of && other.requestAt && !other.end && fits(result, other.answer)) {
        other.confused = true;
      }
    }
  }
  // Nothing so far broke a promise of the engine, but for `self`'s own end coming late: the
  // program knows what a well-behaved engine would have told it, and that end.
  bool behavedSoFar(int self) const {
    return engineAhead_ == Millis{0} &&
           std::ranges::all_of(strays_,
                               [&](const Stray& stray) { return stray.payment == self; }) &&
           std::ranges::all_of(payments_, [&](const auto& entry) {
             const std::set<std::string>& kinds = entry.second.kinds;
             return !entry.second.requestAt || kinds.empty() ||
                    (entry.first == self && kinds == std::set<std::string>{"late"});
           });
  }
  // The end of the count-down a panel may show for `payment`: a panel that stands for it and the
  // payment it took over, as a repeat, counts the longer of the two by up to `kClockOff` (a
  // repeat that gives less time than is left by no more than the engine's clock may be off).
  TimePoint countdownBound(const Payment& payment) const {
    if (payment.alias == 0) return payment.countdownEnd;
    return std::max(payment.countdownEnd, std::min(payments_.at(payment.alias).countdownEnd,
                                                   payment.countdownEnd + kClockOff));
  }
  // The payment whose panel or result the state machine put up last; 0: none.
  int shownPayment() const {
    const auto shown = serials_.find(world_.bloc().shownSerial());
    return shown == serials_.end() ? 0 : shown->second;
  }

  // ---- what the customer sees
  void onState(const TmsState& state) {
    logState(state);
    if (const auto* message = std::get_if<DisplayMessageReceived>(&state)) {
      messageAt_ = now();
      const auto sent = messageSeconds_.find(message->model.text.toStdString());
      messageLasts_ =
          sent == messageSeconds_.end() ? kMessageSeconds : std::chrono::seconds(sent->second);
      if (!world_.screenIsStateMachine) {
        side("a display message's count-down: 0 s / more", messageLasts_ == Millis{0});
      }
      // The panel it covers shows no count-down meanwhile: not 0 for a second either.
      if (const auto covered = serials_.find(bloc().shownSerial()); covered != serials_.end()) {
        payments_[covered->second].countsWhole = false;
      }
    }
    if (const auto* received = std::get_if<TransactionReceived>(&state)) {
      const auto byText = latestByText_.find(received->model.text);
      if (byText == latestByText_.end()) {
        fail('a', "a panel for a payment never requested");
        return;
      }
      serials_[bloc().shownSerial()] = byText->second;
      Payment& payment = payments_[byText->second];
      serialOf_[payment.id] = bloc().shownSerial();
      flightTimeUp_.emplace(bloc().shownSerial(), payment.timeUpAt);
      payment.panelShown = true;
      // Put up again in a session after a logout: it waits for this customer.
      payment.interrupted = false;
      // The bank cancelled it while its panel was up, unanswered, the engine's record showing no
      // other payment it might send that failure for, and the customer read a lost connection in
      // its place that no 47 asked for: the engine holds it no more (it has not asked for it
      // since), and an answer would reach nothing.
      if (payment.panelAt && payment.lostOrder > payment.panelOrder &&
          payment.end == TransactionResult::failure && !payment.answer &&
          payment.endAt >= *payment.panelAt && payment.requests == payment.requestsAtEnd &&
          !payment.lostReported && payment.alias == 0 && !payment.inDoubt) {
        fail('d', nameOf(payment) + "'s panel comes back answerable after the bank cancelled it");
      }
      payment.panelOrder = ++order_;
      payment.panelAt = now();
      trace("panel of " + nameOf(payment) + ", " + std::to_string(received->timeout) + " s");
      if (!loggedIn_) fail('l', nameOf(payment) + "'s panel over the login screen");
      // Unless the engine sent its request again in this session with more time than it had left,
      // or after its count-down was over: that is the bank asking anew, and the payment the engine
      // still holds is this session's to answer.
      const bool askedAnewHere = payment.askedAnewAt && *payment.askedAnewAt >= sessionAt_;
      // Or asked anew while nobody was logged in, once the time its session's customer had been
      // given was over: like any request that comes then, that ask is the next session's.
      const auto itsSessionEnd = sessionEnds_.find(payment.session);
      const bool askedAnewSinceItsSession =
          payment.askedAnewPastItsTimeAt && itsSessionEnd != sessionEnds_.end() &&
          *payment.askedAnewPastItsTimeAt >= itsSessionEnd->second;
      // Nor where an end outside the engine's promises came since its request that it could take
      // as its own (or showed as such): to the program it may be over, and a request with its text
      // after that is a new payment of the session it comes in.
      const bool strayTaken =
          payment.confused ||
          (payment.requestAt && std::ranges::any_of(strays_, [&](const Stray& s) {
             return s.at >= *payment.requestAt && fits(s.result, payment.answer);
           }));
      // Nor where the panel standing for it and the payment it was taken for a repeat of took an
      // end: to the program that payment is over, and a request with its text a new one.
      const bool standInEnded = payment.alias != 0 && payments_.at(payment.alias).end.has_value();
      if (payment.session != 0 && payment.session != session_ && !askedAnewHere &&
          !askedAnewSinceItsSession && !strayTaken && !standInEnded) {
        fail('l', nameOf(payment) + "'s panel in a session after its own");
      }
      payment.session = session_;
      payment.countsWhole = payment.requestAt && now() == *payment.requestAt &&
                            received->timeout == std::min(payment.timeout, kLongestSeconds);
      if (received->timeout < 0 ||
          now() + std::chrono::seconds(received->timeout) > countdownBound(payment)) {
        fail('d', nameOf(payment) + "'s panel counts down more than it has left");
      }
      // Whether its text can be shown whole is known from what was drawn, against the limits.
      if (payment.tooLong || atLimitTexts_.contains(payment.text)) {
        side("a panel's text limits: a text at them / beyond them", !payment.tooLong);
      }
      if (world_.panelLimits && received->panel.shownWhole == payment.tooLong) {
        fail('t', nameOf(payment) + (payment.tooLong ? " is taken as shown whole"
                                                     : " is taken as too long to be shown whole"));
      }
      // The dialog's count-down ends an unanswered payment a second after it shows 0; a panel put
      // up with no whole second left by the engine's record counts nothing and ends it at once
      // (the state machine alone keeps no count-down of its own).
      if (payment.tooLong) tooLongPutUp_ = bloc().shownSerial();
      noTimeLeft_.reset();
      if (world_.countdownEnds && !world_.screenIsStateMachine) {
        const bool noTime = countdownBound(payment) - now() < 1s;
        side("the dialog's count-down: a panel put up with no whole second left / with some",
             noTime);
        if (noTime) noTimeLeft_ = bloc().shownSerial();
      }
      panelPutUp_ = loggedIn_;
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
    trace(nameOf(payment) + " shows " + nameOf(shows));
    payment.shown.push_back(shows);
    payment.pageAt = now();
    if (!loggedIn_ || payment.session != session_) {
      fail('l', nameOf(payment) + " shows \"" + nameOf(shows) + "\" after its session ended");
      return;
    }
    if (shows == Screen::Shows::lost) {
      checkLostPage(payment);
      checkLostOnce(payment);
      return;
    }
    checkResultDelay(payment, shows);
    const std::optional<TransactionResult> claimed = resultShown(shows);
    if (payment.end == claimed) return;
    if (payment.alias != 0 && payments_[payment.alias].end == claimed) {
      // The end of the payment its panel took over, come later than the engine promised it: to the
      // program, as unexpected as a stray, its own end.
      const Payment& alias = payments_[payment.alias];
      if (payment.end != claimed && alias.endAt > promisedEnd(alias)) payment.confused = true;
      return;
    }
    // One the customer declined and the engine put another in place of, before its end came: its
    // end, still to come, is the failure its decline asks for, and declined is what the customer
    // decided, whichever end says so.
    if (shows == Screen::Shows::declined && payment.givenUp && payment.answer &&
        *payment.answer == bridge::RequestType::cancel && !payment.end) {
      return;
    }
    // The customer's time ran out without an answer: nothing the bank says makes it approved.
    // (A repeat that came within `kClockOff` of it leaves the first request's count-down.)
    // (The earliest end any of its requests gave, as the engine's clock ahead of ours may make it.)
    TimePoint countdownEnd = payment.askedAnewAt ? payment.countdownEnd : payment.timeUpAt;
    // A panel that stands for two payments counts down the first one's time, which a repeat that
    // gives at most `kClockOff` more than the engine counts for it leaves as it was.
    if (const Payment* first = payment.alias != 0 ? &payments_.at(payment.alias) : nullptr;
        first != nullptr && !first->answer && payment.askedEnd <= first->timeEnd() + kClockOff) {
      countdownEnd = std::min(countdownEnd, first->countdownEnd);
    }
    // A time-out the engine sent within `kClockOff` of its count-down's end, while it was held,
    // ends its time (the engine's clock may run that far ahead of ours): its time is up whichever
    // payment's time-out it was.
    const bool timeOutNearItsEnd =
        payment.requestAt && std::ranges::any_of(endsDelivered_, [&](const Delivered& end) {
          return end.result == TransactionResult::timeOut && end.at >= *payment.requestAt &&
                 end.at + kClockOff >= countdownEnd;
        });
    // Or the time of the request whose panel it ends was up: the engine asked anew since.
    const auto flight = flightTimeUp_.find(bloc().shownSerial());
    const bool flightOver = flight != flightTimeUp_.end() && now() >= flight->second;
    if (shows == Screen::Shows::timedOut && !payment.answer &&
        (now() >= countdownEnd || timeOutNearItsEnd || flightOver)) {
      // The dialog's count-down shows 0 for a second before it ends the payment (one of 0 s has
      // nothing to count and ends at once). Held to that only where its panel counts its whole
      // time from its request: one put up later, or shortened by a repeat, counts whole seconds
      // of what the program has left.
      // (Not where the engine's time-out ended it first.)
      if (world_.countdownEnds && payment.timeout >= 1 && payment.requests == 1 &&
          payment.alias == 0 && payment.countsWhole && !timeOutNearItsEnd &&
          now() <= payment.countdownEnd) {
        fail('d', nameOf(payment) +
                      " timed out at its count-down's end, before 0 was shown for a second");
      }
      return;
    }
    // An end the engine sent later than it promised (after its payment's last moment, or a repeat
    // past `kRepeatWithin`) may be taken for the payment in flight, and leaves what the program
    // remembers of ends taken wrong while the true ends can still come: each later end may then go
    // to the payment after its own. Never a result its answer rules out: the bank approves only
    // what the customer accepted, whatever came when.
    if (fits(*claimed, payment.answer) && std::ranges::any_of(strays_, [&](const Stray& stray) {
          return stray.at + kLongestLate + kRoundTrip >= *payment.requestAt;
        })) {
      // Its own end, when it comes, is then as unexpected to the program.
      payment.confused = true;
      return;
    }
    fail('a', nameOf(payment) + " shows \"" + nameOf(shows) + "\" but its end is " +
                  (payment.end ? nameOf(*payment.end) : "yet to come"));
  }
  // A lost-connection page only where the engine reported one. Where it did not, an engine that
  // kept every promise leaves none; one that broke a promise may leave the program in doubt, and
  // those pages count against the shares of `playSeeds`. Never one, whatever the engine did, before
  // the answer's round trip is over, nor for an unanswered payment after whose request no end of
  // any payment came: nothing could have made the program doubt.
  void checkLostPage(const Payment& payment) {
    if (payment.lostReported) return;
    // A panel that stands for two payments stands for the lost connection reported on either.
    if (payment.alias != 0 && payments_.at(payment.alias).lostReported) return;
    if (payment.answer && now() < payment.answeredAt + kRoundTrip) {
      fail('L', nameOf(payment) + " shows a lost connection " +
                    std::to_string(
                        std::chrono::duration_cast<Millis>(now() - payment.answeredAt).count()) +
                    " ms after its answer, within the round trip the engine promised");
      return;
    }
    if (!payment.answer && payment.requestAt &&
        std::ranges::none_of(endsDelivered_, [&](const Delivered& end) {
          return end.at >= *payment.requestAt && end.result != TransactionResult::connectionLost;
        })) {
      fail('L', nameOf(payment) +
                    " shows a lost connection, unanswered, with no lost connection reported and "
                    "no end of any payment since its request");
      return;
    }
    if (wellBehaved_) {
      fail('L', nameOf(payment) + " shows a lost connection, though the engine kept every promise");
    }
  }

  // One lost-connection page per payment: another only once its panel came back since the last
  // one, or once it was answered since (a page read before the answer says nothing of how it
  // went).
  void checkLostOnce(Payment& payment) {
    const long before = payment.lostOrder;
    payment.lostOrder = ++order_;
    if (before == 0) return;
    if (payment.panelOrder > before || payment.answerOrder > before) {
      side("a second lost-connection page for one payment: answered since the first / not",
           payment.answerOrder > before);
      return;
    }
    fail('o', nameOf(payment) +
                  " shows \"connection lost\" a second time, though neither its panel came back "
                  "nor was it answered since the first");
  }
  // An end the engine delivered becomes its result page `kResultDelay` later; only what the
  // program decides itself is shown at once (an unanswered payment timed out at its count-down's
  // end or at its bound).
  void checkResultDelay(const Payment& payment, Screen::Shows shows) {
    const std::optional<TransactionResult> claimed = resultShown(shows);
    if (!claimed) return;
    // The end it shows by the engine's record: its own, or that of the payment its panel took over.
    const Payment* owner = nullptr;
    if (payment.end == claimed) {
      owner = &payment;
    } else if (payment.alias != 0 && payments_.at(payment.alias).end == claimed) {
      owner = &payments_.at(payment.alias);
    }
    if (owner == nullptr || now() >= owner->endAt + kResultDelay) return;
    if (shows == Screen::Shows::timedOut && !payment.answer) {
      // Its time is up by the program's own count-down, which counts whole seconds of what was
      // left when its panel was last put up (a second sooner at most).
      TimePoint up = std::min(payment.timeUpAt, payment.countdownEnd);
      if (payment.alias != 0) up = std::min(up, payments_.at(payment.alias).countdownEnd);
      if (now() + 1s >= up) return;
    }
    // Another end of that status that came since its request, a result delay ago or more, may be
    // the one the program shows (the program cannot tell the two apart).
    TimePoint since = payment.requestAt.value_or(now());
    if (payment.alias != 0 && payments_.at(payment.alias).requestAt) {
      since = std::min(since, *payments_.at(payment.alias).requestAt);
    }
    if (std::ranges::any_of(endsDelivered_, [&](const Delivered& end) {
          return end.result == *claimed && end.at >= since && end.at + kResultDelay <= now();
        })) {
      return;
    }
    const auto after = std::chrono::duration_cast<Millis>(now() - owner->endAt).count();
    fail('r', nameOf(payment) + " shows \"" + nameOf(shows) + "\" " + std::to_string(after) +
                  " ms after the engine sent its end, before its " +
                  std::to_string(kResultDelay.count()) + " ms result delay");
  }

  void check() {
    const Screen::Shows shows = screen().shows();
    if (world_.idle != loggedIdle_) {
      loggedIdle_ = world_.idle;
      logDecision("idle" + std::to_string(static_cast<int>(world_.idle)));
    }
    if (world_.screenIsStateMachine) {
      if (const std::string fault = screen().fault(); !fault.empty()) fail('s', fault);
    } else {
      // A result on screen is the one the state machine holds: no page or popup is left over from
      // a state it has left.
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
    }
    if (!loggedIn_ && shows != Screen::Shows::nothing && shows != Screen::Shows::message) {
      fail('l', std::string("\"") + nameOf(shows) + "\" over the login screen");
    }
    checkCountdown(shows);
    // A display message's panel closes itself a second after its count-down shows 0, one of 0 s
    // at once (the state machine alone keeps no count-down of it).
    if (!world_.screenIsStateMachine && shows == Screen::Shows::message && messageAt_ &&
        (messageLasts_ == Millis{0} || now() > *messageAt_ + messageLasts_ + 1s + late(1s))) {
      fail('m',
           "a display message of " +
               std::to_string(std::chrono::floor<std::chrono::seconds>(messageLasts_).count()) +
               " s stays on screen past its count-down");
    }
    bool waits = false;  // a panel waits for the customer, or an answered one for its end
    if (shows == Screen::Shows::panel || shows == Screen::Shows::answered) {
      waits = true;
      const auto serial = serials_.find(bloc().shownSerial());
      if (serial == serials_.end()) {
        fail('b', "a panel of no payment");
        return;
      }
      const Payment& payment = payments_[serial->second];
      // Once its end came, its result takes the panel's place `kResultDelay` later; so may that of
      // an end it could take for its own (another's end, come since its request).
      const bool ending =
          (payment.end && now() - payment.endAt <= resultDue()) ||
          (payment.requestAt && std::ranges::any_of(endsDelivered_, [&](const Delivered& end) {
             return end.at >= *payment.requestAt && now() - end.at <= resultDue() &&
                    fits(end.result, payment.answer);
           }));
      if (shows == Screen::Shows::panel && noTimeLeft_ == bloc().shownSerial()) {
        fail('d', nameOf(payment) +
                      "'s panel had no time left when it was put up and is still answerable");
      }
      checkTooLong(shows, payment, ending);
      if (shows == Screen::Shows::panel && now() > answerableUntil(payment) && !ending) {
        fail('d', nameOf(payment) + " is still answerable past its count-down");
      }
      if (shows == Screen::Shows::answered && payment.answer &&
          now() >
              payment.answeredAt + kRoundTrip + kResultDelay + late(kRoundTrip + kResultDelay)) {
        fail('b', nameOf(payment) + "'s answered panel is on screen past its bound");
      }
      // Nor later: an end of its own, come while it waited on screen, is what it waited for, where
      // the engine has kept every promise (nothing subtracted), or had kept them all when the end
      // came and its record shows no other payment it might have sent that end for.
      if (payment.end && payment.awaited && fits(*payment.end, payment.answer) &&
          (wellBehaved_ || (payment.endBehaved && !payment.inDoubt)) &&
          now() > payment.endAt + resultDue()) {
        fail('r',
             nameOf(payment) + "'s panel is still on screen " +
                 std::to_string(std::chrono::duration_cast<Millis>(now() - payment.endAt).count()) +
                 " ms after the engine sent its end (" + nameOf(*payment.end) + ")");
      }
      // Its result follows its end `kResultDelay` later; nothing else may leave it waiting.
      if (shows == Screen::Shows::answered && !bloc().inFlight()) {
        if (!stranded_) stranded_ = now();
        if (now() - *stranded_ > resultDue()) {
          fail('b', nameOf(payment) + "'s answered panel waits with nothing in flight");
        }
      } else {
        stranded_.reset();
      }
    } else {
      stranded_.reset();
    }
    // Every answered payment reaches a page by its bound: its result, or a lost connection. Only
    // a page of something else still open (a display message, another's result) holds it back, or
    // another's panel the customer has still to answer: a page put in its place would read as its.
    const bool resultPage = resultShown(shows) || shows == Screen::Shows::lost;
    const bool covers = resultPage || shows == Screen::Shows::panel;
    if (covers || shows == Screen::Shows::message) {
      if (!busySince_) busySince_ = now();
    } else {
      busySince_.reset();
    }
    for (const auto& [id, payment] : payments_) {
      if (!payment.answer || payment.interrupted) continue;
      const bool inTime =
          now() <= payment.answeredAt + kRoundTrip + kResultDelay + late(kRoundTrip + kResultDelay);
      // A lost connection (47) is no end: it still waits for its own, and so it does when the end
      // that came came before the answer, or may have been another's (where the engine broke a
      // promise before it, the program may be in doubt where the engine's record is not).
      if (inTime && (!payment.end || payment.endAt <= payment.answeredAt ||
                     (!wellBehaved_ && (payment.inDoubt || !payment.endBehaved)))) {
        waits = true;
      }
      if (payment.pageSinceAnswer() || inTime) continue;
      // An end the customer waits for (its own, or that of what holds it back) came: that result
      // is on its way, and this page comes after it.
      if (awaitedEndAt_ && now() <= *awaitedEndAt_ + resultDue()) continue;
      if (shows == Screen::Shows::message || (covers && shownPayment() != id)) continue;
      fail('p', nameOf(payment) + " was answered and shows no page past its bound");
    }
    checkIdle(waits);
    // A result may still be within its delay. (A request of the engine's own may have taken the
    // place of a start's: `ownRequest`.)
    if (loggedIn_ && shows == Screen::Shows::nothing &&
        std::cmp_greater(queue_.size(), requestsOverStarts_) && !held_ && !startWaits_ &&
        !bloc().inFlight()) {
      if (!idle_) idle_ = now();
      // It may wait until a repeat of the last end can no longer come, so that no end of that
      // payment is taken for the next one's.
      const bool repeatMayCome = lastEndSent_ && now() <= *lastEndSent_ + kRepeatWithin +
                                                              kResultDelay +
                                                              late(kRepeatWithin + kResultDelay);
      if (now() - *idle_ > resultDue() && !repeatMayCome) {
        fail('c', "nothing is started though the bank announced " + std::to_string(queue_.size()));
      }
    } else {
      idle_.reset();
    }
  }
  // What the customer cannot read whole, they cannot accept; they can still decline it while its
  // count-down runs. Known from the text drawn, never from what the panel says of it.
  void checkTooLong(Screen::Shows shows, const Payment& payment, bool ending) {
    if (!payment.tooLong) return;
    if (screen().acceptPressable().value_or(false)) {
      fail('t',
           "Accept can be pressed for " + nameOf(payment) + ", whose text cannot be shown whole");
    }
    // As it is put up (later, the state machine may take the answer away: a cancel it cannot
    // tell from another's repeated end).
    if (tooLongPutUp_ == bloc().shownSerial() && shows == Screen::Shows::answered &&
        !payment.answer && !ending) {
      fail('t', nameOf(payment) + " is put up unanswered and cannot be declined");
    }
    tooLongPutUp_.reset();
  }
  // The count-down a panel shows, by the engine's record: never more whole seconds than its payment
  // has left (rounded up; a panel put up late counts what is left), 0 once its count-down's end
  // passed; and once answered it stands still, as the bank decides.
  void checkCountdown(Screen::Shows shows) {
    const std::optional<Screen::Countdown> countdown = screen().countdown();
    const int shown = shownPayment();
    if (!countdown || shown == 0) {
      answeredCount_.reset();
      return;
    }
    const Payment& payment = payments_.at(shown);
    if (shows == Screen::Shows::panel) {
      answeredCount_.reset();
      TimePoint end = payment.countdownEnd;
      // A repeat taken over a panel counts the panel's own time.
      if (payment.alias != 0) end = std::max(end, payments_.at(payment.alias).countdownEnd);
      // Its step may run late: what it shows may be what was left that long ago.
      const auto left = std::max<long long>(
          0, std::chrono::ceil<std::chrono::seconds>(end - (now() - late(1s))).count());
      if (countdown->seconds > left) {
        fail('d', nameOf(payment) + "'s panel shows " + std::to_string(countdown->seconds) +
                      " s, " + std::to_string(left) + " s are left");
      }
    } else if (shows == Screen::Shows::answered) {
      if (!answeredCount_ || answeredCount_->panel != countdown->panel) {
        answeredCount_ = countdown;
      } else if (answeredCount_->seconds != countdown->seconds) {
        fail('d', nameOf(payment) + "'s count-down goes on after its answer (" +
                      std::to_string(answeredCount_->seconds) + " s, then " +
                      std::to_string(countdown->seconds) + " s)");
      }
    } else {
      answeredCount_.reset();
    }
  }

  // Only a logged-in screen runs the idle time-out, and it is paused exactly while a panel waits
  // for the customer or an answered payment for its end.
  void checkIdle(bool waits) {
    const World::Idle idle = world_.idle;
    if (!loggedIn_) {
      if (idle == World::Idle::running) fail('i', "the idle time-out runs over the login screen");
      return;
    }
    const Screen::Shows shows = screen().shows();
    // The end of a payment starts it again, before its result is shown.
    const int shown = shownPayment();
    const bool panel = (shows == Screen::Shows::panel || shows == Screen::Shows::answered) &&
                       shown != 0 && !payments_[shown].end;
    const bool endJustCame = lastEndSent_ && now() - *lastEndSent_ <= resultDue();
    if (panel && idle == World::Idle::running && !endJustCame) {
      fail('i', "the idle time-out runs while a panel waits");
    }
    // Nor while an answered payment of this session waits for the bank's word behind a page (a
    // display message, a lost connection): no end came since the answer that could be its own,
    // the engine still holds it, its round trip is not over, and the engine has kept every
    // promise so far (one that broke one may leave the program no longer knowing it waits).
    for (const auto& [id, payment] : payments_) {
      if (!payment.answer || payment.end || payment.interrupted || payment.givenUp ||
          !behavedSoFar(id) || payment.session != session_ ||
          now() >= payment.answeredAt + kRoundTrip || idle != World::Idle::running || endJustCame) {
        continue;
      }
      const bool endMayBeIts = std::ranges::any_of(endsDelivered_, [&](const Delivered& end) {
        return end.at >= payment.answeredAt && fits(end.result, payment.answer);
      });
      if (!endMayBeIts) fail('i', "the idle time-out runs while " + nameOf(payment) + " waits");
    }
    if (!waits && idle == World::Idle::paused) {
      if (!idleHeld_) idleHeld_ = now();
      if (now() - *idleHeld_ > resultDue()) {
        fail('i', "the idle time-out stays paused with nothing waiting");
      }
    } else {
      idleHeld_.reset();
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

  // A logout or restart ends whatever the customer has not yet seen the result of (once answered:
  // a page since the answer).
  void markInterrupted() {
    panelPutUp_ = false;
    for (auto& [id, payment] : payments_) {
      const bool result = std::ranges::any_of(
          payment.shown, [](Screen::Shows shows) { return resultShown(shows).has_value(); });
      const bool seen = payment.answer ? payment.pageSinceAnswer() : result;
      if (payment.requestAt && !seen) payment.interrupted = true;
      // An end that came within its result delay before the session ended could not be shown in
      // it, nor one that waited behind a page the customer had not closed (a display message,
      // another payment's result, another's panel not yet answered) since it came.
      const Screen::Shows shows = screen().shows();
      const bool heldBack = busySince_ && payment.endAt + resultDue() >= *busySince_ &&
                            (shows == Screen::Shows::message || shownPayment() != id);
      // Nor an answered one's end that came while a start of ours waited for the engine, whose
      // request had not come since: to the program it may have been that start's refusal until
      // the request comes.
      const bool startStillHeld = payment.endWhileStartHeld && payment.answer;
      if (payment.end && (now() - payment.endAt <= resultDue() || heldBack || startStillHeld)) {
        payment.awaited = false;
      }
    }
  }

  // ---- the steps
  // Time passes, in the steps at which anything is due: the program's timers, the engine's ends.
  void waitFor(Millis time) {
    const TimePoint target = now() + time;
    for (int rounds = 0; !failure_; ++rounds) {
      if (rounds > 1'000'000) {
        fail('b', "time never passes");
        return;
      }
      TimePoint next = target;
      if (const auto due = world_.clock->nextDue()) next = std::min(next, std::max(now(), *due));
      if (const auto engine = engineNext()) next = std::min(next, std::max(now(), *engine));
      world_.clock->set(next);
      tick();
      pump();
      check();
      if (now() >= target) return;
    }
  }
  void apply(const Announce& a) {
    std::optional<QString> text;
    if (a.sameTextAsLast && lastId_ > 0) text = payments_[lastId_].text;
    Payment& payment = newPayment(a.timeout, a.end, text, a.text);
    queue_.push_back(payment.id);
    auto banner = std::make_shared<events::TriggerBannerEventT>();
    banner->bannerType = schema::BannerType::kTransaction;
    send(banner);
  }
  void apply(const Accept& a) {
    if (read(a.atCountdownEnd)) screen().accept();
  }
  void apply(const Decline& d) {
    if (read(d.atCountdownEnd)) screen().decline();
  }
  // A customer reads for a second before acting, a panel too once it is there; or acts at a
  // moment around its count-down's end.
  bool read(std::optional<Millis> atCountdownEnd) {
    if (atCountdownEnd && screen().shows() == Screen::Shows::panel && shownPayment() != 0) {
      const TimePoint moment = payments_[shownPayment()].countdownEnd + *atCountdownEnd;
      // Nobody waits hours to answer at the last moment.
      if (moment > now() && moment - now() < 10min) {
        waitFor(std::chrono::ceil<Millis>(moment - now()));
      } else {
        waitFor(1s);
      }
      return screen().shows() == Screen::Shows::panel;
    }
    waitFor(1s);
    if (screen().shows() != Screen::Shows::panel) return false;
    if (bloc().shownSerial() != panelRead_) {
      panelRead_ = bloc().shownSerial();
      waitFor(1s);
    }
    return screen().shows() == Screen::Shows::panel;
  }
  void apply(const Close&) {
    waitFor(1s);
    const Screen::Shows shows = screen().shows();
    if (shows != Screen::Shows::nothing && shows != Screen::Shows::panel &&
        shows != Screen::Shows::answered) {
      screen().close();
    }
  }
  void apply(const Wait& w) { waitFor(w.time); }
  // Whether the payment the engine holds was answered: the steps that act on it tell both sides.
  void sideOfAnswer(const std::string& what) {
    if (!open_) return;
    const Payment& payment = payments_[*open_];
    if (payment.requestAt) side(what + ", before / after the answer", !payment.answer);
  }
  void apply(const LostConnection& l) {
    if (!open_) return;
    sideOfAnswer("a lost connection (47)");
    Payment& payment = payments_[*open_];
    payment.lostReported = now();
    payment.kinds.insert("lost connection");
    if (const int shown = shownPayment(); shown != 0) {
      payments_[shown].lostReported = now();
      payments_[shown].kinds.insert("lost connection");
    }
    send(endEvent(TransactionResult::connectionLost));
    if (!l.closeItsPage) return;
    // Its page follows a result delay later, on the panel it came for.
    pump();
    if (const Screen::Shows shows = screen().shows();
        shows != Screen::Shows::panel && shows != Screen::Shows::answered) {
      return;
    }
    waitFor(kResultDelay);
    if (!failure_ && screen().shows() == Screen::Shows::lost) screen().close();
  }
  void apply(const DisplayMessage& d) {
    messagesToSend_.push_back(d.seconds);
    auto banner = std::make_shared<events::TriggerBannerEventT>();
    banner->bannerType = schema::BannerType::kDisplayMessage;
    send(banner);
  }
  void apply(const Logout& l) {
    if (!loggedIn_) return;
    if (open_ && payments_[*open_].requestAt) {
      const Payment& payment = payments_[*open_];
      side("a logout while a payment waits, unanswered / answered", !payment.answer);
    }
    logOut();
    if (l.restartsEngine) restartEngine();
  }
  // The login screen takes the window (and stops the idle time-out); the dashboard gives up
  // confirmation as its page goes.
  void logOut() {
    loggedIn_ = false;
    sessionEnds_[session_] = now();
    markInterrupted();
    world_.idle = World::Idle::off;
    screen().logout();
  }
  void apply(const Login&) {
    if (loggedIn_) return;
    loggedIn_ = true;
    ++session_;
    sessionAt_ = now();
    // The dashboard starts the idle time-out; the state machine pauses it for what it shows.
    world_.idle = World::Idle::running;
    screen().login();
  }
  void apply(const EngineRestart& r) {
    if (loggedIn_) {
      side("an engine restart while logged in: taken in after the dashboard withdrew / before",
           r.takenInAfterDashboard || !r.restartFirst);
    }
    if (open_ && payments_[*open_].requestAt) {
      side("an engine restart while a payment is held, before / after the answer",
           !payments_[*open_].answer);
    }
    restartEngine();
    if (!loggedIn_) return;
    // The restart leads to the login screen.
    // Either the state machine takes the restart in while the dashboard is still there, or the
    // dashboard goes first (stopping the idle time-out and withdrawing confirmation) and the
    // restart, still queued, comes after, or the restart reaches the state machine first and it
    // takes it in only after the dashboard went.
    if (r.takenInAfterDashboard) {
      markInterrupted();
      deliverUnsettled();
    } else if (r.restartFirst) {
      markInterrupted();
      pump();
    }
    logOut();
  }
  // Hands what the engine sent to the engine API and its listeners hand it on (one pass of what
  // they posted), so it waits in the state machine's queue, not yet taken in.
  void deliverUnsettled() {
    while (!outbox_.empty()) {
      const Sent sent = outbox_.front();
      outbox_.pop_front();
      world_.api->onReceive(sent.event);
    }
    QCoreApplication::sendPostedEvents();
  }
  void apply(const EngineClockAhead& a) {
    engineAhead_ += a.by;
    if (open_) payments_[*open_].kinds.insert("clock off");
    tick();
  }
  void replaceWith(int timeout, const EndPlan& plan, std::optional<QString> text,
                   TextSize size = TextSize::usual) {
    Payment& old = payments_[*open_];
    old.givenUp = true;
    old.replacedAt = now();
    old.kinds.insert("replaced");
    ownRequest();
    Payment& payment = newPayment(timeout, plan, std::move(text), size);
    // Its request comes with no start of ours.
    payment.kinds.insert("unasked");
    // The bank's word on an answered one still comes; one not answered the engine ends itself.
    if (!old.answer) end(old, TransactionResult::failure);
    // A start of ours that waits for it to be free: the program takes this request for its.
    hold(payment);
    sendRequest(payment);
  }
  void apply(const Replace& r) {
    if (!open_ || !payments_[*open_].requestAt) return;
    sideOfAnswer("a replacing request");
    std::optional<QString> text;
    if (r.sameText) text = payments_[*open_].text;
    replaceWith(r.timeout, r.end, text, r.text);
  }
  void apply(const RepeatRequest& r) {
    if (!open_ || !payments_[*open_].requestAt) return;
    if (r.afterCountdownEnd && !payments_[*open_].answer && !payments_[*open_].endScheduled) {
      // Its clock is behind ours by enough to hold the payment still at that moment (nobody waits
      // hours for it).
      const int id = *open_;
      const TimePoint moment = payments_[id].countdownEnd + *r.afterCountdownEnd;
      if (moment > now() && moment - now() < 10min) {
        engineAhead_ = std::min(engineAhead_, std::chrono::ceil<Millis>(deadline_ - moment) - 1s);
        payments_[id].kinds.insert("clock off");
        waitFor(std::chrono::ceil<Millis>(moment - now()));
        if (failure_ || open_ != id) return;
      }
    }
    sideOfAnswer("a repeated request");
    Payment& payment = payments_[*open_];
    payment.kinds.insert("repeated");
    if (payment.answer) {
      // Once answered, the engine asks anew: the program cannot tell it from a new payment.
      const auto left = std::chrono::floor<std::chrono::seconds>(deadline_ - engineNow());
      replaceWith(std::max(0, static_cast<int>(left.count())), EndPlan{}, payment.text);
      return;
    }
    side("kClockOff: a repeated request after its count-down's end, within / after",
         now() <= payment.countdownEnd + kClockOff);
    if (now() >= payment.countdownEnd) {
      side("a repeated request after its count-down's end: within a second / later",
           now() <= payment.countdownEnd + 1s);
    }
    ownRequest();
    sendRequest(payment, /*again=*/true);
  }
  void apply(const BankCancels& b) {
    if (!open_ || !payments_[*open_].requestAt) return;
    sideOfAnswer("a bank cancel");
    cancelOf_ = *open_;
    cancelAt_ = std::max(now(), *payments_[*open_].requestAt + b.afterRequest);
    waitFor(std::chrono::ceil<Millis>(*cancelAt_ - now()));
  }
  void apply(const HoldStart& h) { holdNextStart_ = h.releaseAfter; }
  void apply(const Release&) {
    if (!held_) return;
    held_ = false;
    side("kStartAnswer: a held start released, sooner / not", now() - heldSince_ < kStartAnswer);
    if (std::chrono::abs(now() - heldSince_ - kStartAnswer) <= 100ms) {
      side("kStartAnswer: a held start released near it, on its last millisecond or on it / other",
           now() - heldSince_ == kStartAnswer || now() - heldSince_ == kStartAnswer - 1ms);
    }
    if (!queue_.empty() && now() - heldSince_ >= kStartAnswer) {
      payments_[queue_.front()].kinds.insert("slow start");
    }
    startNext();
  }
  void apply(const SameTextAgain& s) {
    if (lastId_ == 0) return;
    const Payment& last = payments_[lastId_];
    if (!last.requestAt) return;
    const TimePoint moment = last.countdownEnd + s.afterCountdownEnd;
    if (moment > now()) waitFor(std::chrono::ceil<Millis>(moment - now()));
    if (failure_) return;
    side("kClockOff: the same text again after the first's count-down, within / after",
         now() <= last.countdownEnd + kClockOff);
    // An engine that keeps its promises announces it and sends its request when it is started.
    if (wellBehaved_) {
      Payment& payment = newPayment(s.timeout, EndPlan{}, last.text);
      queue_.push_back(payment.id);
      auto banner = std::make_shared<events::TriggerBannerEventT>();
      banner->bannerType = schema::BannerType::kTransaction;
      send(banner);
      return;
    }
    // Otherwise it puts it before the customer at once, as it does a login confirmation.
    if (open_ && payments_[*open_].requestAt) {
      replaceWith(s.timeout, EndPlan{}, last.text);
      return;
    }
    if (open_) return;  // a start of ours it has not answered yet
    // A start of ours it has yet to act on: the program, pairing by structure, takes this request
    // for that start's.
    ownRequest();
    Payment& payment = newPayment(s.timeout, EndPlan{}, last.text);
    payment.kinds.insert("unasked");
    hold(payment);
    sendRequest(payment);
  }

  void apply(const Unasked& u) {
    if (open_) return;  // it holds one, or a start of ours it has not answered yet
    // Only once every payment it sent has had its end: the one the bank cancels is then the only
    // one it holds, and the last end's repeat the only thing the program may take that cancel for.
    if (std::ranges::any_of(payments_, [](const auto& entry) {
          return entry.second.requestAt && !entry.second.end;
        })) {
      return;
    }
    ownRequest();
    Payment& payment = newPayment(u.timeout, EndPlan{}, std::nullopt);
    payment.kinds.insert("unasked after an end");
    hold(payment);
    sendRequest(payment);
  }

  // Everything the bank announced is shown, and the count returns to 0 once the engine holds
  // nothing: the customer logs in and answers or closes whatever comes, the engine behaves.
  void drain() {
    holdNextStart_.reset();
    if (held_) apply(Release{});
    pump();
    apply(Login{});
    pump();
    const int refusedBefore = refusedStarts_;
    // Each payment takes at most its bounds and a slow end; the longest waits are minutes.
    TimePoint deadline = now() + std::chrono::minutes(15) * static_cast<int>(queue_.size() + 2);
    TimePoint quietSince = now();
    while (!failure_ && now() < deadline) {
      // The engine keeps a payment it holds unanswered until its own count-down ends, up to a day
      // or more away (the program may have taken another's end for its end), and acts on a start
      // only once it is over: everything announced is started after that.
      if (open_ && !payments_[*open_].endScheduled) {
        deadline = std::max(deadline, deadline_ - engineAhead_ + std::chrono::minutes(15));
      }
      // The program may hold a payment whose end it could not place, or that never came, until
      // its own bound (a day at most after its request, or after its answer; on imprecise timers
      // as late as a wait that long may run), and start nothing before.
      for (const auto& [id, payment] : payments_) {
        if (!payment.requestAt) continue;
        const TimePoint since = payment.answer ? payment.answeredAt : *payment.requestAt;
        const TimePoint bound = payment.answer ? payment.answeredAt + kRoundTrip
                                               : std::min(payment.countdownEnd,
                                                          *payment.requestAt + kLongestCountdown) +
                                                     kRoundTrip;
        deadline = std::max(deadline, bound + late(bound - since) + std::chrono::minutes(15));
      }
      switch (screen().shows()) {
        // What cannot be accepted (a text not shown whole) is declined.
        case Screen::Shows::panel:
          if (const int shown = shownPayment(); shown != 0 && payments_.at(shown).tooLong) {
            apply(Decline{});
          } else {
            apply(Accept{});
          }
          break;
        case Screen::Shows::nothing:
        case Screen::Shows::answered: waitFor(1s); break;
        default: apply(Close{}); break;
      }
      pump();
      check();
      const bool busy = !queue_.empty() || open_ || !later_.empty() || bloc().inFlight() ||
                        startWaits_ || screen().shows() != Screen::Shows::nothing;
      if (busy) quietSince = now();
      // Quiet for longer than the engine promises any end after what triggers it.
      if (now() - quietSince > kRoundTrip + 5s) break;
    }
    if (failure_) return;
    // A request of the engine's own that came while the program waited for a start's answer may
    // have been taken for it (`ownRequest`): each may leave one announced payment unstarted.
    if (std::cmp_greater(queue_.size(), requestsOverStarts_)) {
      fail('c', "announced payments were never started");
    }
    // Each such request may also leave one count behind, and so may a start the engine answered
    // later than it promised, or an end it sent later than it promised (the program may have
    // taken it for a start's refusal): each costs one start the engine refuses in the quiet end,
    // and nothing shown.
    const auto slowStarts = std::ranges::count_if(
        payments_, [](const auto& entry) { return entry.second.kinds.contains("slow start"); });
    const auto lateStarts = slowStarts + static_cast<std::ptrdiff_t>(strays_.size()) +
                            static_cast<std::ptrdiff_t>(requestsOverStarts_);
    const int count = bloc().pendingCount();
    // Each may also have come with a start's refusal, the program unable to tell which it was:
    // it may try that start once more.
    if (count != 0 && (count > lateStarts || refusedStarts_ - refusedBefore > count + lateStarts)) {
      fail('f', "the engine holds nothing but the count is " + std::to_string(count) + " (" +
                    std::to_string(lateStarts) + " starts or ends out of the engine's promises, " +
                    std::to_string(refusedStarts_ - refusedBefore) + " refused at the end)");
    }
    // A request that came to a screen free for it was shown, unless the customer left or the
    // engine took it back first.
    for (auto& [id, payment] : payments_) {
      if (payment.mustShow && !payment.panelShown && !payment.interrupted && !payment.givenUp) {
        fail('n', nameOf(payment) + " came to a free screen and was never shown");
      }
    }
    // The end of a payment reaches the customer who waits for it, and a panel shown does not go
    // without a word: with an engine that kept every promise always, else where it had kept them
    // all when the end came and its record shows no other payment it might have sent that end for.
    for (auto& [id, payment] : payments_) {
      // One that showed an end outside the engine's promises as its own has had its one end to
      // the program: its own, coming after, is a second end of it, as likely a stray as the first,
      // and showing it would only trade one wrong result for another.
      if (!payment.requestAt || payment.interrupted || payment.confused) continue;
      auto showsItsEnd = [&](const Payment& shownOn) {
        return std::ranges::any_of(
            shownOn.shown, [&](Screen::Shows shows) { return resultShown(shows) == payment.end; });
      };
      // A panel that stands for it and a later request of the same text shows the end of either.
      const bool takenOver = std::ranges::any_of(
          payments_, [&](const auto& other) { return other.second.alias == payment.id; });
      if (payment.panelShown && payment.shown.empty() && !payment.givenUp && !takenOver) {
        payment.withoutWord = true;
        if (wellBehaved_ ||
            (payment.kinds.empty() && (!payment.end || (payment.endBehaved && !payment.inDoubt)))) {
          fail('w', nameOf(payment) + "'s panel went with no page");
        }
        continue;
      }
      if (!payment.end || !payment.awaited) continue;
      // A bank slower than that is not waited for; nor, for one never answered, an end later
      // than the engine promised it: only an answered payment's own end is still shown then.
      if (payment.answer && payment.endAt > payment.answeredAt + kLateEndShown) continue;
      if (!payment.answer && payment.endAt > promisedEnd(payment)) continue;
      const bool own =
          showsItsEnd(payment) || std::ranges::any_of(payments_, [&](const auto& other) {
            return other.second.alias == payment.id && showsItsEnd(other.second);
          });
      if (own) continue;
      payment.withoutWord = true;
      if (wellBehaved_ || (payment.endBehaved && !payment.inDoubt)) {
        fail('w', nameOf(payment) + " never showed its own end (" + nameOf(*payment.end) + ")");
      }
    }
  }

  struct Later {
    TimePoint at;
    int payment;
    TransactionResult result;
    bool silent = false;  // the engine stops holding it and says nothing
    bool repeat = false;  // the engine sends its end again
  };
  struct Stray {
    TimePoint at;
    TransactionResult result;
    int payment = 0;
  };

  World& world_;
  bool wellBehaved_;
  Tally* tally_;
  World::Idle loggedIdle_ = World::Idle::off;

 public:
  // Every decision the program made, in order, with its time: the states it emitted, its starts
  // and answers, and the idle time-out's changes (to compare two programs on the same sequences).
  std::string decisions;

 private:
  void logDecision(const std::string& what) {
    decisions += std::to_string(std::chrono::duration_cast<Millis>(now() - start_).count());
    decisions += ' ';
    decisions += what;
    decisions += '\n';
  }
  void logState(const TmsState& state) {
    std::string what =
        "state" + std::to_string(state.index()) + " #" + std::to_string(bloc().shownSerial());
    if (const auto* received = std::get_if<TransactionReceived>(&state)) {
      what += " " + received->model.text.left(40).toStdString() + " " +
              std::to_string(received->timeout);
    }
    logDecision(what);
  }
  TimePoint start_;
  std::size_t step_ = 0;
  std::optional<Failure> failure_;
  platform::Subscription states_;
  std::map<int, Payment> payments_;
  int lastId_ = 0;
  int lastRequested_ = 0;  // the payment whose first request came last
  std::map<QString, int> latestByText_;
  std::map<quint64, int> serials_;   // the state machine's numbers to payments
  std::map<int, quint64> serialOf_;  // ... and the number each payment's panel was put up with
  // When the time of the request each of those numbers was put up for was up, by the engine's
  // record.
  std::map<quint64, TimePoint> flightTimeUp_;
  std::deque<int> queue_;    // announced, not started
  std::optional<int> open_;  // what the engine holds
  bool held_ = false;        // a start the engine has not acted on yet
  int refusedStarts_ = 0;    // starts the engine refused, having nothing to start
  bool startWaits_ = false;  // a start that waits for the engine to be free
  // When it took in each start it has not answered yet, oldest first.
  std::deque<TimePoint> startsTakenIn_;
  // It answered a start later than it promised: the program may have given it up, and pairs a
  // later request with it.
  bool startAnsweredLate_ = false;
  // Requests of its own that came while the program may have waited for a start's answer
  // (`ownRequest`).
  int requestsOverStarts_ = 0;
  TimePoint startWaitsSince_;
  TimePoint heldSince_;
  std::optional<Millis> heldFor_;
  std::optional<Millis> holdNextStart_;
  std::optional<TimePoint> cancelAt_;  // the bank cancels what the engine holds
  int cancelOf_ = 0;
  TimePoint deadline_;  // of what the engine holds, on its own clock
  TimePoint restartedAt_;
  Millis engineAhead_{0};
  std::deque<Sent> outbox_;
  std::vector<Later> later_;
  std::vector<Stray> strays_;
  std::vector<TimePoint> doubtsAt_;  // when an end came in doubt (`Payment::inDoubt`)
  // Every end the engine delivered, whoever's it was, with the result the program reads in it.
  struct Delivered {
    TimePoint at;
    TransactionResult result;
  };
  std::vector<Delivered> endsDelivered_;
  long order_ = 0;  // counts what the customer saw and did, in order
  bool loggedIn_ = false;
  int session_ = 0;
  TimePoint sessionAt_;                   // when the session began
  std::map<int, TimePoint> sessionEnds_;  // when each session a logout ended, ended
  bool panelPutUp_ = false;  // a payment's panel was put up since the last logout or restart
  std::optional<TimePoint> stranded_;  // since when an answered panel waits with nothing in flight
  std::optional<TimePoint> idle_;  // since when nothing is started though something is announced
  std::optional<TimePoint> idleHeld_;  // since when the idle time-out is paused for nothing
  std::optional<TimePoint> lastEndSent_;
  std::optional<TimePoint> awaitedEndAt_;  // the last end sent that a customer waited for
  // Since when a page the customer has to close (a result, a lost connection, a display message)
  // is on screen.
  std::optional<TimePoint> busySince_;
  TimePoint lastStepAt_;
  quint64 panelRead_ = 0;               // the last panel the customer read
  std::optional<TimePoint> messageAt_;  // when the last display message was put up
  // The count-down of the answered panel on screen, as first seen once answered.
  std::optional<Screen::Countdown> answeredCount_;

  // The count-down of the last display message put up, as the engine sent it.
  Millis messageLasts_ = kMessageSeconds;
  std::map<std::string, int> messageSeconds_;  // the display messages' texts sent, their seconds
  std::deque<int> messagesToSend_;             // the seconds of those announced, in order
  int messagesSent_ = 0;
  std::set<QString> tooLongTexts_;  // the texts drawn beyond the panels' limits
  std::set<QString> atLimitTexts_;  // ... and those drawn at them
  // The panel the state machine put up last, where the engine's record left it no whole second
  // (the dialog).
  std::optional<quint64> noTimeLeft_;
  std::optional<quint64> tooLongPutUp_;  // a panel of a text too long, until the check after
};

namespace {
// Where `playSeeds` wants the decisions of the sequence it plays now.
std::string* decisionSink = nullptr;
}  // namespace

std::optional<Failure> play(World& world, const std::vector<Step>& steps, bool wellBehaved,
                            Tally* tally) {
  Player player(world, wellBehaved, tally);
  std::optional<Failure> failure = player.run(steps);
  if (decisionSink != nullptr) *decisionSink = std::move(player.decisions);
  return failure;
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

namespace {
// A whole number from `low` to `high`, drawn from `stream`.
int drawBetween(std::mt19937_64& stream, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(stream);
}
}  // namespace

std::vector<Step> generate(std::uint64_t seed, const GeneratorOptions& options) {
  std::mt19937_64 random(seed);
  // Draws added since seeds were first recorded come from here, so that `random` draws for every
  // seed what it always drew.
  std::mt19937_64 added(seed ^ 0x9e3779b97f4a7c15ULL);
  // Later additions each draw from a stream of their own, leaving the streams above as they were.
  std::mt19937_64 closes(seed ^ 0xc2b2ae3d27d4eb4fULL);
  // Orders the draws above reach too rarely for the CI seeds: an end on the exact millisecond a
  // promise of the engine runs out, a repeat just after a count-down's end, an engine restart the
  // state machine takes in after the dashboard withdrew.
  std::mt19937_64 rare(seed ^ 0x2545f4914f6cdd1dULL);
  auto rareChance = [&](double p) {
    return std::uniform_real_distribution<double>(0, 1)(rare) < p;
  };
  auto rareMillis = [&](long long low, long long high) {
    return Millis{std::uniform_int_distribution<long long>(low, high)(rare)};
  };
  const bool wellBehaved = options.wellBehaved;
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto millis = [&](long long low, long long high) {
    return Millis{std::uniform_int_distribution<long long>(low, high)(random)};
  };
  // Both sides of a threshold: most often within 100 ms of it, else within a few seconds.
  auto around = [&](Millis threshold) {
    const int roll = between(0, 9);
    if (roll < 5) return threshold + millis(-100, 100);
    if (roll < 8) return threshold + millis(-2000, 2000);
    return threshold + millis(-5000, 5000);
  };
  auto atLeast0 = [](Millis time) { return std::max(Millis{0}, time); };
  auto timeout = [&] {
    const int roll = between(0, 99);
    if (roll < 5) return 0;
    if (roll < 15) return between(1, 3);
    if (roll < 35) return between(4, 15);
    if (roll < 45) return 30;
    if (roll < 70) return 60;
    if (roll < 85) return between(61, 600);
    if (roll < 90) return 3600;
    if (roll < 96) return kLongestSeconds;
    return kLongestSeconds + between(1, 1000);  // more than the program counts down
  };
  auto endPlan = [&] {
    EndPlan plan;
    plan.bankDeclines = chance(0.2);
    const int trip = between(0, 9);
    if (trip < 4) {
      plan.roundTrip = Millis{0};
    } else if (trip < 7) {
      plan.roundTrip = millis(0, 1000);
    } else {
      plan.roundTrip = millis(1000, 8000);
    }
    // Up to the last moment the engine promised, that moment included.
    if (rareChance(0.1)) {
      plan.roundTrip = kRoundTrip - (rareChance(0.4) ? Millis{1} : rareMillis(2, 1000));
    }
    if (wellBehaved) return plan;
    const int roll = between(0, 99);
    if (roll < 45) return plan;
    if (roll < 67) {
      plan.fate = Fate::late;
      const int from = between(0, 3);
      plan.lateFrom = static_cast<LateFrom>(from);
      if (plan.lateFrom == LateFrom::trigger) {
        const int late = between(0, 9);
        plan.lateBy = late < 4   ? millis(1, 5000)
                      : late < 7 ? millis(5000, 60000)
                                 : millis(60000, 300000);
      } else {
        const int late = between(0, 9);
        plan.lateBy = late < 5   ? millis(-100, 100)
                      : late < 8 ? millis(-2000, 2000)
                                 : millis(-10000, 240000);
        if (late < 5 && rareChance(0.25)) plan.lateBy = Millis{0};
      }
    } else if (roll < 77) {
      plan.fate = Fate::never;
    } else if (roll < 89) {
      plan.fate = Fate::twice;
      plan.repeatAfter = chance(0.6) ? atLeast0(around(kRepeatWithin)) : millis(0, 5000);
      if (rareChance(0.15)) plan.repeatAfter = kRepeatWithin;
    } else {
      plan.fate = Fate::early;
      plan.earlyBy = chance(0.6) ? atLeast0(around(kClockOff)) : millis(0, 30000);
    }
    return plan;
  };
  auto wait = [&]() -> Step {
    const int roll = between(0, 19);
    if (roll < 3) return Wait{millis(0, 600)};  // within and past the result delay
    if (roll < 7) return Wait{millis(1, 1000)};
    if (roll < 12) return Wait{millis(1000, 5000)};
    if (roll < 15) return Wait{millis(5000, 30000)};
    if (roll < 18) {
      const Millis thresholds[] = {kClockOff + kResultDelay, kStartAnswer, kRoundTrip,
                                   kRepeatWithin};
      return Wait{atLeast0(around(thresholds[between(0, 3)]))};
    }
    return Wait{millis(60000, 400000)};
  };
  // A repeat after the count-down's end, on both sides of `kClockOff`.
  auto lateRepeat = [&]() -> RepeatRequest {
    if (drawBetween(added, 0, 9) < 5) return {kClockOff + Millis{drawBetween(added, -100, 100)}};
    return {kClockOff + Millis{drawBetween(added, -2000, 8000)}};
  };
  // A repeated request; some of them late, some just after the count-down's end.
  auto repeat = [&]() -> RepeatRequest {
    if (!options.lateRepeats || drawBetween(added, 0, 9) < 4) {
      if (rareChance(0.3)) return {rareChance(0.2) ? Millis{0} : rareMillis(1, 1000)};
      return {};
    }
    return lateRepeat();
  };
  // A moment around a count-down's end.
  auto nearEnd = [&]() -> std::optional<Millis> {
    if (chance(0.55)) return std::nullopt;
    const int roll = between(0, 9);
    if (roll < 4) return millis(-100, 100);
    if (roll < 7) return millis(-1500, 1500);
    return millis(-100, 2 * (kClockOff + kResultDelay).count() + 100);
  };
  // The runs with late repeats draw late repeated ends too: an end sent again past
  // `kRepeatWithin`, after the customer closed its result and declined the next payment, whose own
  // end is then still to come.
  std::mt19937_64 repeatedEnds(seed ^ 0x94d049bb133111ebULL);
  auto repeatedEndLate = [&](std::vector<Step>& steps) {
    auto* announce = std::get_if<Announce>(&steps.back());
    if (announce == nullptr || announce->end.fate != Fate::twice) return;
    announce->end.repeatAfter = kRepeatWithin + Millis{drawBetween(repeatedEnds, 1, 8000)};
    steps.push_back(Accept{});
    steps.push_back(Close{});
    EndPlan next;
    next.roundTrip =
        Millis{drawBetween(repeatedEnds, 0, 9) < 5 ? 0 : drawBetween(repeatedEnds, 0, 8000)};
    steps.push_back(Announce{
        .timeout = drawBetween(repeatedEnds, 0, 9) < 5 ? 60 : drawBetween(repeatedEnds, 1, 30),
        .end = next});
    steps.push_back(Decline{});
  };
  // The misbehaving runs draw, after some announcements, a decline the engine overtakes. Either it
  // puts another payment in the declined one's place before the bank's word on that comes, and the
  // customer declines the new one too; or its clock runs ahead by up to what it promises, so that a
  // decline given in that lag before the count-down's end reaches an engine that has let the
  // payment go (its time-out on its way, within its promise), and the bank sends the text again.
  std::mt19937_64 overtaken(seed ^ 0xbf58476d1ce4e5b9ULL);
  auto declineOvertaken = [&](std::vector<Step>& steps) {
    auto* announce = std::get_if<Announce>(&steps.back());
    if (announce == nullptr) return;
    const int roll = drawBetween(overtaken, 0, 39);
    if (roll < 12) {
      // The bank's word on the first comes after the customer has read and declined the second.
      announce->end = EndPlan{.roundTrip = Millis{drawBetween(overtaken, 2500, 8000)}};
      steps.push_back(Decline{});
      steps.push_back(Replace{.timeout = 60, .end = EndPlan{}});
      steps.push_back(Decline{});
    } else if (roll < 13) {
      const Millis ahead{drawBetween(overtaken, 1, static_cast<int>(kClockOff.count()))};
      announce->end =
          EndPlan{.fate = Fate::late,
                  .lateBy = Millis{drawBetween(overtaken, 0, static_cast<int>(kClockOff.count()))},
                  .lateFrom = LateFrom::timeEnd};
      steps.push_back(EngineClockAhead{ahead});
      steps.push_back(
          Decline{-Millis{drawBetween(overtaken, 1, static_cast<int>(kClockOff.count()))}});
      steps.push_back(SameTextAgain{.afterCountdownEnd = -kClockOff, .timeout = 60});
      steps.push_back(Decline{});
      steps.push_back(EngineClockAhead{-ahead});  // and on time again
    }
  };
  // The runs with late repeats also draw a payment the engine still holds after a logout that
  // leaves it running, repeated once the count-down is over, its clock behind: a little more than
  // the time left, within what its clock may be off. Half of them are repeated twice, the clock
  // further behind at the second: within what it may be off of the time the first repeat gave,
  // mostly beyond it of the time the payment was given.
  std::mt19937_64 loggedOutRepeats(seed ^ 0xa0761d6478bd642fULL);
  // Once a sequence, and it is over then: repeated so again, it would lag further than that.
  bool loggedOutDrawn = false;
  auto repeatsAfterLogout = [&](std::vector<Step>& steps) {
    if (loggedOutDrawn || !std::holds_alternative<Announce>(steps.back()) ||
        drawBetween(loggedOutRepeats, 0, 9) >= 2) {
      return;
    }
    loggedOutDrawn = true;
    steps.push_back(Logout{.restartsEngine = false});
    steps.push_back(RepeatRequest{Millis{drawBetween(loggedOutRepeats, 0, 999)}});
    const RepeatRequest second{Millis{drawBetween(loggedOutRepeats, 0, 1999)}};
    if (drawBetween(loggedOutRepeats, 0, 1) == 0) steps.push_back(second);
    steps.push_back(Login{});
    // Past the second its last repeat left: the engine times it out, and repeats it no more.
    steps.push_back(Wait{2s});
  };
  // The misbehaving runs draw a payment the engine puts in place of the one it holds with its
  // text and less time (nothing tells it from that one's repeat), whose time-out it sends twice,
  // the second within the promised time, while the start of the payment announced after it waits
  // for it to be over: its request comes between the two.
  std::mt19937_64 twinRepeats(seed ^ 0x3c6ef372fe94f82bULL);
  auto twinEndedTwice = [&](std::vector<Step>& steps) {
    if (!std::holds_alternative<Announce>(steps.back()) || drawBetween(twinRepeats, 0, 99) >= 4)
      return;
    const EndPlan twice{.fate = Fate::twice,
                        .repeatAfter = Millis{
                            drawBetween(twinRepeats, 0, static_cast<int>(kRepeatWithin.count()))}};
    steps.push_back(
        Replace{.timeout = drawBetween(twinRepeats, 2, 10), .end = twice, .sameText = true});
    steps.push_back(Announce{.timeout = 60, .end = EndPlan{}});
    steps.push_back(Close{});
  };
  // And a payment declined with time to spare and then replaced (the engine ends it first), the one
  // in its place replaced in turn by one with its text and less time, and the declined one's end
  // coming within its promise only once the payment after them is answered and waits for the bank.
  std::mt19937_64 replacedAnswers(seed ^ 0xe7037ed1a0b428dbULL);
  auto declinedThenReplacedTwice = [&](std::vector<Step>& steps) {
    auto* announce = std::get_if<Announce>(&steps.back());
    if (announce == nullptr || drawBetween(replacedAnswers, 0, 99) >= 4) return;
    announce->end =
        EndPlan{.roundTrip = kRoundTrip - Millis{drawBetween(replacedAnswers, 1, 30000)}};
    // What is on screen closed first, so that it may be started.
    steps.push_back(Close{});
    steps.push_back(Close{});
    steps.push_back(Decline{});
    steps.push_back(
        Replace{.timeout = drawBetween(replacedAnswers, 0, 1) == 0 ? 30 : 60, .end = EndPlan{}});
    const int less = drawBetween(replacedAnswers, 1, 5);
    steps.push_back(Replace{.timeout = less, .end = EndPlan{}, .sameText = true});
    steps.push_back(Announce{.timeout = 60, .end = EndPlan{.roundTrip = kRoundTrip - 1ms}});
    steps.push_back(Wait{Millis{(less + 1) * 1000}});
    steps.push_back(Close{});
    steps.push_back(Close{});
    steps.push_back(Accept{});
    steps.push_back(Accept{});
  };
  // A payment declined and its failure taken, its result closed at once; the engine then puts a
  // payment before the customer unasked, which the bank cancels around the time within which the
  // engine may still repeat the last end: nothing in that failure tells the two apart.
  // And a payment declined with time to spare and then replaced, the one in its place declined
  // too, whose end the engine sends twice within its promise (the first with that decline, before
  // the declined one's), the declined one's own end coming within its promise only once an
  // accepted payment after them waits for the bank: the program reads the first of the two as the
  // declined one's, which leaves the declined one's own to be taken for the accepted payment's.
  std::mt19937_64 pairEndedTwice(seed ^ 0x589965cc75374cc3ULL);
  auto declinedPairEndedTwice = [&](std::vector<Step>& steps) {
    auto* announce = std::get_if<Announce>(&steps.back());
    if (announce == nullptr || drawBetween(pairEndedTwice, 0, 99) >= 4) return;
    announce->timeout = std::max(announce->timeout, 60);
    announce->end =
        EndPlan{.roundTrip = kRoundTrip - Millis{drawBetween(pairEndedTwice, 1, 20000)}};
    // What is on screen closed first, so that it may be started.
    steps.push_back(Close{});
    steps.push_back(Close{});
    steps.push_back(Decline{});
    const EndPlan twice{.fate = Fate::twice,
                        .repeatAfter = Millis{drawBetween(
                            pairEndedTwice, 0, static_cast<int>(kRepeatWithin.count()))}};
    steps.push_back(Replace{.timeout = drawBetween(pairEndedTwice, 10, 60), .end = twice});
    steps.push_back(Decline{});
    steps.push_back(Announce{.timeout = 60, .end = EndPlan{.roundTrip = kRoundTrip - 1ms}});
    steps.push_back(Close{});
    steps.push_back(Close{});
    steps.push_back(Accept{});
    steps.push_back(Accept{});
  };
  std::mt19937_64 unaskedCancels(seed ^ 0x8cb92ba72f3d8dd7ULL);
  auto cancelOfUnasked = [&](std::vector<Step>& steps) {
    if (drawBetween(unaskedCancels, 0, 99) >= 4) return;
    steps.push_back(Announce{.timeout = 60, .end = EndPlan{}});
    steps.push_back(Decline{});
    steps.push_back(Close{});
    steps.push_back(Unasked{});
    const Millis after{std::uniform_int_distribution<long long>(0, 2500)(unaskedCancels)};
    steps.push_back(BankCancels{after});
    steps.push_back(Close{});
    steps.push_back(Wait{Millis{3000}});
  };
  // What only the real panels tell apart comes from a stream of its own as well.
  std::mt19937_64 panelDraws(seed ^ 0x165667b19e3779f9ULL);
  // Texts on both sides of the panels' limits, of characters and of rows.
  auto textSize = [&] {
    const int roll = drawBetween(panelDraws, 0, 19);
    if (roll < 12) return TextSize::usual;
    if (roll < 14) return TextSize::charsAtLimit;
    if (roll < 16) return TextSize::charsBeyond;
    if (roll < 17) return TextSize::farBeyond;
    if (roll < 18) return TextSize::rowsAtLimit;
    return TextSize::rowsBeyond;
  };
  // Given to the steps made from `from` on.
  auto forPanels = [&](std::vector<Step>& steps, std::size_t from) {
    for (std::size_t i = from; i < steps.size(); ++i) {
      if (auto* announce = std::get_if<Announce>(&steps[i])) {
        announce->text = textSize();
      } else if (auto* replace = std::get_if<Replace>(&steps[i])) {
        replace->text = textSize();
      } else if (auto* message = std::get_if<DisplayMessage>(&steps[i])) {
        // Nothing to count, one second, and the usual.
        const int roll = drawBetween(panelDraws, 0, 9);
        message->seconds = roll < 3 ? 0 : roll < 4 ? 1 : 30;
      }
    }
  };
  using Make = std::function<void(std::vector<Step>&)>;
  struct Weighted {
    int weight;
    bool misbehaves;
    Make make;
  };
  auto one = [](auto make) {
    return Make([make](std::vector<Step>& steps) { steps.push_back(make()); });
  };
  const std::vector<Weighted> table = {
      {16, false, one([&]() -> Step {
         return Announce{.timeout = timeout(), .end = endPlan(), .sameTextAsLast = chance(0.1)};
       })},
      {12, false, one([&]() -> Step { return Accept{nearEnd()}; })},
      {5, false, one([&]() -> Step { return Decline{nearEnd()}; })},
      {12, false, one([] { return Step{Close{}}; })},
      {18, false, one(wait)},
      {3, true, one([] { return Step{LostConnection{}}; })},
      {3, false, one([] { return Step{DisplayMessage{}}; })},
      {2, false, one([&]() -> Step { return Logout{chance(0.6)}; })},
      {3, false, one([] { return Step{Login{}}; })},
      {1, true, one([&]() -> Step {
         return EngineRestart{.restartFirst = chance(0.5),
                              .takenInAfterDashboard = rareChance(0.3)};
       })},
      {2, true, one([&]() -> Step {
         // Behind too: it then holds a payment past our count-down's end.
         const int roll = between(0, 9);
         if (roll < 3) return EngineClockAhead{atLeast0(around(kClockOff))};
         if (roll < 6) return EngineClockAhead{-atLeast0(around(kClockOff))};
         if (roll < 8) return EngineClockAhead{millis(-8000, 0)};
         return EngineClockAhead{millis(0, 90000)};
       })},
      {3, true, one([&]() -> Step {
         return Replace{.timeout = timeout(), .end = endPlan(), .sameText = chance(0.2)};
       })},
      {3, true, one([&] { return Step{repeat()}; })},
      {3, false, one([&]() -> Step {
         const int roll = between(0, 9);
         if (roll < 3) return BankCancels{millis(0, 100)};
         if (roll < 7) return BankCancels{atLeast0(around(kRepeatWithin))};
         return BankCancels{millis(0, 60000)};
       })},
      {2, false, one([&]() -> Step {
         Millis after = wellBehaved   ? millis(0, kStartAnswer.count() - 1000)
                        : chance(0.7) ? atLeast0(around(kStartAnswer))
                                      : millis(0, 40000);
         // The last millisecond the engine promised, and the first after it.
         if (rareChance(0.1))
           after = wellBehaved || rareChance(0.5) ? kStartAnswer - 1ms : kStartAnswer;
         return HoldStart{after};
       })},
      {1, false, one([] { return Step{Release{}}; })},
      {2, false, one([&]() -> Step {
         const int roll = between(0, 9);
         const Millis after = roll < 4   ? atLeast0(kClockOff + millis(-100, 100))
                              : roll < 7 ? millis(-1000, 3000)
                                         : millis(0, 2000);
         return SameTextAgain{after, chance(0.5) ? 60 : between(10, 120)};
       })},
      // The customer answers, and something happens while the engine waits for the bank.
      {6, false,
       [&](std::vector<Step>& steps) {
         steps.push_back(Accept{nearEnd()});
         steps.push_back(Wait{millis(0, 1500)});
         const int roll = between(0, wellBehaved ? 3 : 9);
         switch (roll) {
           case 0: steps.push_back(Logout{chance(0.5)}); break;
           case 1: steps.push_back(BankCancels{millis(0, 3000)}); break;
           case 2: steps.push_back(DisplayMessage{}); break;
           case 3: steps.push_back(Wait{millis(0, 600)}); break;
           case 4:
           case 5:
             steps.push_back(
                 Replace{.timeout = timeout(), .end = endPlan(), .sameText = chance(0.3)});
             break;
           case 6: steps.push_back(repeat()); break;
           case 7:
             // Some customers close its page at once, long before the answer's bound: what comes
             // at that bound if the bank's word has not come by then.
             steps.push_back(LostConnection{drawBetween(closes, 0, 1) == 0});
             break;
           default:
             steps.push_back(EngineRestart{.restartFirst = chance(0.5),
                                           .takenInAfterDashboard = rareChance(0.3)});
             break;
         }
       }},
  };
  int total = 0;
  for (const Weighted& w : table) {
    if (!wellBehaved || !w.misbehaves) total += w.weight;
  }
  std::vector<Step> steps;
  steps.reserve(static_cast<std::size_t>(options.steps) + 4);
  while (static_cast<int>(steps.size()) < options.steps) {
    int roll = between(0, total - 1);
    for (const Weighted& w : table) {
      if (wellBehaved && w.misbehaves) continue;
      if (roll < w.weight) {
        const std::size_t made = steps.size();
        w.make(steps);
        if (options.panels) forPanels(steps, made);
        // A payment the engine holds past our count-down's end, repeated then.
        if (options.lateRepeats && std::holds_alternative<Announce>(steps.back()) &&
            drawBetween(added, 0, 9) < 3) {
          steps.push_back(lateRepeat());
        }
        if (options.lateRepeats) repeatedEndLate(steps);
        if (!wellBehaved) declineOvertaken(steps);
        if (options.lateRepeats) repeatsAfterLogout(steps);
        if (!wellBehaved) twinEndedTwice(steps);
        if (!wellBehaved) declinedThenReplacedTwice(steps);
        if (!wellBehaved) declinedPairEndedTwice(steps);
        if (!wellBehaved && !options.lateRepeats) cancelOfUnasked(steps);
        break;
      }
      roll -= w.weight;
    }
  }
  // Some sequences of the main misbehaving runs begin with an order after which the engine's
  // messages tell that a payment it may have held is over, while the program may still wait for
  // it: the next payment with a text of its own, or with that payment's text, must then take its
  // own end (where it does not, its lost page counts against the share of payments nothing
  // misbehaved for). Drawn from a stream of their own, before the steps above, which stay as they
  // were; not in the runs with late repeats or through the panels, whose shares stay as they were.
  std::mt19937_64 overNow(seed ^ 0xd6e8feb86659fd93ULL);
  if (!wellBehaved && !options.lateRepeats && !options.panels) {
    std::vector<Step> first;
    const int roll = drawBetween(overNow, 0, 9);
    if (roll < 3) {
      // A request with the text and the time of the payment on screen, taken for its repeat, and
      // the failure of the one it replaced: that request may as well have been another payment,
      // which the engine, holding one payment at a time, no longer holds once it asks with that
      // text for the one it holds now. A round trip after that, the next payment shows the decline
      // its customer gives it.
      const int seconds = drawBetween(overNow, 120, 600);
      first.push_back(Announce{.timeout = seconds, .end = EndPlan{}});
      first.push_back(Replace{.timeout = seconds, .end = EndPlan{}, .sameText = true});
      first.push_back(Close{});
      first.push_back(RepeatRequest{});
      first.push_back(Accept{});
      first.push_back(Close{});
      first.push_back(Wait{kRoundTrip + Millis{drawBetween(overNow, 1000, 20000)}});
      first.push_back(Announce{.timeout = 60, .end = EndPlan{}});
      first.push_back(Decline{});
    } else if (roll < 6) {
      // An accepted payment whose end never comes, given up on by its bound after a logout; the
      // engine asks anew with its text and the bank cancels that, which either may have had. Once
      // the time that new one was given and a round trip after it are over, the engine holds
      // nothing else it could end: the next payment with that text shows the decline its customer
      // gives it.
      const int seconds = drawBetween(overNow, 10, 30);
      first.push_back(Announce{.timeout = 60, .end = EndPlan{.fate = Fate::never}});
      first.push_back(Accept{});
      first.push_back(Logout{.restartsEngine = false});
      first.push_back(Wait{kRoundTrip + Millis{drawBetween(overNow, 1000, 5000)}});
      first.push_back(Login{});
      first.push_back(Wait{Millis{drawBetween(overNow, 0, 30000)}});
      first.push_back(SameTextAgain{.afterCountdownEnd = Millis{0}, .timeout = seconds});
      first.push_back(BankCancels{Millis{drawBetween(overNow, 0, 8000)}});
      // The cancel dropped, the program may take that one's end to be still to come until a round
      // trip past the time the engine gave it.
      first.push_back(Wait{std::chrono::seconds(seconds) + kRoundTrip +
                           Millis{drawBetween(overNow, 1000, 10000)}});
      first.push_back(Close{});
      first.push_back(Announce{.timeout = 60, .end = EndPlan{}, .sameTextAsLast = true});
      first.push_back(Decline{});
    }
    // Its result, or its lost-connection page by the answer's round trip, comes before the steps
    // above.
    if (!first.empty()) first.push_back(Wait{kRoundTrip + 1s});
    steps.insert(steps.begin(), first.begin(), first.end());
  }
  return steps;
}

namespace {

std::string timeOf(Millis time) {
  std::ostringstream text;
  text << std::chrono::duration<double>(time).count() << " s";
  return text.str();
}

std::string describe(TextSize size) {
  switch (size) {
    case TextSize::usual: return "";
    case TextSize::charsAtLimit: return ", a text of as many characters as a panel takes on";
    case TextSize::charsBeyond: return ", a text of one character more than a panel takes on";
    case TextSize::farBeyond: return ", a text of five times the characters a panel takes on";
    case TextSize::rowsAtLimit: return ", a transaction of as many rows as a panel takes on";
    case TextSize::rowsBeyond: return ", a transaction of one row more than a panel takes on";
  }
  return "";
}

std::string describe(const EndPlan& plan) {
  std::ostringstream text;
  text << "end " << nameOf(plan.fate);
  if (plan.roundTrip.count() != 0)
    text << " (its answer's round trip " << timeOf(plan.roundTrip) << ")";
  if (plan.fate == Fate::late) {
    constexpr const char* kFrom[] = {"after its answer or time-out", "after the end of its time",
                                     "after kRoundTrip", "after the last moment promised"};
    text << " by " << timeOf(plan.lateBy) << " " << kFrom[static_cast<int>(plan.lateFrom)];
  }
  if (plan.fate == Fate::early) text << " by " << timeOf(plan.earlyBy);
  if (plan.fate == Fate::twice) text << ", again " << timeOf(plan.repeatAfter) << " later";
  if (plan.bankDeclines) text << ", the bank declines it";
  return text.str();
}

}  // namespace

std::string describe(const Step& step) {
  std::ostringstream text;
  auto when = [&](const std::optional<Millis>& atEnd) {
    if (atEnd)
      text << " at its count-down's end " << (atEnd->count() >= 0 ? "+" : "") << timeOf(*atEnd);
  };
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, Announce>) {
          text << "announce " << s.timeout << " s, " << describe(s.end);
          if (s.sameTextAsLast) text << ", the last one's text";
          text << describe(s.text);
        } else if constexpr (std::is_same_v<T, Accept>) {
          text << "accept";
          when(s.atCountdownEnd);
        } else if constexpr (std::is_same_v<T, Decline>) {
          text << "decline";
          when(s.atCountdownEnd);
        } else if constexpr (std::is_same_v<T, Close>) {
          text << "close";
        } else if constexpr (std::is_same_v<T, Wait>) {
          text << "wait " << timeOf(s.time);
        } else if constexpr (std::is_same_v<T, LostConnection>) {
          text << (s.closeItsPage ? "lost connection, its page closed at once" : "lost connection");
        } else if constexpr (std::is_same_v<T, DisplayMessage>) {
          text << "display message";
          if (s.seconds != 30) text << " of " << s.seconds << " s";
        } else if constexpr (std::is_same_v<T, Logout>) {
          text << (s.restartsEngine ? "logout (engine restarts)" : "logout");
        } else if constexpr (std::is_same_v<T, Login>) {
          text << "login";
        } else if constexpr (std::is_same_v<T, EngineRestart>) {
          if (s.takenInAfterDashboard) {
            text << "engine restart, taken in after the login screen replaced the dashboard";
          } else {
            text << (s.restartFirst ? "engine restart, then the login screen"
                                    : "the login screen, then the engine restart");
          }
        } else if constexpr (std::is_same_v<T, EngineClockAhead>) {
          text << "engine clock ahead by " << timeOf(s.by);
        } else if constexpr (std::is_same_v<T, Replace>) {
          text << "engine replaces with " << s.timeout << " s, " << describe(s.end);
          if (s.sameText) text << ", the same text";
          text << describe(s.text);
        } else if constexpr (std::is_same_v<T, RepeatRequest>) {
          text << "engine repeats its request";
          if (s.afterCountdownEnd) {
            text << ", its clock behind, " << timeOf(*s.afterCountdownEnd)
                 << " after its count-down's end";
          }
        } else if constexpr (std::is_same_v<T, BankCancels>) {
          text << "bank cancels " << timeOf(s.afterRequest) << " after its request";
        } else if constexpr (std::is_same_v<T, HoldStart>) {
          text << "hold the next start " << timeOf(s.releaseAfter);
        } else if constexpr (std::is_same_v<T, Release>) {
          text << "release the start";
        } else if constexpr (std::is_same_v<T, SameTextAgain>) {
          text << "the last text again, " << s.timeout << " s, " << timeOf(s.afterCountdownEnd)
               << " after its count-down's end";
        } else if constexpr (std::is_same_v<T, Unasked>) {
          text << "engine puts a payment of " << s.timeout << " s before the customer unasked";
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

// `--from S` on the command line: the first seed to play (to replay one that failed).
std::optional<std::uint64_t> firstSeedGiven() {
  const std::vector<std::string> arguments = ::testing::internal::GetArgvs();
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--from") return std::strtoull(arguments[i + 1].c_str(), nullptr, 10);
  }
  return std::nullopt;
}

void PrintTo(const RandomRun& run, std::ostream* out) { *out << run.name; }

namespace {

// The most payments of each kind of misbehaviour, in percent, that may end on a lost-connection
// page no 47 asked for while the engine's record showed no other payment it might still send
// their end for (`Outcomes::lostPages` less `lostInDoubt`): where an engine breaks a promise the
// program cannot know it does not break another, and keeps records that make it doubt. Each bound
// is the largest share a set of seeds the size of a run's CI seeds showed, over every such set of
// 25 000 seeds per misbehaving run of the state machine (16 sets of the main runs, 62 of the
// late-repeat runs) and 1 000 per presentation of the panels (13 and 34 sets), and of 50 000 more
// seeds per main run and 25 000 more per late-repeat run after those, of the program and the
// draws as they were when these were set, rounded up to a whole percent, plus one: the CI
// seeds of a program that leaves more to lost pages than any such set showed fail, and no other
// set of seeds of that size did.
double lostBound(const std::string& kind) {
  static const std::map<std::string, double> bounds = {
      {"none", 11},       {"twice", 9},
      {"early", 12},      {"late", 14},
      {"clock off", 19},  {"unasked", 13},
      {"slow start", 15}, {"repeated", 12},
      {"replaced", 16},   {"lost connection", 27},
      {"never", 77},      {"unasked after an end", 44}};
  const auto bound = bounds.find(kind);
  return bound == bounds.end() ? 0 : bound->second;
}

double share(long part, long whole) {
  return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// The lost-connection pages that count against a kind's share.
long lostCounted(const Outcomes& outcomes) { return outcomes.lostPages - outcomes.lostInDoubt; }

void print(const char* name, const Outcomes& outcomes) {
  std::cout << "  " << name << ": " << outcomes.payments
            << " payments shown: " << outcomes.ownResults << " their own result, "
            << outcomes.lostPages << " a lost connection (" << outcomes.lostOwnEndCame
            << " of them after their own end came, " << outcomes.lostInDoubt
            << " while the engine's record showed another it might have sent it for; "
            << share(lostCounted(outcomes), outcomes.payments) << " % counted), "
            << outcomes.otherEndings << " otherwise ended, " << outcomes.withoutWord
            << " left without a word\n";
}

void add(Outcomes& into, const Outcomes& from) {
  into.payments += from.payments;
  into.ownResults += from.ownResults;
  into.lostPages += from.lostPages;
  into.lostOwnEndCame += from.lostOwnEndCame;
  into.lostInDoubt += from.lostInDoubt;
  into.otherEndings += from.otherEndings;
  into.withoutWord += from.withoutWord;
}

// The sides reached always; what became of the payments only where `outcomes`.
void add(Tally& into, const Tally& from, bool outcomes) {
  into.sequences += from.sequences;
  for (const auto& [threshold, sides] : from.sides) {
    into.sides[threshold][0] += sides[0];
    into.sides[threshold][1] += sides[1];
  }
  if (!outcomes) return;
  add(into.all, from.all);
  for (const auto& [kind, outcome] : from.byKind) add(into.byKind[kind], outcome);
}

// RODODEZ_RANDOM_WINDOW=<n> prints each kind's counted share over every n seeds played (the
// shares the bounds must hold on any CI-sized set of seeds, not only on the CI's own).
void printWindow(const Tally& window, std::uint64_t from) {
  std::cout << "  window from seed " << from << ":";
  for (const auto& [kind, outcomes] : window.byKind) {
    std::cout << " " << kind << " " << share(lostCounted(outcomes), outcomes.payments) << " % of "
              << outcomes.payments << ";";
  }
  std::cout << "\n";
}

}  // namespace

namespace {
// RODODEZ_RANDOM_DECISIONS=<file> appends a line per seed: the run, the seed, a digest of the
// program's decisions and the failure's check; RODODEZ_RANDOM_DECISIONS_DUMP=1 prints them whole.
void recordDecisions(const RandomRun& run, std::uint64_t seed, const std::string& decisions,
                     const std::optional<Failure>& failure) {
  static const QByteArray path = qgetenv("RODODEZ_RANDOM_DECISIONS");
  static const bool dump = qEnvironmentVariableIsSet("RODODEZ_RANDOM_DECISIONS_DUMP");
  if (dump) std::cout << "decisions of seed " << seed << ":\n" << decisions;
  if (path.isEmpty()) return;
  std::uint64_t hash = 1469598103934665603ULL;
  for (const char c : decisions) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  static std::FILE* file = std::fopen(path.constData(), "a");
  if (file == nullptr) return;
  std::fprintf(file, "%s %llu %016llx %c\n", run.name, static_cast<unsigned long long>(seed),
               static_cast<unsigned long long>(hash), failure ? failure->check : '-');
  std::fflush(file);
}
}  // namespace

void playSeeds(World& world, const RandomRun& run, std::span<const OpenFinding> open) {
  const int seeds = seedsToRun(run.seeds);
  Tally tally;
  int failures = 0;
  std::map<char, int> broken;
  std::map<char, int> stillOpen;
  std::set<std::uint64_t> openSeen;
  const int most = qEnvironmentVariableIsSet("RODODEZ_RANDOM_ALL") ? seeds : 3;
  const std::uint64_t first = firstSeedGiven().value_or(run.firstSeed);
  const int window = qEnvironmentVariableIntValue("RODODEZ_RANDOM_WINDOW");
  Tally windowTally;
  int played = 0;
  for (; played < seeds && failures < most; ++played) {
    const std::uint64_t seed = first + static_cast<std::uint64_t>(played);
    const std::vector<Step> steps =
        generate(seed, GeneratorOptions{.wellBehaved = run.wellBehaved,
                                        .steps = 40,
                                        .lateRepeats = run.lateRepeats,
                                        .panels = world.panelLimits.has_value()});
    // The jitter's draws follow the sequence's seed, so a failing seed plays the same again.
    world.jitter = run.jitter ? std::optional(seed) : std::nullopt;
    std::string decisions;
    decisionSink = &decisions;
    Tally seedTally;
    const std::optional<Failure> failure = play(world, steps, run.wellBehaved, &seedTally);
    decisionSink = nullptr;
    recordDecisions(run, seed, decisions, failure);
    const bool known = failure && std::ranges::any_of(open, [&](const OpenFinding& finding) {
                         return finding.seed == seed && finding.check == failure->check;
                       });
    // What became of an open finding's payments is left out of the shares: its fault is reported.
    add(tally, seedTally, !known);
    if (window > 0) {
      add(windowTally, seedTally, !known);
      if ((played + 1) % window == 0) {
        printWindow(windowTally, seed + 1 - static_cast<std::uint64_t>(window));
        windowTally = Tally{};
      }
    }
    if (!failure) continue;
    if (known) {
      openSeen.insert(seed);
      ++stillOpen[failure->check];
      std::cout << "seed " << seed << " (open): " << failure->what << "\n";
      // RODODEZ_RANDOM_OPEN_SHORTEST=1 prints an open finding's shortest form too (to mend it).
      if (qEnvironmentVariableIsSet("RODODEZ_RANDOM_OPEN_SHORTEST")) {
        std::cout << describe(shortest(world, steps, run.wellBehaved, failure->check));
      }
      continue;
    }
    ++failures;
    ++broken[failure->check];
    if (most > 3) {
      std::cout << "seed " << seed << ": " << failure->what << "\n";
      continue;
    }
    const std::vector<Step> cut = shortest(world, steps, run.wellBehaved, failure->check);
    const bool traceShortest = qgetenv("RODODEZ_RANDOM_TRACE") == "shortest";
    if (traceShortest) tracing = true;
    const std::optional<Failure> again = play(world, cut, run.wellBehaved);
    if (traceShortest) tracing = false;
    ADD_FAILURE() << run.name << ", seed " << seed << ": " << failure->what << " (step "
                  << failure->step << ")\nshortest (" << (again ? again->what : "?") << "):\n"
                  << describe(cut);
  }
  std::cout << run.name << ": " << tally.sequences << " sequences ("
            << std::accumulate(stillOpen.begin(), stillOpen.end(), 0,
                               [](int sum, const auto& entry) { return sum + entry.second; })
            << " open findings left out of the shares)\n";
  for (const auto& [check, times] : broken)
    std::cout << "  (" << check << ") broken " << times << "\n";
  for (const auto& [check, times] : stillOpen)
    std::cout << "  (" << check << ") open " << times << "\n";
  // An open finding whose seed was played and no longer breaks its rule was mended (or now breaks
  // another, reported above): its entry goes.
  if (failures == 0) {
    for (const OpenFinding& finding : open) {
      const bool wasPlayed =
          finding.seed >= first && finding.seed < first + static_cast<std::uint64_t>(played);
      if (wasPlayed && !openSeen.contains(finding.seed)) {
        ADD_FAILURE() << run.name << ", seed " << finding.seed << " no longer breaks ("
                      << finding.check << "): take it off the open findings";
      }
    }
  }
  print("all", tally.all);
  for (const auto& [kind, outcomes] : tally.byKind) print(kind.c_str(), outcomes);
  std::cout << "  thresholds, how often each side was reached:\n";
  for (const auto& [threshold, sides] : tally.sides) {
    std::cout << "    " << threshold << ": " << sides[0] << " / " << sides[1] << "\n";
  }
  // An engine that keeps every promise leaves no payment to a lost-connection page and none
  // without a word, with nothing left out: (L) and (w) fail each such seed of a well-behaved run.
  // A misbehaving one leaves at most the share its kind of misbehaviour is allowed (counted where
  // there are enough).
  if (failures > 0 || run.wellBehaved) return;
  for (const auto& [kind, outcomes] : tally.byKind) {
    if (outcomes.payments < 100) continue;
    EXPECT_LE(share(lostCounted(outcomes), outcomes.payments), lostBound(kind))
        << run.name << ": the share of lost pages of payments touched by \"" << kind << "\"";
  }
}

}  // namespace rododez::transactions::random
