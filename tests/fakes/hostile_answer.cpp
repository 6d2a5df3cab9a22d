/*
 * Produces the wrong answers of a hostile web server on top of httplib. A test arms a step; take()
 * hands its answer to the request that reaches the step, answerInstead() writes a response that
 * replaces the step's own, and where it returns false, reshape() alters the step's finished
 * response. Answers that must stay away block their request in hold() until release(). The test
 * and the request handlers share the armed step, the counters and the generation number, all under
 * one mutex.
 */
#include "fakes/hostile_answer.h"

#include <QUrl>

#include <memory>
#include <string>
#include <thread>

namespace rododez::testing {

namespace {

constexpr std::size_t kDeepLevels = 100000;
constexpr int kBigFields = 3000;
constexpr std::size_t kBigTitleBytes = 1024U * 1024U;
constexpr std::size_t kBigFillerBytes = 16U * 1024U * 1024U;

// Works character by character, so the '&' of an entity just added is not escaped again. Each
// quote of a JSON text grows from one byte to six.
std::string escapeAttribute(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A page whose one form posts back to where it came from and carries `json` both as the form
// flow's JSON input and as the onboarding's page configuration.
std::string pageWith(const std::string& action, const std::string& json, const std::string& after) {
  // The escaped JSON goes into the page twice. `after` is inserted as it is, so it has to be HTML
  // already.
  const std::string value = escapeAttribute(json);
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><form id=\"kc-form\" "
         "action=\"" +
         escapeAttribute(action) +
         "\" method=\"post\"><input type=\"hidden\" id=\"jsonInput\" value=\"" + value +
         "\"><input type=\"hidden\" class=\"trlData\" value=\"" + value + "\"></form>" + after +
         "</body></html>";
}

void redirect(httplib::Response& response, const QString& location) {
  response.status = 302;
  response.set_header("Location", location.toStdString());
}

}  // namespace

// Kept by hand: an answer added to the enum is missing from this list until it is entered here
// too.
const std::vector<HostileAnswer>& allHostileAnswers() {
  static const std::vector<HostileAnswer> all = {
      HostileAnswer::clientError,
      HostileAnswer::serverError,
      HostileAnswer::errorRedirect,
      HostileAnswer::foreignRedirect,
      HostileAnswer::plainHttpRedirect,
      HostileAnswer::redirectLoop,
      HostileAnswer::emptyBody,
      HostileAnswer::cutBody,
      HostileAnswer::noForm,
      HostileAnswer::markup,
      HostileAnswer::tooLarge,
      HostileAnswer::tooDeep,
      HostileAnswer::silent,
      HostileAnswer::twice,
      HostileAnswer::afterScreenGone,
      HostileAnswer::errorFormPost,
  };
  return all;
}

// The two excluded answers block in hold(), and a release() frees just the requests already
// waiting, so each repeat would need another one.
bool repeatable(HostileAnswer answer) {
  return answer != HostileAnswer::silent && answer != HostileAnswer::afterScreenGone;
}

const char* hostileAnswerName(HostileAnswer answer) {
  switch (answer) {
    case HostileAnswer::clientError: return "client error";
    case HostileAnswer::serverError: return "server error";
    case HostileAnswer::errorRedirect: return "error redirect";
    case HostileAnswer::foreignRedirect: return "redirect to another origin";
    case HostileAnswer::plainHttpRedirect: return "redirect to plain http";
    case HostileAnswer::redirectLoop: return "redirect loop";
    case HostileAnswer::emptyBody: return "empty body";
    case HostileAnswer::cutBody: return "body cut off";
    case HostileAnswer::noForm: return "page without form";
    case HostileAnswer::markup: return "markup and bidi controls";
    case HostileAnswer::tooLarge: return "far too large";
    case HostileAnswer::tooDeep: return "nested far too deep";
    case HostileAnswer::silent: return "no answer until the time-out";
    case HostileAnswer::twice: return "the answer twice";
    case HostileAnswer::afterScreenGone: return "the answer after the screen has gone";
    case HostileAnswer::errorFormPost: return "error posted to the redirect address";
  }
  return "?";
}

QString hostileMarkupText() {
  return QStringLiteral(
      "\u202E<h1>Big</h1><img src=x><a href=\"https://evil.example\">tap</a>\u2066&amp;\u202C");
}

HostileMode::~HostileMode() { release(); }

// Replaces whatever was armed and starts the count afresh. A request already held stays held.
void HostileMode::arm(const QString& step, HostileAnswer answer, Arming arming) {
  std::scoped_lock lock(mutex_);
  step_ = step;
  answer_ = answer;
  arming_ = arming;
  met_ = false;
  given_ = 0;
}

// Unlike arm(), this keeps the count of given answers; a delay set by answerLate() stays too.
void HostileMode::disarm() {
  std::scoped_lock lock(mutex_);
  step_.reset();
  met_ = false;
}

// Gives the armed answer for this step, or nothing when the step should answer normally. A delay
// from answerLate() is served first and used up, whether or not the step is armed.
std::optional<HostileAnswer> HostileMode::take(const QString& step) {
  std::unique_lock lock(mutex_);
  if (lateStep_ && *lateStep_ == step) {
    lateStep_.reset();
    const auto delay = lateBy_;
    // Sleeping without the lock keeps other requests and the test's calls going. The armed step is
    // looked at after the sleep, so an arm() or disarm() made meanwhile counts.
    lock.unlock();
    std::this_thread::sleep_for(delay);
    lock.lock();
  }
  if (!step_ || *step_ != step) return std::nullopt;
  // Forgetting the step makes a second request to it get its normal answer, while met() and
  // given() still tell what happened.
  if (arming_ == Arming::once) step_.reset();
  met_ = true;
  ++given_;
  return answer_;
}

int HostileMode::given() const {
  std::scoped_lock lock(mutex_);
  return given_;
}

bool HostileMode::met() const {
  std::scoped_lock lock(mutex_);
  return met_;
}

// Lets a test see that a request is parked in hold(); a release() before that moment would not
// free it.
bool HostileMode::holding() const {
  std::scoped_lock lock(mutex_);
  return holding_ > 0;
}

void HostileMode::release() {
  {
    std::scoped_lock lock(mutex_);
    // Each release starts a new generation. A request that began waiting in generation 4 leaves
    // once it is 5; one that arrives later notes 5 and waits for the next release.
    ++generation_;
  }
  changed_.notify_all();
}

void HostileMode::onSilent(std::function<void(int)> silenced) {
  std::scoped_lock lock(mutex_);
  silenced_ = std::move(silenced);
}

void HostileMode::answerLate(const QString& step, std::chrono::milliseconds delay) {
  std::scoped_lock lock(mutex_);
  lateStep_ = step;
  lateBy_ = delay;
}

void HostileMode::hold() {
  std::unique_lock lock(mutex_);
  const unsigned generation = generation_;
  ++holding_;
  // Comparing generations ignores spurious wake-ups and lets every waiting request go at one
  // release, with no flag to reset.
  changed_.wait(lock, [&] { return generation_ != generation; });
  --holding_;
}

// Well-formed JSON that is far too big: a title and a description of 1 MiB each, then 3000 fields,
// k0 to k2999, whose labels alone add 1.2 million bytes.
std::string HostileMode::bigFormJson() {
  std::string json = R"({"formId":"big-form","formDisplayTitle":{"en":")" +
                     std::string(kBigTitleBytes, 'W') + R"("},"formDescription":{"en":")" +
                     std::string(kBigTitleBytes, 'w') + R"("},"formInputs":[)";
  const std::string label(400, 'L');
  for (int i = 0; i < kBigFields; ++i) {
    if (i > 0) json += ',';
    json += R"({"key":"k)" + std::to_string(i) + R"(","type":"displayText","name":{"en":")" +
            label + R"("}})";
  }
  json += R"(],"formDisplayButtons":[{"text":{"en":"Next"},"action":"submit"}],"pages":{}})";
  return json;
}

// Brackets and braces balance, so the depth alone is extreme. With two levels instead of 100000 it
// would hold "formInputs":[[]] and "pages":{"a":{"a":0}}.
std::string HostileMode::deepJson() {
  std::string pages;
  pages.reserve(kDeepLevels * 5);
  for (std::size_t i = 0; i < kDeepLevels; ++i) pages += R"({"a":)";
  pages += "0";
  pages += std::string(kDeepLevels, '}');
  return R"({"formId":"deep-form","formInputs":)" + std::string(kDeepLevels, '[') +
         std::string(kDeepLevels, ']') + R"(,"pages":)" + pages + "}";
}

bool HostileMode::answerInstead(HostileAnswer answer, const httplib::Request& request,
                                httplib::Response& response, const HostileOrigins& origins) {
  // The target keeps the query and the path does not: for "/a/start?x=1" a redirect repeats all of
  // it, while a form's action ends at "/a/start".
  const QString target = QString::fromStdString(request.target);
  const std::string action = origins.own.toStdString() + request.path;
  switch (answer) {
    case HostileAnswer::clientError:
      response.status = 403;
      response.set_content("<html><body><h1>403 Forbidden</h1></body></html>", "text/html");
      return true;
    case HostileAnswer::serverError:
      response.status = 500;
      response.set_content("<html><body><h1>500 Internal Server Error</h1></body></html>",
                           "text/html");
      return true;
    case HostileAnswer::errorRedirect: redirect(response, origins.errorRedirect); return true;
    case HostileAnswer::foreignRedirect: redirect(response, origins.foreign + target); return true;
    case HostileAnswer::plainHttpRedirect: redirect(response, origins.plain + target); return true;
    // Sends the client back to the address it just asked for. It goes round again as long as
    // take() keeps giving this answer; armed once, the second request gets the normal one.
    case HostileAnswer::redirectLoop: redirect(response, origins.own + target); return true;
    case HostileAnswer::emptyBody:
      response.status = 200;
      response.set_content("", "text/html");
      return true;
    case HostileAnswer::noForm:
      // Status 200 makes the page look like a success, so the client can notice the trouble only
      // from the missing form.
      response.status = 200;
      response.set_content(
          "<!DOCTYPE html><html><body><h1>Wartungsarbeiten</h1><p>Bitte versuchen Sie es "
          "später.</p></body></html>",
          "text/html; charset=utf-8");
      return true;
    case HostileAnswer::tooLarge: {
      std::string filler;
      filler.reserve(kBigFillerBytes + 64);
      // Stops at the first paragraph that reaches 16 MiB. A paragraph is 58 bytes, so the
      // overshoot stays within the 64 spare bytes reserved.
      while (filler.size() < kBigFillerBytes)
        filler += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing.</p>";
      response.status = 200;
      response.set_content(pageWith(action, bigFormJson(), filler), "text/html; charset=utf-8");
      return true;
    }
    case HostileAnswer::tooDeep: {
      std::string elements;
      elements.reserve(kDeepLevels * 5);
      // The elements are never closed, so each one nests in the one before, on top of the deep
      // JSON in the form.
      for (std::size_t i = 0; i < kDeepLevels; ++i) elements += "<div>";
      response.status = 200;
      response.set_content(pageWith(action, deepJson(), elements), "text/html; charset=utf-8");
      return true;
    }
    case HostileAnswer::errorFormPost: {
      // The identity server's form_post answer when it will not log the customer in: the page
      // posts itself to the redirect address at once, with an error and without a code.
      const std::string redirectAddress =
          origins.errorRedirect.section(QLatin1Char('?'), 0, 0).toStdString();
      response.status = 200;
      response.set_content(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body "
          "onload=\"document.forms[0].submit()\"><form method=\"post\" action=\"" +
              escapeAttribute(redirectAddress) +
              "\"><input type=\"hidden\" name=\"error\" value=\"login_required\"/><input "
              "type=\"hidden\" name=\"code\" value=\"\"/></form></body></html>",
          "text/html; charset=utf-8");
      return true;
    }
    case HostileAnswer::silent: {
      // The callback is copied under the lock but called without it, so it may take its time or
      // call into this object. It gets the client's port, which identifies the connection, before
      // the request is parked.
      std::function<void(int)> silenced;
      {
        std::scoped_lock lock(mutex_);
        silenced = silenced_;
      }
      if (silenced) silenced(request.remote_port);
      hold();
      // Set once release() has let the request go; until then the client receives nothing.
      response.status = 504;
      return true;
    }
    // These need the step's own answer first: false leaves the caller to build it and pass it to
    // reshape(). That function leaves markup as it is, so the hostile text has to be in the answer
    // already.
    case HostileAnswer::cutBody:
    case HostileAnswer::markup:
    case HostileAnswer::twice:
    case HostileAnswer::afterScreenGone: return false;
  }
  return false;
}

void HostileMode::reshape(HostileAnswer answer, httplib::Response& response) {
  switch (answer) {
    case HostileAnswer::twice:
      // A redirect is followed by its header, not its body, so the header is what gets doubled.
      // Other answers get their body twice in a row, two whole documents in one response.
      if (response.status >= 300 && response.status < 400) {
        // httplib keeps every header pair: the location goes out twice.
        const std::string location = response.get_header_value("Location");
        response.headers.emplace("Location", location);
      } else {
        response.body += response.body;
      }
      return;
    case HostileAnswer::cutBody: {
      // httplib calls the provider after this function has returned, so the lambda shares
      // ownership of the text. An empty body, such as a redirect's, is replaced by a short page,
      // as there would be nothing to cut.
      auto whole = std::make_shared<std::string>(
          response.body.empty() ? std::string("<!DOCTYPE html><html><body><form action=\"x\">")
                                : response.body);
      const std::string type = response.get_header_value("Content-Type");
      response.status = 200;
      response.body.clear();
      // The full length is announced, half is written and false aborts the transfer: of 1000 bytes
      // the client gets 500 and then the connection ends.
      response.set_content_provider(whole->size(), type.empty() ? "text/html" : type.c_str(),
                                    [whole](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write(whole->data(), whole->size() / 2);
                                      return false;
                                    });
      return;
    }
    // The finished answer waits for release() and then goes out unchanged.
    case HostileAnswer::afterScreenGone: hold(); return;
    default: return;
  }
}

}  // namespace rododez::testing
