#pragma once
// The wrong answers a fake web server can give at one chosen step of a flow: an error status, an
// error redirect without a code, redirects elsewhere, to plain http or round in a loop, an empty
// or cut-off body, a page without the expected form or JSON, markup and bidirectional controls in
// every text, an answer far too large or nested far too deep, no answer until the engine gives up,
// the answer twice, the answer held until the test has taken the screen away, and a page that
// ends the flow at once at the redirect address with an error and no code.
//
// A server arms one answer for one step with `HostileMode::arm`; the first request at that step
// takes it (the step is disarmed then), so a flow meets the wrong answer exactly once. Armed for
// every request, the step answers wrongly each time it is asked until it is disarmed: a flow that
// asks again by itself meets the same answer again, as it would with a server that stays broken.

#include <httplib.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace rododez::testing {

enum class HostileAnswer {
  clientError,        // 403 with a short error page
  serverError,        // 500 with a short error page
  errorRedirect,      // 302 to the flow's redirect address with error=access_denied, no code
  foreignRedirect,    // 302 to another origin (the same server under the name localhost)
  plainHttpRedirect,  // 302 to the same path over plain http
  redirectLoop,       // 302 back to the very address asked for
  emptyBody,          // 200 with nothing in it
  cutBody,            // the normal answer, promised whole and cut off half-way
  noForm,             // 200 with a page that has neither the form nor its JSON
  markup,             // the normal answer with markup and bidirectional controls in every text
  tooLarge,           // a page of some 20 MB whose form is far too big
  tooDeep,            // a page whose JSON and elements nest far too deep
  silent,             // no answer until the engine's request time-out
  twice,              // the answer twice: a doubled page, or a redirect with its location twice
  afterScreenGone,    // the normal answer, held until the test has taken the screen away
  errorFormPost,      // 200 with a page that posts to the redirect address: an error, an empty code
};

// How often an armed step answers wrongly.
enum class Arming {
  once,          // the first request at the step, then the step is disarmed
  everyRequest,  // every request at the step until `disarm`
};

// Every kind, in the order above.
const std::vector<HostileAnswer>& allHostileAnswers();
const char* hostileAnswerName(HostileAnswer answer);

// The text a markup answer puts in every place a text goes: markup that a rich-text label would
// draw as a heading and an image, wrapped in bidirectional overrides.
QString hostileMarkupText();

// Where the server's answers may point.
struct HostileOrigins {
  QString own;            // "https://127.0.0.1:<port>"
  QString foreign;        // "https://localhost:<port>"
  QString plain;          // "http://127.0.0.1:<port>"
  QString errorRedirect;  // the flow's redirect address with "?error=access_denied&..."
};

// Whether an answer can be armed for every request: a held answer (silent, afterScreenGone) holds
// the flow itself, which cannot ask again before the test lets it go.
bool repeatable(HostileAnswer answer);

class HostileMode {
 public:
  HostileMode() = default;
  HostileMode(const HostileMode&) = delete;
  HostileMode& operator=(const HostileMode&) = delete;
  ~HostileMode();

  // The next request at `step` gets `answer` (or every request, with Arming::everyRequest).
  void arm(const QString& step, HostileAnswer answer, Arming arming = Arming::once);
  void disarm();
  // The armed answer when this request is at the armed step (disarming a step armed once).
  std::optional<HostileAnswer> take(const QString& step);
  // How many requests got the armed answer since it was armed.
  [[nodiscard]] int given() const;
  // Whether the armed step has been met (the answer given or being held).
  [[nodiscard]] bool met() const;
  // Whether a held answer (silent, afterScreenGone) waits now.
  [[nodiscard]] bool holding() const;
  // Lets every held answer go (a silent one ends without a response).
  void release();
  // Called on the server's thread with the client's port as a silent answer starts to hold its
  // request: the test has the engine give up that request alone (its other requests keep their
  // own time-outs, however late a loaded machine answers them).
  void onSilent(std::function<void(int clientPort)> silenced);
  // The next request at `step` is answered as usual (or as armed), only `delay` late: a slow
  // server, not a wrong one.
  void answerLate(const QString& step, std::chrono::milliseconds delay);

  // Replaces the whole answer for the kinds that do not build on the server's own answer;
  // false for cutBody, markup, twice and afterScreenGone, which the server answers normally first.
  bool answerInstead(HostileAnswer answer, const httplib::Request& request,
                     httplib::Response& response, const HostileOrigins& origins);
  // Turns the server's normal answer into the hostile one (cutBody, twice, afterScreenGone; markup
  // is the server's own business, since only it knows where its texts are).
  void reshape(HostileAnswer answer, httplib::Response& response);

  // The parts of the big and the deep page, for servers that put their own JSON into them.
  static std::string bigFormJson();
  static std::string deepJson();

 private:
  void hold();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<QString> step_;
  HostileAnswer answer_ = HostileAnswer::clientError;
  Arming arming_ = Arming::once;
  bool met_ = false;
  int given_ = 0;
  int holding_ = 0;
  unsigned generation_ = 0;
  std::function<void(int)> silenced_;
  std::optional<QString> lateStep_;
  std::chrono::milliseconds lateBy_{0};
};

}  // namespace rododez::testing
