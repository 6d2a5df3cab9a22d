#pragma once

// Random sequences of what the engine and the customer can do with pushed transactions, played
// against the transaction state machine by an engine scripted inside the test process, which
// knows the truth: which payment each end belongs to, and when it was sent. After every step an
// oracle checks what the customer sees against that record.

#include "bridge/domain/corvex_api.h"
#include "platform/clock.h"
#include "shell/startup/fake_repo.h"
#include "transactions/tms/state_management/tms_bloc.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rododez::transactions::random {

using Millis = std::chrono::milliseconds;

// How the engine ends a payment.
enum class Fate {
  onTime,  // once, when the answer's round trip or the time-out ends
  late,    // once, later (up to minutes after every bound)
  never,   // not at all
  twice,   // once, and again a little later
  early,   // its clock runs ahead: it expires the payment before our count-down's end
};

// From when a late end counts its delay: the engine's promises, taken from its record.
enum class LateFrom {
  trigger,    // the answer or the time-out that ends it
  timeEnd,    // the end of the time its requests gave
  roundTrip,  // `kRoundTrip` after the answer (after the end of its time, unanswered)
  promised,   // the last moment the engine promised its end for (`promisedEnd`)
};

// How the engine and the bank end one payment.
struct EndPlan {
  Fate fate = Fate::onTime;
  bool bankDeclines = false;  // the bank declines it although it is accepted
  Millis roundTrip{0};        // an answer's end takes this long (Fate::onTime)
  Millis lateBy{0};           // after `lateFrom`, may be below 0 (Fate::late)
  LateFrom lateFrom = LateFrom::trigger;
  Millis earlyBy{0};      // Fate::early
  Millis repeatAfter{0};  // Fate::twice
};

// How long a payment's text is, against what the real panels take on (`World::panelLimits`): a
// plain text of exactly their characters or one more (or far more), a transaction of exactly their
// rows or one more. Beyond them the text cannot be shown whole.
enum class TextSize { usual, charsAtLimit, charsBeyond, farBeyond, rowsAtLimit, rowsBeyond };

// The steps a sequence is made of. Each acts on whatever is there when it runs, so a sequence
// with steps left out still runs (that is how a failure is cut down to its shortest form).
struct Announce {  // the bank pushes a payment (a banner, then the payment on start)
  int timeout = 60;
  EndPlan end;
  bool sameTextAsLast = false;
  TextSize text = TextSize::usual;
};
// The customer answers the panel on screen: after reading it, or at a moment around its
// count-down's end (by the engine's record).
struct Accept {
  std::optional<Millis> atCountdownEnd;
};
struct Decline {
  std::optional<Millis> atCountdownEnd;
};
struct Close {};  // closes the result, lost-connection page or display message on screen
struct Wait {
  Millis time{1000};
};
struct LostConnection {  // the engine reports the connection lost (47)
  // The customer closes its page as soon as it is up (a step of its own would come later).
  bool closeItsPage = false;
};
struct DisplayMessage {
  int seconds = 30;  // its count-down
};
struct Logout {
  bool restartsEngine = true;
};
struct Login {};
struct EngineRestart {
  // The restart reaches the state machine before the login screen replaces the dashboard.
  bool restartFirst = true;
  // It reaches the state machine first, which has not taken it in yet when the dashboard
  // withdraws: the state machine takes it in after the dashboard went.
  bool takenInAfterDashboard = false;
};
struct EngineClockAhead {
  Millis by{0};  // below 0: behind
};
// The engine puts a new payment (no banner) in place of the one it holds, answered or not; the
// bank's word on an answered one still comes.
struct Replace {
  int timeout = 60;
  EndPlan end;
  bool sameText = false;  // the text of the one it holds
  TextSize text = TextSize::usual;
};
// The engine sends the request it holds again, with the time it has left; once answered, that
// is the engine asking anew (`Replace` with the same text). With `afterCountdownEnd`, its clock
// is behind ours: it still holds the unanswered payment that long after our count-down's end,
// and repeats it then.
struct RepeatRequest {
  std::optional<Millis> afterCountdownEnd;
};
// The bank ends the payment the engine holds with a failure, this long after its request.
struct BankCancels {
  Millis afterRequest{2000};
};
// The engine's answer to the next start waits this long (or for `Release`).
struct HoldStart {
  Millis releaseAfter{0};
};
struct Release {};
// The bank sends the last payment's text again as a new request, with a time-out of its own, this
// long after that payment's count-down ended (by the engine's record); the engine puts it before
// the customer at once, in place of whatever it holds (an engine that keeps its promises announces
// it instead, and sends its request when it is started).
struct SameTextAgain {
  Millis afterCountdownEnd{0};
  int timeout = 60;
};

// The engine puts a new payment before the customer of its own accord (no banner, no start of
// ours) while it holds none.
struct Unasked {
  int timeout = 60;
};

using Step = std::variant<Announce, Accept, Decline, Close, Wait, LostConnection, DisplayMessage,
                          Logout, Login, EngineRestart, EngineClockAhead, Replace, RepeatRequest,
                          BankCancels, HoldStart, Release, SameTextAgain, Unasked>;

std::string describe(const Step& step);

struct GeneratorOptions {
  // Every end once and on time, nothing replaced, no lost connection, no restart, no clock ahead.
  bool wellBehaved = false;
  int steps = 40;
  // Some repeated requests come after the count-down's end, from an engine whose clock is behind;
  // some repeated ends come past `kRepeatWithin`, once the next payment was declined.
  // These draws come from streams of their own: a seed's other steps stay as they are.
  bool lateRepeats = false;
  // What only the real panels tell apart: texts at and beyond what a panel takes on, display
  // messages of 0 s and 1 s. From a stream of their own too.
  bool panels = false;
};
std::vector<Step> generate(std::uint64_t seed, const GeneratorOptions& options);

// What the customer can see and do; the state machine alone, or the real panels.
class Screen {
 public:
  enum class Shows { nothing, panel, answered, approved, declined, timedOut, lost, message };
  virtual ~Screen() = default;
  virtual Shows shows() = 0;
  virtual void accept() = 0;
  virtual void decline() = 0;
  virtual void close() = 0;
  virtual void logout() = 0;
  virtual void login() = 0;
  // Lets everything already sent take effect.
  virtual void settle() = 0;
  // A rule of the screen's own model broken since the last call (empty: none).
  virtual std::string fault() { return {}; }
  // The count-down of the transaction's panel on screen, as the customer reads it: which panel
  // (to tell one from the next) and its seconds. None where the screen shows no panel, or keeps
  // no count-down of its own (the state machine alone).
  struct Countdown {
    const void* panel = nullptr;
    int seconds = 0;
  };
  virtual std::optional<Countdown> countdown() { return std::nullopt; }
  // Whether the customer can press Accept on the transaction's panel on screen; none where the
  // screen shows no such panel, or has no buttons (the state machine alone).
  virtual std::optional<bool> acceptPressable() { return std::nullopt; }
};

// What became of the payments shown, per kind of misbehaviour that touched them ("none": the
// engine and the bank behaved for that payment).
struct Outcomes {
  long payments = 0;        // payments whose panel was shown
  long ownResults = 0;      // ... that ended on their own result
  long lostPages = 0;       // ... that ended on a lost-connection page instead
  long lostOwnEndCame = 0;  // ... of which the engine did send their own end
  long lostInDoubt = 0;     // ... while the engine's record showed another could have had it
  long otherEndings = 0;    // ... logged out, restarted, or replaced before a result
  // Payments shown whose end came to the customer who waited for it and was never shown to them,
  // or whose panel went with no page at all (counted apart from the above).
  long withoutWord = 0;
};

struct Tally {
  long sequences = 0;
  Outcomes all;
  std::map<std::string, Outcomes> byKind;
  // How often each side of each threshold was reached: {below or at, above}.
  std::map<std::string, std::array<long, 2>> sides;
};

// One failure: what the oracle saw, at which step.
struct Failure {
  std::size_t step = 0;
  char check = '?';  // the rule broken
  std::string what;
};

// Plays `steps` against a fresh state machine made by `world`, checking after every step.
class Player;
struct World {
  platform::ManualClock* clock = nullptr;
  bridge::MasterEventListener* api = nullptr;
  shell::testing::FakeRepo* repo = nullptr;
  // The panel's own count-down ends an unanswered payment (the dialog) a second after it shows 0;
  // otherwise the engine's end or the state machine's bound does.
  bool countdownEnds = false;
  // The screen's shows() follows the state machine's states one to one (there is nothing to
  // compare between the two).
  bool screenIsStateMachine = false;
  // The text limits the real panels were given: the sequences then draw texts at and beyond them
  // and display messages of 0 s (`GeneratorOptions::panels`), and the oracle knows from them which
  // payments cannot be shown whole. None for the state machine alone.
  std::optional<PanelTextLimits> panelLimits;
  // The idle time-out as the program runs it: the dashboard starts it, the login screen stops it,
  // the state machine pauses and resumes it.
  enum class Idle { off, running, paused };
  Idle idle = Idle::off;
  // The seed of the clock's jitter where its timers are as imprecise as real ones (each wait runs
  // a little early or late, and waits due together in either order); none: they run on time.
  std::optional<std::uint64_t> jitter;
  std::function<TmsBloc&()> bloc;
  std::function<Screen&()> screen;
  // Makes a fresh state machine and screen (and forgets the last).
  std::function<void()> reset;
};

std::optional<Failure> play(World& world, const std::vector<Step>& steps, bool wellBehaved,
                            Tally* tally = nullptr);

// The shortest sequence (steps left out one at a time, while it still breaks the same rule) of a
// failing one.
std::vector<Step> shortest(World& world, std::vector<Step> steps, bool wellBehaved, char check);

std::string describe(const std::vector<Step>& steps);

// Runs `pass` (which delivers what is posted) again and again until a pass delivers no queued
// call: every handler runs without waiting, and what a pass queues is handed over by the next.
void handOver(const std::function<void()>& pass);

// `--seeds N` on the command line (after the program's own arguments), else `fallback`.
int seedsToRun(int fallback);

// A set of seeds, played in one presentation.
struct RandomRun {
  const char* name;
  bool dialog;
  bool wellBehaved;
  std::uint64_t firstSeed;
  int seeds;                 // in CI
  bool lateRepeats = false;  // GeneratorOptions::lateRepeats
  bool jitter = false;       // the program's timers run a little early or late (World::jitter)
};
void PrintTo(const RandomRun& run, std::ostream* out);

// A fault the sequences found that is not mended yet: the seed that shows it and the rule it
// breaks. Such a seed is reported and not failed while it breaks that rule, and fails the run once
// it no longer does, so the entry goes with the mend.
struct OpenFinding {
  std::uint64_t seed = 0;
  char check = '?';
};

// Plays the run's seeds (`seedsToRun`) in `world`; each failure (at most three) is reported with
// its seed and its shortest form, and the tally is printed. A failure that is one of the `open`
// findings is only reported.
void playSeeds(World& world, const RandomRun& run, std::span<const OpenFinding> open = {});

}  // namespace rododez::transactions::random
