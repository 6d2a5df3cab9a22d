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

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace rododez::transactions::random {

// How the engine ends a payment.
enum class Fate {
  onTime,  // once, when the answer or the time-out happens
  late,    // once, some seconds later (while its end can still come)
  never,   // not at all
  twice,   // once, and again within the engine's tolerance
  early,   // its clock runs ahead: it expires the payment before our count-down's end
};

// The steps a sequence is made of. Each acts on whatever is there when it runs, so a sequence
// with steps left out still runs (that is how a failure is cut down to its shortest form).
struct Announce {  // the bank pushes a payment (a banner, then the payment on start)
  int timeout = 60;
  Fate fate = Fate::onTime;
  bool bankDeclines = false;  // the bank declines it although it is accepted
  int lateBy = 0;             // seconds, for Fate::late
  int earlyBy = 0;            // seconds, for Fate::early
  bool sameTextAsLast = false;
};
struct Accept {};
struct Decline {};
struct Close {};  // closes the result, lost-connection page or display message on screen
struct Wait {
  int seconds = 1;
};
struct LostConnection {};  // the engine reports the connection lost (47)
struct DisplayMessage {};
struct Logout {
  bool restartsEngine = true;
};
struct Login {};
struct EngineRestart {};
struct EngineClockAhead {
  int seconds = 0;
};
struct Replace {  // the engine puts a new payment (no banner) in place of the one it holds
  int timeout = 60;
  Fate fate = Fate::onTime;
};
struct RepeatRequest {};  // the engine sends the request it holds again
struct BankCancels {};    // the bank ends the payment the engine holds with a failure
struct HoldStart {};      // the engine's answer to the next start waits for `Release`
struct Release {};

using Step = std::variant<Announce, Accept, Decline, Close, Wait, LostConnection, DisplayMessage,
                          Logout, Login, EngineRestart, EngineClockAhead, Replace, RepeatRequest,
                          BankCancels, HoldStart, Release>;

std::string describe(const Step& step);

struct GeneratorOptions {
  // Every end once and on time, nothing replaced, no lost connection, no restart, no clock ahead.
  bool wellBehaved = false;
  int steps = 40;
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
};

struct Tally {
  long sequences = 0;
  long payments = 0;        // payments whose panel was shown
  long ownResults = 0;      // ... that ended on their own result
  long lostPages = 0;       // ... that ended on a lost-connection page instead
  long lostOwnEndCame = 0;  // ... of which the engine did send their own end
  long otherEndings = 0;    // ... logged out, restarted, or replaced before a result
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
  int seeds;  // in CI
};
void PrintTo(const RandomRun& run, std::ostream* out);

// Plays the run's seeds (`seedsToRun`) in `world`; each failure (at most three) is reported with
// its seed and its shortest form, and the tally is printed.
void playSeeds(World& world, const RandomRun& run);

}  // namespace rododez::transactions::random
