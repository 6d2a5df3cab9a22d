/*
 * Plays a login server over HTTPS for tests, with routes, forms and accounts held in one object. A
 * GET on /auth opens a session and answers an HTML page with the form as JSON in a hidden input;
 * the client posts that JSON back, and each answer sets the form the session expects next, until
 * finish() issues a code. A request is first offered to the canned answers, then to the hostile
 * ones, and then handled normally. Tests change settings and read records while server threads
 * answer, so the shared members are reached under mutex_, which must be free before calling a
 * method that locks it.
 */
#include "fakes/fake_idp_server.h"

#include "fakes/standin_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace rododez::testing {

namespace {

// Client ids are made from this list in configJson() and matched against it in handleAuthorize()
// and stepOf(), so a scope added here is announced and accepted at once. It gets the login form
// unless handleAuthorize() has a branch for it.
const char* const kScopes[] = {"login",     "subsequentLogin", "removeDevice",
                               "changePin", "removeUserAuth",  "forgotPin"};

// Gives two hex digits per byte, so randomToken(12) is 24 characters long. Hex needs no escaping
// in an address, a cookie or HTML, and the tokens are put into these as they are.
QString randomToken(int bytes) {
  QByteArray data(bytes, '\0');
  for (auto& c : data) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(data.toHex());
}

// Works in one pass over the input, so the "&" of an entity just written is not escaped again:
// {"a":1} becomes {&quot;a&quot;:1}. Single quotes stay as they are, so an attribute that takes
// the result must be in double quotes, as in page() and redirectPage().
QString escapeHtml(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QStringLiteral("&amp;"); break;
      case '<': out += QStringLiteral("&lt;"); break;
      case '>': out += QStringLiteral("&gt;"); break;
      case '"': out += QStringLiteral("&quot;"); break;
      default: out += c;
    }
  }
  return out;
}

// Wraps a text as {"en": text}, whatever its language. withMarkup() finds the texts of a form by
// this key.
QJsonObject name(const QString& en) { return QJsonObject{{"en", en}}; }

// `includeInFormElement` goes out as the string "true" or "false", not as a JSON boolean.
QJsonObject button(const QString& text, const QString& action, bool inForm = true) {
  return QJsonObject{{"text", name(text)},
                     {"action", action},
                     {"includeInFormElement", inForm ? "true" : "false"}};
}

// The message a field carries along for the client to show by itself. Unlike errorJson() it has no
// `severe` and no `errorCode`.
QJsonObject fieldError(const QString& title, const QString& message) {
  return QJsonObject{
      {"title", name(title)}, {"errorMessage", name(message)}, {"buttons", QJsonArray{}}};
}

QByteArray compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray errorJson(const QString& code, bool severe, const QString& title, const QString& message,
                     const QJsonArray& buttons = {}) {
  QJsonObject error{{"severe", severe},
                    {"title", name(title)},
                    {"errorMessage", name(message)},
                    {"buttons", buttons}};
  // An empty code leaves the member out instead of sending an empty string, so a client can be
  // tested with an error that has no code.
  if (!code.isEmpty()) error.insert("errorCode", code);
  return compact(error);
}

// Gives the value of the first input with this key. A missing input, a null and a value that is
// not a string all come back as an empty string: a PIN posted as the number 246810 reads as empty.
QString fieldValue(const QJsonObject& form, const QString& key) {
  for (const auto& item : form.value("formInputs").toArray()) {
    const QJsonObject field = item.toObject();
    if (field.value("key").toString() == key) return field.value("value").toString();
  }
  return {};
}

// Gives the whole input, for callers that need its attributes too. An absent key gives an empty
// object, on which further value() lookups yield empty or false results instead of failing.
QJsonObject fieldOf(const QJsonObject& form, const QString& key) {
  for (const auto& item : form.value("formInputs").toArray()) {
    const QJsonObject field = item.toObject();
    if (field.value("key").toString() == key) return field;
  }
  return {};
}

// Set while the server thread builds an answer that must carry markup in every text.
thread_local bool tMarkup = false;

// Puts the markup text before every text of a form or error JSON (the "en" and "tr" members).
QJsonValue withMarkup(const QJsonValue& value) {
  if (value.isArray()) {
    QJsonArray out;
    for (const auto& item : value.toArray()) out.append(withMarkup(item));
    return out;
  }
  if (!value.isObject()) return value;
  QJsonObject out;
  const QJsonObject object = value.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Only strings under these two keys change. Form ids, keys, types and actions stay as they
    // were, so the client can still read the form and post it back.
    if ((it.key() == QLatin1String("en") || it.key() == QLatin1String("tr")) &&
        it.value().isString()) {
      out.insert(it.key(), hostileMarkupText() + it.value().toString());
    } else {
      out.insert(it.key(), withMarkup(it.value()));
    }
  }
  return out;
}

// Parses, rewrites and prints the JSON again. Input that is not a JSON object comes out as {}.
QByteArray markedUp(const QByteArray& json) {
  return compact(withMarkup(QJsonDocument::fromJson(json).object()).toObject());
}

}  // namespace

// One run through the forms, found by the id that travels both in the form address and in the
// cookie. `stage` is what orders the run: a post that does not answer that form is refused.
struct FakeIdpServer::Session {
  QString id;
  QString scope;
  QString stage;  // the form id the next post answers
  // Empty until a login is accepted, or until the registration or forgotten PIN step stores an
  // address. A session opened to change a PIN never gets one, so that step falls back to
  // lastAccount_.
  QString email;
};

FakeIdpServer::FakeIdpServer() : FakeIdpServer(Options{}) {}

// Two accounts exist from the start, with PINs that meet the six characters the forms ask for. The
// routes capture `this`, so they are tied to this object.
FakeIdpServer::FakeIdpServer(Options options) : options_(std::move(options)) {
  accounts_.push_back(FakeIdpAccount{QStringLiteral("anna.muster@example.com"),
                                     QStringLiteral("246810"), QStringLiteral("user-anna"),
                                     QStringLiteral("Anna"), QStringLiteral("Müster")});
  accounts_.push_back(FakeIdpAccount{QStringLiteral("beat.beispiel@example.com"),
                                     QStringLiteral("135791"), QStringLiteral("user-beat"),
                                     QStringLiteral("Beat"), QStringLiteral("Beispiel")});
  installRoutes();
}

FakeIdpServer::~FakeIdpServer() { stop(); }

void FakeIdpServer::start() { server_.start(); }
void FakeIdpServer::stop() {
  // A handler parked in serveCanned() has to be let go before the server stops, or a stop that
  // waits for running handlers would not end. This also turns holding off, so a test that starts
  // again must ask for it again.
  setHoldCannedAnswers(false);
  hostile_.release();
  server_.stop();
}

void FakeIdpServer::setHoldCannedAnswers(bool hold) {
  {
    // The flag changes under the mutex the waiting handler uses, so a handler cannot test the old
    // value and then miss the wake-up. Notifying after the unlock lets a woken thread take the
    // mutex straight away.
    std::scoped_lock lock(mutex_);
    holdCanned_ = hold;
  }
  holdChanged_.notify_all();
}

QString FakeIdpServer::clientIdFor(const QString& scope) {
  return QStringLiteral("rododez-") + scope;
}

QString FakeIdpServer::configJson() const {
  QJsonObject ids;
  for (const char* scope : kScopes) ids.insert(scope, clientIdFor(QString::fromLatin1(scope)));
  // The redirect address is the same string handleAuthorize() compares with, character for
  // character, so a client that passes it on unchanged is accepted.
  return QString::fromUtf8(compact(QJsonObject{{"useHeadlessV2", true},
                                               {"redirectUrl", options_.redirectUrl},
                                               {"baseAuthUrl", authorizeUrl()},
                                               {"scope", "openid"},
                                               {"clientIds", ids}}));
}

// Adds without looking for the same address. account() returns the first match, so a second entry
// for an address that exists does not replace the first.
void FakeIdpServer::addAccount(FakeIdpAccount account) {
  std::scoped_lock lock(mutex_);
  accounts_.push_back(std::move(account));
}

void FakeIdpServer::setPinKeeper(PinKeeper keeper) {
  std::scoped_lock lock(mutex_);
  pinKeeper_ = std::move(keeper);
}

bool FakeIdpServer::pinMatches(const FakeIdpAccount& account, const QString& pin) const {
  PinKeeper keeper;
  {
    std::scoped_lock lock(mutex_);
    // The keeper is copied under the lock and called after it, so its callback may use this
    // server's locking methods without a deadlock.
    keeper = pinKeeper_;
  }
  if (keeper.matches) {
    // An answer from the keeper is final, either way. Without `matches`, or when it returns
    // nullopt for this address, the PIN stored in the account decides.
    if (const std::optional<bool> kept = keeper.matches(account.email, pin)) return *kept;
  }
  return account.pin == pin;
}

std::optional<FakeIdpAccount> FakeIdpServer::account(const QString& email) const {
  std::scoped_lock lock(mutex_);
  for (const auto& account : accounts_) {
    if (account.email.compare(email, Qt::CaseInsensitive) == 0) return account;
  }
  return std::nullopt;
}

void FakeIdpServer::setCanned(const QString& path, CannedResponse response) {
  std::scoped_lock lock(mutex_);
  // The key is the path without its query, for GET and POST alike. Setting a path again replaces
  // its answer.
  canned_[path] = std::move(response);
}

void FakeIdpServer::setAppSettings(int status, QByteArray body) {
  std::scoped_lock lock(mutex_);
  appSettingsStatus_ = status;
  appSettingsBody_ = std::move(body);
}

void FakeIdpServer::setOtp(const QString& otp) {
  std::scoped_lock lock(mutex_);
  // Only the expected code changes. otpForm() goes on announcing options_.otpLength, so a code of
  // another length no longer fits the form's `maxLength`.
  options_.otp = otp;
}

void FakeIdpServer::setDenyAccess(bool deny) {
  std::scoped_lock lock(mutex_);
  // Looked at when a login or remove-device form is posted, so it also takes effect in sessions
  // that are already open.
  denyAccess_ = deny;
}

void FakeIdpServer::setOfferSubsequentLogin(bool offer) {
  std::scoped_lock lock(mutex_);
  offerSubsequentLogin_ = offer;
}

bool FakeIdpServer::offersSubsequentLogin() {
  std::scoped_lock lock(mutex_);
  return offerSubsequentLogin_;
}

bool FakeIdpServer::accessDenied() {
  std::scoped_lock lock(mutex_);
  return denyAccess_;
}

void FakeIdpServer::denyWithRedirect(httplib::Response& response, Session& session) {
  // With no stage left, posting the old form again no longer matches and gets a 400.
  session.stage.clear();
  response.status = 302;
  response.set_header(
      "Location",
      (options_.redirectUrl +
       QStringLiteral("?error=access_denied&error_description=Access%20denied&session_state=") +
       session.id)
          .toStdString());
}

std::vector<RecordedHttpRequest> FakeIdpServer::requests() const {
  std::scoped_lock lock(mutex_);
  return requests_;
}

void FakeIdpServer::clearRequests() {
  std::scoped_lock lock(mutex_);
  requests_.clear();
}

QStringList FakeIdpServer::issuedCodes() const {
  std::scoped_lock lock(mutex_);
  return codes_;
}

int FakeIdpServer::resendCount() const {
  std::scoped_lock lock(mutex_);
  return resends_;
}

QStringList FakeIdpServer::removedDevices() const {
  std::scoped_lock lock(mutex_);
  return removed_;
}

// Puts the error JSON, the form, or both into a page. Without an action there is no form element,
// and a form JSON given alone is left out: the client then has nothing to post, which is how
// severe errors end a run.
QByteArray FakeIdpServer::page(const std::optional<QString>& action,
                               const std::optional<QByteArray>& formJson,
                               const std::optional<QByteArray>& errorJson) {
  QString html = QStringLiteral(
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Skelmar "
      "Anmeldung</title></head>\n<body>\n<div class=\"login-pf-page\">\n");
  if (errorJson) {
    html += QStringLiteral("<p id=\"error-msg\" class=\"alert\">") +
            escapeHtml(QString::fromUtf8(*errorJson)) + QStringLiteral("</p>\n");
  }
  if (action) {
    html += QStringLiteral("<form id=\"kc-form\" action=\"") + escapeHtml(*action) +
            QStringLiteral("\" method=\"post\">\n");
    if (formJson) {
      // The JSON is the value of an attribute, so it must be escaped; its first quote would
      // otherwise end the attribute. An HTML parser gives the client the plain JSON back.
      html +=
          QStringLiteral("<input type=\"hidden\" id=\"jsonInput\" name=\"jsonInput\" value=\"") +
          escapeHtml(QString::fromUtf8(*formJson)) + QStringLiteral("\">\n");
    }
    html +=
        QStringLiteral("<noscript><button type=\"submit\">Weiter</button></noscript>\n</form>\n");
  }
  html += QStringLiteral("</div>\n</body></html>\n");
  return html.toUtf8();
}

// The last page of a login: its script posts the hidden inputs to the action as soon as the page
// loads, so values reach the redirect address in a body and not in a query.
QByteArray FakeIdpServer::redirectPage(const QString& action,
                                       const QList<std::pair<QString, QString>>& inputs) {
  QString html = QStringLiteral(
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body "
                     "onload=\"document.forms[0].submit()\"><form method=\"post\" action=\"") +
                 escapeHtml(action) + QStringLiteral("\">");
  for (const auto& [inputName, value] : inputs) {
    html += QStringLiteral("<input type=\"hidden\" name=\"") + escapeHtml(inputName) +
            QStringLiteral("\" value=\"") + escapeHtml(value) + QStringLiteral("\"/>");
  }
  html += QStringLiteral("</form></body></html>");
  return html.toUtf8();
}

void FakeIdpServer::record(const httplib::Request& request, const QJsonObject& postedForm) {
  RecordedHttpRequest recorded;
  recorded.method = QString::fromStdString(request.method);
  recorded.path = QString::fromStdString(request.path);
  recorded.target = QString::fromStdString(request.target);
  // For a form post httplib puts the fields of the body among the parameters as well, so
  // `jsonInput` shows up here next to the `execution` of the address.
  for (const auto& [key, value] : request.params) {
    recorded.query.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  for (const auto& [key, value] : request.headers) {
    // Names are stored in lower case, so a test finds a header however the client spelled it.
    recorded.headers.insert(QString::fromStdString(key).toLower(), QString::fromStdString(value));
  }
  recorded.body = QByteArray::fromStdString(request.body);
  recorded.postedForm = postedForm;
  // The record is built before locking, and record() takes the mutex itself: calling it with the
  // mutex held would deadlock.
  std::scoped_lock lock(mutex_);
  requests_.push_back(std::move(recorded));
}

bool FakeIdpServer::serveCanned(const httplib::Request& request, httplib::Response& response) {
  CannedResponse canned;
  {
    std::scoped_lock lock(mutex_);
    const auto found = canned_.find(QString::fromStdString(request.path));
    if (found == canned_.end()) return false;
    // A copy, because the lock is given up before the answer is written. A setCanned() during the
    // hold therefore does not change this answer.
    canned = found->second;
  }
  // Recorded before the wait, so a test can see that the request has arrived while its answer is
  // still held back.
  record(request,
         QJsonDocument::fromJson(QByteArray::fromStdString(request.get_param_value("jsonInput")))
             .object());
  {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, so other requests and the test's own calls go on. The condition
    // is tested first, so nothing waits when holding is off.
    holdChanged_.wait(lock, [this] { return !holdCanned_; });
  }
  response.status = canned.status;
  for (const auto& [key, value] : canned.headers) {
    response.set_header(key.toStdString(), value.toStdString());
  }
  response.set_content(canned.body.toStdString(), canned.contentType.toStdString());
  return true;
}

HostileOrigins FakeIdpServer::hostileOrigins() const {
  const QString port = QString::number(server_.port());
  return HostileOrigins{
      origin(), QStringLiteral("https://localhost:") + port,
      QStringLiteral("http://127.0.0.1:") + port,
      options_.redirectUrl +
          QStringLiteral("?error=access_denied&error_description=Access%20denied")};
}

int FakeIdpServer::deleteSuccessPagesSent() const {
  std::scoped_lock lock(mutex_);
  return deleteSuccessPages_;
}

// Names the step a hostile answer can be set for. An authorize request gives "authorize:login" or
// the like, and "authorize:" for an unknown client id; a post gives the form id it answers, such
// as "otp-form", taken from the address. Other GET requests give an empty name.
QString FakeIdpServer::stepOf(const httplib::Request& request) const {
  if (request.path == "/auth") {
    const QString clientId = QString::fromStdString(request.get_param_value("client_id"));
    for (const char* scope : kScopes) {
      if (clientIdFor(QString::fromLatin1(scope)) == clientId)
        return QStringLiteral("authorize:") + QLatin1String(scope);
    }
    return QStringLiteral("authorize:");
  }
  if (request.path == "/auth/realms/halvorn/v4_realm/appsettings")
    return QStringLiteral("appsettings");
  if (request.method == "POST") return QString::fromStdString(request.get_param_value("execution"));
  return {};
}

// Returns true when the response is complete, so the caller must not run the normal handler then:
// it has either been replaced or already been run in here.
bool FakeIdpServer::answerHostile(const httplib::Request& request, httplib::Response& response,
                                  const std::function<void()>& normal) {
  const auto answer = hostile_.take(stepOf(request));
  if (!answer) return false;
  if (hostile_.answerInstead(*answer, request, response, hostileOrigins())) {
    // The normal handler, which does the recording otherwise, does not run on this path.
    record(request,
           QJsonDocument::fromJson(QByteArray::fromStdString(request.get_param_value("jsonInput")))
               .object());
    return true;
  }
  // The flag belongs to this thread, so requests answered at the same time elsewhere stay
  // unmarked. It is cleared right after the call because a server thread goes on to serve other
  // requests.
  tMarkup = *answer == HostileAnswer::markup;
  normal();
  tMarkup = false;
  if (*answer == HostileAnswer::markup && response.status >= 300 && response.status < 400) {
    // The normal answer was a redirect, which has no text: a severe error page carries the markup.
    response.status = 200;
    // A page with status 200 must not keep the address of the redirect it replaces.
    response.headers.erase("Location");
    response.set_content(
        page(std::nullopt, std::nullopt,
             markedUp(errorJson(QStringLiteral("hostile"), true, QStringLiteral("Fehler"),
                                QStringLiteral("Bitte versuchen Sie es später."))))
            .toStdString(),
        "text/html; charset=utf-8");
  }
  // Comes last, so it works on the finished response, including a redirect that was turned into a
  // page above.
  hostile_.reshape(*answer, response);
  return true;
}

void FakeIdpServer::installRoutes() {
  auto& routes = server_.routes();
  // The pattern takes any path, so the paths are told apart inside the handler and unknown ones
  // can be recorded too. The lambda holds references to the request and response, which is fine as
  // it runs before this handler returns.
  routes.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (serveCanned(request, response)) return;
    const auto normal = [this, &request, &response] {
      if (request.path == "/auth") {
        handleAuthorize(request, response);
        return;
      }
      if (request.path == "/auth/realms/halvorn/v4_realm/appsettings") {
        record(request, {});
        std::scoped_lock lock(mutex_);
        response.status = appSettingsStatus_;
        QByteArray body = appSettingsBody_;
        // withMarkup() looks only for "en" and "tr", so the two members are set directly here. A
        // configured body that is not a JSON object is replaced by one with just these two.
        if (tMarkup) {
          QJsonObject document = QJsonDocument::fromJson(body).object();
          document.insert("message", hostileMarkupText());
          document.insert("status", hostileMarkupText());
          body = compact(document);
        }
        response.set_content(body.toStdString(), "application/json");
        return;
      }
      record(request, {});
      response.status = 404;
    };
    if (answerHostile(request, response, normal)) return;
    normal();
  });
  routes.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (serveCanned(request, response)) return;
    const auto normal = [this, &request, &response] { handlePost(request, response); };
    if (answerHostile(request, response, normal)) return;
    normal();
  });
}

// Sending a form is what moves the session on: its `formId` becomes the stage and also the
// `execution` in the action address, and handlePost() wants both back. After the login form the
// address ends in "&execution=login-form".
void FakeIdpServer::answerPage(httplib::Response& response, Session& session,
                               const QByteArray& formJson, const std::optional<QByteArray>& error) {
  session.stage = QJsonDocument::fromJson(formJson).object().value("formId").toString();
  // Deleting an account and removing a device both end with this form id, so both are counted.
  if (session.stage == QLatin1String("delete-account-success")) {
    std::scoped_lock lock(mutex_);
    ++deleteSuccessPages_;
  }
  const QString action = origin() + QStringLiteral("/login-actions/authenticate?session_code=") +
                         session.id + QStringLiteral("&execution=") + session.stage;
  response.status = 200;
  if (tMarkup) {
    // Every text of the form and of an error above it, and an error of its own when there is none.
    const QByteArray markedError =
        error ? markedUp(*error)
              : markedUp(errorJson(QStringLiteral("hostile"), false, QStringLiteral("Hinweis"),
                                   QStringLiteral("Text")));
    response.set_content(page(action, markedUp(formJson), markedError).toStdString(),
                         "text/html; charset=utf-8");
    return;
  }
  response.set_content(page(action, formJson, error).toStdString(), "text/html; charset=utf-8");
}

namespace {

QByteArray loginForm(bool subsequent, const QString& email, bool offerSubsequentLogin = false) {
  // A subsequent login differs only in this type, "username" instead of "text".
  QJsonObject user{{"key", "userIdentity"},
                   {"type", subsequent ? "username" : "text"},
                   {"name", name(QStringLiteral("E-Mail-Adresse"))},
                   {"placeholder", name(QStringLiteral("name@beispiel.ch"))},
                   {"attributes", QJsonObject{{"regex", "^[^@ ]+@[^@ ]+$"}, {"saveInputs", true}}},
                   {"error", fieldError(QStringLiteral("Ungültige E-Mail-Adresse"),
                                        QStringLiteral("Bitte prüfen Sie die Adresse."))}};
  // An unknown address is sent as null, not as an empty string.
  user.insert("value", email.isEmpty() ? QJsonValue() : QJsonValue(email));
  const QJsonObject pin{{"key", "pin"},
                        {"type", "password"},
                        {"value", QJsonValue()},
                        {"name", name(QStringLiteral("PIN"))},
                        {"attributes", QJsonObject{{"minLength", 6}, {"maxLength", 30}}},
                        {"error", fieldError(QStringLiteral("PIN zu kurz"),
                                             QStringLiteral("Die PIN hat mindestens 6 Zeichen."))}};
  // The title is the one text with a Turkish version, which lets a test check the choice of
  // language. The button for another account needs `offerSubsequentLogin`; the forms sent again
  // after a failed login leave it at its default, so they do not have it.
  return compact(QJsonObject{
      {"formId", "login-form"},
      {"formDisplayTitle", QJsonObject{{"en", QStringLiteral("Anmeldung für Kundinnen – Grüezi")},
                                       {"tr", QStringLiteral("Giriş – Hoş geldiniz")}}},
      {"formDescription", name(QStringLiteral("Bitte geben Sie Ihre E-Mail-Adresse und PIN ein."))},
      {"formDisplayHeader", true},
      {"formInputs", QJsonArray{user, pin}},
      {"formDisplayButtons",
       offerSubsequentLogin
           ? QJsonArray{button(QStringLiteral("Anderes Konto"), "subsequentLogin", false),
                        button(QStringLiteral("PIN vergessen?"), "forgotPin", false),
                        button(QStringLiteral("Weiter"), "submit")}
           : QJsonArray{button(QStringLiteral("PIN vergessen?"), "forgotPin", false),
                        button(QStringLiteral("Weiter"), "submit")}}});
}

// `resend` goes out as false. A client asks for a new code by posting the form back with it set to
// true, and handlePost() looks for it at this same place under the attributes.
QByteArray otpForm(const FakeIdpServer::Options& options) {
  const QJsonObject otp{
      {"key", "otp"},
      {"type", "otp"},
      {"placeholder", name(QStringLiteral("Code aus der SMS"))},
      {"attributes",
       QJsonObject{{"maxLength", options.otpLength},
                   {"otpExpiry", options.otpExpiry},
                   {"resendCodeModel",
                    QJsonObject{{"resend", false},
                                {"timer", options.resendTimer},
                                {"resendButtonText", name(QStringLiteral("Code erneut senden"))},
                                {"resendTimerText", name(QStringLiteral("Neuer Code in "))}}}}}};
  return compact(QJsonObject{
      {"formId", "otp-form"},
      {"formDisplayTitle", name(QStringLiteral("Bestätigungscode"))},
      {"formDescription", name(QStringLiteral("Wir haben Ihnen einen Code per SMS gesendet."))},
      {"formInputs", QJsonArray{otp}},
      {"formDisplayButtons", QJsonArray{button(QStringLiteral("Bestätigen"), "submit")}}});
}

// The lengths and the error text are for the client to apply; handlePost() compares the PINs but
// does not measure them.
QJsonObject pinField(const QString& key, const QString& label) {
  return QJsonObject{{"key", key},
                     {"type", "password"},
                     {"name", name(label)},
                     {"attributes", QJsonObject{{"minLength", 6}, {"maxLength", 30}}},
                     {"error", fieldError(QStringLiteral("PIN zu kurz"),
                                          QStringLiteral("Die PIN hat mindestens 6 Zeichen."))}};
}

QByteArray changePinForm() {
  return compact(QJsonObject{
      {"formId", "change-pin-form"},
      {"formDisplayTitle", name(QStringLiteral("PIN ändern"))},
      {"formDescription", name(QStringLiteral("Wählen Sie eine neue PIN."))},
      {"formInputs", QJsonArray{pinField("currentPin", QStringLiteral("Aktuelle PIN")),
                                pinField("newPin", QStringLiteral("Neue PIN")),
                                pinField("confirmPin", QStringLiteral("Neue PIN bestätigen"))}},
      {"formDisplayButtons", QJsonArray{button(QStringLiteral("PIN ändern"), "submit")}}});
}

// Has no field for the current PIN, as the customer has forgotten it. handlePost() skips that
// check for this form id.
QByteArray newPinForm() {
  return compact(QJsonObject{
      {"formId", "new-pin-form"},
      {"formDisplayTitle", name(QStringLiteral("Neue PIN"))},
      {"formInputs", QJsonArray{pinField("newPin", QStringLiteral("Neue PIN")),
                                pinField("confirmPin", QStringLiteral("Neue PIN bestätigen"))}},
      {"formDisplayButtons", QJsonArray{button(QStringLiteral("Speichern"), "submit")}}});
}

QByteArray forgotPinForm() {
  const QJsonObject user{{"key", "userIdentity"},
                         {"type", "text"},
                         {"name", name(QStringLiteral("E-Mail-Adresse"))},
                         {"attributes", QJsonObject{{"saveInputs", true}}}};
  return compact(
      QJsonObject{{"formId", "forgot-pin-form"},
                  {"formDisplayTitle", name(QStringLiteral("PIN vergessen"))},
                  {"formInputs", QJsonArray{user}},
                  {"formDisplayButtons", QJsonArray{button(QStringLiteral("Weiter"), "submit")}}});
}

// Nothing here is filled in. The post is recognised by its form id alone, and the device removed
// is that of the last account that logged in.
QByteArray removeDeviceForm() {
  const QJsonObject symbol{{"key", "symbol"}, {"type", "symbol"}};
  const QJsonObject text{
      {"key", "info"},
      {"type", "displayText"},
      {"name", name(QStringLiteral("Dieses Gerät wird von Ihrem Konto getrennt."))}};
  return compact(QJsonObject{
      {"formId", "remove-device-form"},
      {"formDisplayTitle", name(QStringLiteral("Gerät entfernen"))},
      {"formInputs", QJsonArray{symbol, text}},
      {"formDisplayButtons", QJsonArray{button(QStringLiteral("Entfernen"), "submit")}}});
}

// Without inputs, the form id is all that matters. "registration-complete" leads on to the code
// form, while "delete-account-success" is an end: posting it gets a 400.
QByteArray simpleForm(const QString& formId, const QString& title) {
  return compact(
      QJsonObject{{"formId", formId},
                  {"formDisplayTitle", name(title)},
                  {"formInputs", QJsonArray{}},
                  {"formDisplayButtons", QJsonArray{button(QStringLiteral("Weiter"), "submit")}}});
}

}  // namespace

void FakeIdpServer::handleAuthorize(const httplib::Request& request, httplib::Response& response) {
  record(request, {});
  const QString clientId = QString::fromStdString(request.get_param_value("client_id"));
  QString scope;
  for (const char* candidate : kScopes) {
    if (clientIdFor(QString::fromLatin1(candidate)) == clientId)
      scope = QString::fromLatin1(candidate);
  }
  const QString redirect = QString::fromStdString(request.get_param_value("redirect_uri"));
  const std::string nonce = request.get_param_value("nonce");
  // The redirect address must match exactly and the nonce needs eight characters, so one of seven
  // gets a 400. This comes before a session is made, so a refused request leaves none behind.
  if (scope.isEmpty() || redirect != options_.redirectUrl ||
      request.get_param_value("response_type") != "code" || nonce.size() < 8) {
    response.status = 400;
    response.set_content("bad authorize request", "text/plain");
    return;
  }
  auto session = std::make_shared<Session>();
  session->id = randomToken(12);
  session->scope = scope;
  {
    std::scoped_lock lock(mutex_);
    sessions_[session->id] = session;
  }
  response.set_header("Set-Cookie",
                      "IDP_SESSION=" + session->id.toStdString() + "; Path=/; Secure; HttpOnly");
  // httplib adds a header on each call instead of replacing the earlier one, so both cookies are
  // sent.
  response.set_header("Set-Cookie", "IDP_SCOPE=" + scope.toStdString() + "; path=/; Secure");

  if (scope == QLatin1String("changePin") || scope == QLatin1String("removeDevice")) {
    // These two scopes need a client that is logged in. Any `token` that is not empty will do, as
    // its value is not compared. Without one the page has no form, so the session stays without a
    // stage.
    if (request.get_header_value("token").empty()) {
      response.status = 200;
      response.set_content(
          page(std::nullopt, std::nullopt,
               errorJson(QStringLiteral("403"), true, QStringLiteral("Sitzung beendet"),
                         QStringLiteral("Bitte melden Sie sich erneut an."),
                         QJsonArray{button(QStringLiteral("OK"), "ok")}))
              .toStdString(),
          "text/html; charset=utf-8");
      return;
    }
    answerPage(response, *session,
               scope == QLatin1String("changePin") ? changePinForm() : removeDeviceForm());
    return;
  }
  if (scope == QLatin1String("forgotPin")) {
    answerPage(response, *session, forgotPinForm());
    return;
  }
  // Fills in the address when the client sends this header, for a first login as well. Without the
  // header the string is empty and the field's value is null.
  const QString email = QString::fromStdString(request.get_header_value("X-QUORVAN-VYRUSERID"));
  answerPage(response, *session,
             loginForm(scope == QLatin1String("subsequentLogin"), email, offersSubsequentLogin()));
}

void FakeIdpServer::finish(httplib::Response& response, Session& session,
                           const FakeIdpAccount& account) {
  const QString code = QStringLiteral("code-") + randomToken(8);
  const QString accessToken = QStringLiteral("at-") + randomToken(8);
  {
    std::scoped_lock lock(mutex_);
    codes_.append(code);
    // Sessions for changing a PIN or removing a device do not ask who the customer is; they act on
    // the account stored here.
    lastAccount_ = account.email;
  }
  if (options_.registerWithEngine) {
    // The claims and then the code are passed on before the answer is written, because the client
    // may redeem the code as soon as it has it.
    standinControl(QJsonObject{
        {"command", "setIamClaims"},
        {"claims", QJsonArray{QJsonObject{{"name", "sub"}, {"value", account.sub}},
                              QJsonObject{{"name", "tenantId"}, {"value", options_.tenantId}},
                              QJsonObject{{"name", "given_name"}, {"value", account.givenName}},
                              QJsonObject{{"name", "family_name"}, {"value", account.familyName}},
                              QJsonObject{{"name", "email"}, {"value", account.email}}}}});
    standinControl(QJsonObject{{"command", "registerAuthCode"}, {"code", code}});
  }
  // The run is over: posting the same code form a second time no longer matches the stage and gets
  // a 400, so it cannot issue another code.
  session.stage.clear();
  // Both endings carry the code. The redirect has it in the query with the session id; the page
  // posts it together with the access token, which the redirect leaves out.
  if (options_.endWithRedirect) {
    response.status = 302;
    response.set_header("Location", (options_.redirectUrl + QStringLiteral("?code=") + code +
                                     QStringLiteral("&session_state=") + session.id)
                                        .toStdString());
    return;
  }
  response.status = 200;
  response.set_content(
      redirectPage(options_.redirectUrl,
                   {{QStringLiteral("code"), code}, {QStringLiteral("access_token"), accessToken}})
          .toStdString(),
      "text/html; charset=utf-8");
}

void FakeIdpServer::handlePost(const httplib::Request& request, httplib::Response& response) {
  const QByteArray json = QByteArray::fromStdString(request.get_param_value("jsonInput"));
  const QJsonObject form = QJsonDocument::fromJson(json).object();
  // Recorded before the checks, so tests also see posts that are refused below.
  record(request, form);
  if (request.path != "/login-actions/authenticate") {
    response.status = 404;
    return;
  }
  // The session must come back both in the address and in the cookie.
  const QString sessionId = QString::fromStdString(request.get_param_value("session_code"));
  std::shared_ptr<Session> session;
  {
    std::scoped_lock lock(mutex_);
    const auto found = sessions_.find(sessionId);
    // Copying the shared pointer keeps the session alive after the lock is released.
    if (found != sessions_.end()) session = found->second;
  }
  const QString cookies = QString::fromStdString(request.get_header_value("Cookie"));
  bool cookieMatches = false;
  for (const QString& part : cookies.split(QLatin1Char(';'))) {
    // "IDP_SESSION=ab; IDP_SCOPE=login" splits into two parts, the second with a leading blank,
    // hence the trimmed name. A value with a "=" of its own gives three pieces and does not match;
    // the hex ids have none.
    const QStringList pieces = part.split(QLatin1Char('='));
    if (pieces.size() == 2 && pieces[0].trimmed() == QLatin1String("IDP_SESSION") &&
        session != nullptr && pieces[1] == session->id) {
      cookieMatches = true;
    }
  }
  // A lost session is answered as a page with a severe error, which the client can show. A post
  // out of order further down gets a bare 400.
  if (session == nullptr || !cookieMatches) {
    response.status = 200;
    response.set_content(page(std::nullopt, std::nullopt,
                              errorJson(QStringLiteral("session_expired"), true,
                                        QStringLiteral("Sitzung abgelaufen"),
                                        QStringLiteral("Bitte beginnen Sie von vorn.")))
                             .toStdString(),
                         "text/html; charset=utf-8");
    return;
  }
  const QString execution = QString::fromStdString(request.get_param_value("execution"));
  const QString posted = form.value("formId").toString();
  // The address, the posted form and the session must name the same form. Posting "login-form"
  // once the code form has been sent fails here.
  if (execution != session->stage || posted != session->stage) {
    response.status = 400;
    response.set_content("unexpected form", "text/plain");
    return;
  }

  // The special addresses are tested before the account lookup, so each gives its outcome with any
  // PIN. Denied access comes before them and applies to any address.
  if (posted == QLatin1String("login-form")) {
    if (accessDenied()) {
      denyWithRedirect(response, *session);
      return;
    }
    const QString email = fieldValue(form, QStringLiteral("userIdentity"));
    const QString pin = fieldValue(form, QStringLiteral("pin"));
    const bool subsequent = session->scope == QLatin1String("subsequentLogin");
    if (email == QLatin1String(kSevereErrorEmail)) {
      response.set_content(page(std::nullopt, std::nullopt,
                                errorJson({}, true, QStringLiteral("Anmeldung gesperrt"),
                                          QStringLiteral("Ihr Zugang ist gesperrt.")))
                               .toStdString(),
                           "text/html; charset=utf-8");
      return;
    }
    if (email == QLatin1String(kForbiddenEmail)) {
      // Severe, yet sent with the form, so the page has both an error and an action. The locked
      // account above gets an error page without a form.
      answerPage(response, *session, loginForm(subsequent, email),
                 errorJson(QStringLiteral("403"), true, QStringLiteral("Nicht erlaubt"),
                           QStringLiteral("Bitte melden Sie sich erneut an."),
                           QJsonArray{button(QStringLiteral("OK"), "ok")}));
      return;
    }
    if (email == QLatin1String(kUnlinkedEmail)) {
      answerPage(response, *session, loginForm(subsequent, email),
                 errorJson(QStringLiteral("513_4041"), true, QStringLiteral("Gerät getrennt"),
                           QStringLiteral("server text"),
                           QJsonArray{button(QStringLiteral("Schliessen"), "exit")}));
      return;
    }
    if (email == QLatin1String(kRegistrationEmail)) {
      // This address need not have an account. The code step makes one up when the lookup finds
      // none.
      session->email = email;
      answerPage(response, *session,
                 simpleForm(QStringLiteral("registration-complete"),
                            QStringLiteral("Registrierung abgeschlossen")));
      return;
    }
    if (email == QLatin1String(kDeleteAccountEmail)) {
      answerPage(
          response, *session,
          simpleForm(QStringLiteral("delete-account-success"), QStringLiteral("Konto gelöscht")));
      return;
    }
    const auto known = account(email);
    // An unknown address and a wrong PIN get the same answer, and one special address fails even
    // with the right PIN. `!known` has to come before the PIN check, which reads the account.
    if (email == QLatin1String(kNotSevereErrorEmail) || !known || !pinMatches(*known, pin)) {
      answerPage(response, *session, loginForm(subsequent, email),
                 errorJson(QStringLiteral("invalid_credentials"), false,
                           QStringLiteral("Anmeldung fehlgeschlagen"),
                           QStringLiteral("E-Mail-Adresse oder PIN ist falsch."),
                           QJsonArray{button(QStringLiteral("OK"), "ok")}));
      return;
    }
    session->email = known->email;
    answerPage(response, *session, otpForm(options_));
    return;
  }
  if (posted == QLatin1String("registration-complete")) {
    answerPage(response, *session, otpForm(options_));
    return;
  }
  if (posted == QLatin1String("otp-form")) {
    const QJsonObject otp = fieldOf(form, QStringLiteral("otp"));
    const bool resend = otp.value("attributes")
                            .toObject()
                            .value("resendCodeModel")
                            .toObject()
                            .value("resend")
                            .toBool();
    // Tested before the code, so a code posted along with a resend request is ignored.
    if (resend) {
      {
        std::scoped_lock lock(mutex_);
        ++resends_;
      }
      answerPage(response, *session, otpForm(options_));
      return;
    }
    QString expected;
    {
      std::scoped_lock lock(mutex_);
      // Read at the time of the post, so setOtp() also applies to code forms already sent.
      expected = options_.otp;
    }
    if (otp.value("value").toString() != expected) {
      answerPage(response, *session, otpForm(options_),
                 errorJson(QStringLiteral("invalid_otp"), false, QStringLiteral("Falscher Code"),
                           QStringLiteral("Bitte versuchen Sie es nochmals."),
                           QJsonArray{button(QStringLiteral("OK"), "ok")}));
      return;
    }
    auto known = account(session->email);
    // Happens after a registration, or if the account is otherwise not in the list. The made-up
    // account serves this login only and is not added to accounts_.
    if (!known) known = FakeIdpAccount{session->email, {}, QStringLiteral("user-new"), {}, {}};
    finish(response, *session, *known);
    return;
  }
  if (posted == QLatin1String("forgot-pin-form")) {
    // Any address is taken at this point. One without an account fails only when the new PIN is
    // posted.
    session->email = fieldValue(form, QStringLiteral("userIdentity"));
    answerPage(response, *session, newPinForm());
    return;
  }
  if (posted == QLatin1String("new-pin-form") || posted == QLatin1String("change-pin-form")) {
    QString email = session->email;
    // A PIN change has no address in its session and uses the last account that finished a login,
    // even from another session. If there has been none, the lookup finds nothing and the change
    // is refused.
    if (email.isEmpty()) {
      std::scoped_lock lock(mutex_);
      email = lastAccount_;
    }
    auto known = account(email);
    const QString newPin = fieldValue(form, QStringLiteral("newPin"));
    const bool currentOk =
        posted == QLatin1String("new-pin-form") ||
        (known && pinMatches(*known, fieldValue(form, QStringLiteral("currentPin"))));
    // Copied so that it can be called without the lock, as in pinMatches(). Its `keep` stands last
    // in the condition below, so it is not asked to store a PIN that has failed another check.
    PinKeeper keeper;
    {
      std::scoped_lock lock(mutex_);
      keeper = pinKeeper_;
    }
    // A new PIN that could not be kept is not taken: the customer is told it was not changed.
    if (!known || !currentOk || newPin != fieldValue(form, QStringLiteral("confirmPin")) ||
        (keeper.keep && !keeper.keep(known->email, newPin))) {
      answerPage(
          response, *session,
          posted == QLatin1String("new-pin-form") ? newPinForm() : changePinForm(),
          errorJson(QStringLiteral("invalid_pin"), false, QStringLiteral("PIN nicht geändert"),
                    QStringLiteral("Bitte prüfen Sie Ihre Eingaben."),
                    QJsonArray{button(QStringLiteral("OK"), "ok")}));
      return;
    }
    {
      std::scoped_lock lock(mutex_);
      // `known` is a copy, so the list itself has to be updated for later logins to accept the new
      // PIN.
      for (auto& entry : accounts_) {
        if (entry.email == known->email) entry.pin = newPin;
      }
    }
    known->pin = newPin;
    finish(response, *session, *known);
    return;
  }
  if (posted == QLatin1String("remove-device-form")) {
    if (accessDenied()) {
      denyWithRedirect(response, *session);
      return;
    }
    {
      // The form names no account, so the last one to finish a login is noted as removed.
      std::scoped_lock lock(mutex_);
      removed_.append(lastAccount_);
    }
    answerPage(
        response, *session,
        simpleForm(QStringLiteral("delete-account-success"), QStringLiteral("Gerät entfernt")));
    return;
  }
  // Reached by a form without a branch, such as "delete-account-success". After finish() the stage
  // is empty, so a post with neither `execution` nor `formId` passes the comparison above and also
  // ends here.
  response.status = 400;
}

}  // namespace rododez::testing
