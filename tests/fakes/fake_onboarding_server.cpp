#include "fakes/fake_onboarding_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fakes/https_test_server.h"

namespace rododez::testing {
namespace {

// --- Pages -------------------------------------------------------------------------------------

QJsonObject texts(const QString& en, const QString& de, const QString& fr, const QString& it) {
  // Only the desktop texts exist in four languages; the mobile block has English alone, with "
  // (mobile)" added, so a client that picks the wrong block shows it in its text.
  return {{"desktop", QJsonObject{{"en", en}, {"de", de}, {"fr", fr}, {"it", it}}},
          {"mobile", QJsonObject{{"en", en + " (mobile)"}}}};
}

// For texts that don't vary by language, links included, where a suffix such as " (de)" would
// break the value.
QJsonObject same(const QString& text) { return texts(text, text, text, text); }

// Gives an array holding one button, the shape "formDisplayButtons" has on the pages. The language
// suffixes make the chosen language visible: "Next" becomes "Next (de)" in German.
QJsonArray button(const QString& label, const QString& textColour, const QString& background) {
  return {QJsonObject{{"btnId", "next"},
                      {"btnText", texts(label, label + " (de)", label + " (fr)", label + " (it)")},
                      {"btnTextClr", textColour},
                      {"btnDisabledBgClr", "#C4D2CE"},
                      {"btnEnabledBgClr", background}}};
}

QJsonObject page(const QString& title, const QString& description, const QString& label) {
  return {{"pageBgClr", "#F4F7F6"},
          {"formDisplayTitle", texts(title, title + " (de)", title + " (fr)", title + " (it)")},
          {"formDisplayTitleClr", "#144B3C"},
          {"formDisplayTitleAlign", "left"},
          {"formDescription",
           texts(description, description + " (de)", description + " (fr)", description + " (it)")},
          {"formDescriptionClr", "#394253"},
          {"formDescriptionAlign", "left"},
          {"formDisplayButtons", button(label, "#FFFFFF", "#1A7F5A")},
          {"includeFooter", true}};
}

// Takes the record by value, so the caller's page stays as it was and the extended copy is
// returned.
QJsonObject withFooter(QJsonObject record, const QString& placeholder) {
  record.insert("formInputs", QJsonArray{QJsonObject{{"inputId", "input"},
                                                     {"placeholderTxt", same(placeholder)}}});
  record.insert("footerTxt", same("Need help with the onboarding?"));
  record.insert("footerLink", same("https://help.example/onboarding"));
  record.insert("footerTxtClr", "#1A7F5A");
  record.insert("footerTxtAlign", "left");
  return record;
}

// The single quote is replaced after toHtmlEscaped, which leaves it alone. The other way round,
// the ampersand of "&#39;" would itself be escaped and the client would read the entity as text.
QString escapeAttribute(const QString& text) { return text.toHtmlEscaped().replace('\'', "&#39;"); }

QString htmlPage(const QString& content) {
  return "<!DOCTYPE html><html><head><title>Onboarding</title></head><body>" + content +
         "</body></html>";
}

// The action is escaped here but extra goes in as it is, because callers pass finished markup such
// as hidden inputs or the device list.
QString form(const QString& action, const QString& extra = {}) {
  return "<form id=\"main-form\" method=\"post\" action=\"" + escapeAttribute(action) + "\">" +
         extra + "</form>";
}

QString errorElement(const QString& title, const QString& message) {
  const QJsonObject error{
      {"errorTitle", texts(title, title + " (de)", title + " (fr)", title + " (it)")},
      {"errorMsg", texts(message, message + " (de)", message + " (fr)", message + " (it)")},
      {"errId", "E1"}};
  // The error travels as JSON inside a double-quoted attribute, so its own quotes must be escaped
  // or the value would end at the first key.
  return "<input type=\"hidden\" id=\"errJson\" value=\"" +
         escapeAttribute(QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact))) +
         "\">";
}

// The URL alphabet without padding is the form the parts of a JWT need, and it lets the token
// stand in a URL fragment unencoded.
QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Set while the server thread builds an answer that must carry markup in every text.
thread_local bool tMarkup = false;

// Puts the markup text before every text of the page configuration (each language's text).
QJsonValue withMarkup(const QJsonValue& value, const QString& key = {}) {
  // Array items are visited without a key, so a plain string in an array stays unchanged while
  // objects in it are still searched.
  if (value.isArray()) {
    QJsonArray out;
    for (const auto& item : value.toArray()) out.append(withMarkup(item));
    return out;
  }
  if (value.isString()) {
    // The parent key decides what counts as a text: {"en": "Next"} gets the prefix, {"btnId":
    // "next"} does not. "desktop" is listed for the card page, whose placeholder is a string
    // directly under that key. Links built with same() sit under language keys too, so they also
    // get the prefix.
    static const QStringList languages = {"en", "de", "fr", "it", "desktop"};
    return languages.contains(key) ? QJsonValue(hostileMarkupText() + value.toString()) : value;
  }
  if (!value.isObject()) return value;
  QJsonObject out;
  const QJsonObject object = value.toObject();
  for (auto it = object.begin(); it != object.end(); ++it)
    out.insert(it.key(), withMarkup(it.value(), it.key()));
  return out;
}

// Decodes a posted form body. When a name occurs twice the last value wins, and a page load with
// no body gives an empty map, so a later value() call yields an empty string. QUrlQuery leaves "+"
// as it is, so a client has to send a space as "%20".
QMap<QString, QString> formFields(const std::string& body) {
  QMap<QString, QString> fields;
  const QUrlQuery query(QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())));
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) fields.insert(name, value);
  return fields;
}

}  // namespace

QJsonObject FakeOnboardingServer::pageConfig() {
  QJsonObject verifyWaiting =
      page("Confirm on your device",
           "Open the app on your registered device and confirm the request.", "Cancel");
  // Set on the page itself, next to the text colour that the button in "formDisplayButtons"
  // already carries.
  verifyWaiting.insert("btnTextClr", "#FFFFFF");
  // The device page shows the button's background as its own and the button in outline form.
  QJsonObject devicePage =
      page("Choose a verification", "How do you want to confirm that it is you?", "Start again");
  devicePage.insert("formDisplayTitleClr", "#FFFFFF");
  devicePage.insert("formDescriptionClr", "#E8F3EE");
  devicePage.insert("formDisplayButtons", button("Start again", "#1A7F5A", "#1A7F5A"));
  QJsonObject card = page("Card number", "Choose your card type and enter its number.", "Continue");
  // Unlike the other inputs, this placeholder is one string under "desktop" with no language level
  // below it, so a reader of the configuration must cope with both shapes.
  card.insert("formInputs",
              QJsonArray{QJsonObject{{"inputId", "card"},
                                     {"placeholderTxt", QJsonObject{{"desktop", "Card number"}}}}});
  return QJsonObject{
      {"font", "Inter"},
      {"pages",
       QJsonObject{
           {"username",
            withFooter(page("Your user name", "Enter the user name from your contract.", "Next"),
                       "User name")},
           {"pin",
            withFooter(page("Your e-banking PIN", "Enter the PIN you use for e-banking.", "Log in"),
                       "PIN")},
           {"device", devicePage},
           {"verify_waiting", verifyWaiting},
           {"cancelTransactionLoader",
            QJsonObject{{"formDisplayTitle", same("Cancelling the request")}}},
           {"card", card},
           {"letter",
            page("Letter on its way", "We send you a letter with your activation code.", "Close")},
           {"activation_success", page("Done", "You are activated.", "OK")},
           {"nonce",
            withFooter(page("Enter the code", "Enter the code shown on your device.", "Confirm"),
                       "Code from your device")}}}};
}

struct FakeOnboardingServer::Impl {
  struct Session {
    // Moves forward only when a step is accepted; a refused step leaves it, so the client may post
    // the same form again. "status" is never stored here, since polling keeps the session at
    // "waiting".
    QString step;  // the step this session expects next
    // Counts the "validate" posts since the last trigger and decides when the status step offers
    // the code form.
    int polls = 0;
    // What the client has posted in this session, by field name, plus "ended" when the waiting was
    // cancelled or timed out.
    QJsonObject posted;
  };

  HttpsTestServer server;
  int port = 0;

  // Guards the switches, the received list, the sessions, the session counter and lastPosted. It
  // is not recursive, so nothing called from handleStep may use a public accessor that locks it
  // again.
  mutable std::mutex mutex;
  Switches switches;
  QList<Received> received;
  std::map<QString, Session> sessions;
  int nextSession = 1;
  // A copy of the posted values of whichever session last got through a step, not tied to one
  // client.
  QJsonObject lastPosted;

  // The root of the form addresses. It depends on the port, so it is of use only once the
  // constructor has stored that.
  QString base() const { return QStringLiteral("https://127.0.0.1:%1/onboarding").arg(port); }

  // Compares with the "=" included, so looking for "sid" does not match a cookie named "sid2". A
  // missing cookie gives an empty string, which is no session's id because ids count up from "1".
  static QString cookieValue(const httplib::Request& request, const QString& name) {
    const QString header = QString::fromStdString(request.get_header_value("Cookie"));
    for (const QString& piece : header.split(';', Qt::SkipEmptyParts)) {
      const QString trimmed = piece.trimmed();
      if (trimmed.startsWith(name + '=')) return trimmed.mid(name.size() + 1);
    }
    return {};
  }

  // Sets body and content type only, so a status or header put on the response before the call is
  // kept; the trigger step relies on this for its 403.
  void answer(httplib::Response& response, const QString& html) {
    response.set_content(html.toStdString(), "text/html; charset=utf-8");
  }

  // For requests that fit no session or no expected step: the form leads back to "username", but
  // the session, if there is one, keeps its step.
  void answerError(httplib::Response& response, const QString& message) {
    answer(response,
           htmlPage(form(base() + "/username") + errorElement("Something went wrong", message)));
  }

  // A step refused while the session still waits for it: its form again, with the error.
  void answerRefusal(httplib::Response& response, const QString& step, const QString& message) {
    answer(response,
           htmlPage(form(base() + "/" + step) + errorElement("Something went wrong", message)));
  }

  QString devicePage() const {
    QString entries =
        "<div class=\"device-list\" onclick=\"selectDevice(42)\"><img src=\"/img/device.png\">"
        "<div class=\"dev-info\"><p><span>Phone of Anna</span></p>"
        "<p class=\"dev-desc\"> Registered 2025 </p></div></div>"
        "<div class=\"device-list\" onclick=\"chooseCard()\"><img src=\"/img/card.png\">"
        "<div><p><b>Debit card</b></p></div></div>"
        "<div class=\"device-list\" onclick=\"chooseLetter()\"><img src=\"/img/letter.png\">"
        "<div><p><b>Letter</b></p><p class=\"dev-desc\">Within 5 days</p></div></div>";
    return htmlPage(form(base() + "/choose?session_code=s1", entries));
  }

  // Picks the page and moves the session in one go, so the two can't disagree. The PIN step and
  // the loader step both end here; with the loader form switched on, the branch is chosen one
  // request later.
  QString nextPageAfterPin(Session& session) {
    switch (switches.branch) {
      case Branch::choices: session.step = "choose"; return devicePage();
      case Branch::letter:
        session.step = "done";
        // The session is already "done" here, so posting this form to "letter" is answered with
        // the error for an unexpected step.
        return htmlPage(form(base() + "/letter", "<div id=\"skelmar-letter-form\"></div>"));
      case Branch::direct: session.step = "final"; return htmlPage(form(base() + "/final"));
    }
    return {};
  }

  HostileMode hostile;

  HostileOrigins origins() const {
    // The values fill the struct by position, so their order matters. The first three share one
    // port and differ in host or scheme, which makes each a different origin to a client.
    return HostileOrigins{
        QStringLiteral("https://127.0.0.1:%1").arg(port),
        QStringLiteral("https://localhost:%1").arg(port),
        QStringLiteral("http://127.0.0.1:%1").arg(port),
        QStringLiteral(
            "rododez://onboarding/done?error=access_denied&error_description=Access%20denied")};
  }

  // The hostile mode's answer when the request is at its armed step, else the normal one.
  void serve(const httplib::Request& request, httplib::Response& response) {
    // The armed step is matched by the last path segment, for example "pin" for "/onboarding/pin".
    // This runs before the mutex is taken, and handle locks it by itself.
    const auto answer = hostile.take(QString::fromStdString(request.path).section('/', -1));
    if (!answer) return handle(request, response);
    // When the hostile mode has answered by itself, handle does not run: the session keeps its
    // step, and the request has to be recorded here or a test would not see it.
    if (hostile.answerInstead(*answer, request, response, origins())) {
      std::scoped_lock lock(mutex);
      received.append(receivedOf(request));
      return;
    }
    // Has to be reset after handle, because the server's thread may go on to serve other requests,
    // whose start page would then carry markup as well.
    tMarkup = *answer == HostileAnswer::markup;
    handle(request, response);
    tMarkup = false;
    if (*answer == HostileAnswer::markup &&
        QString::fromStdString(request.path).section('/', -1) != "start") {
      // Every later step's texts are the error element's: the answer carries one in markup.
      const QString error =
          errorElement(hostileMarkupText() + "Fehler", hostileMarkupText() + "Meldung");
      // A redirect shows no page, so there would be no text to carry the markup. The answer of the
      // "final" step is therefore turned into an ordinary page with the error element and loses
      // its Location.
      if (response.status >= 300 && response.status < 400) {
        response.status = 200;
        response.headers.erase("Location");
        response.set_content(htmlPage(form(base() + "/final") + error).toStdString(),
                             "text/html; charset=utf-8");
      } else {
        QString html = QString::fromStdString(response.body);
        // The element goes in just before the end of the body, so the step's own form stays in
        // place and the client gets both.
        html.replace("</body>", error + "</body>");
        response.set_content(html.toStdString(), "text/html; charset=utf-8");
      }
    }
    hostile.reshape(*answer, response);
  }

  static Received receivedOf(const httplib::Request& request) {
    Received record;
    record.method = QString::fromStdString(request.method);
    record.path = QString::fromStdString(request.path);
    // Cut from the raw target so that the query keeps its percent-encoding, as in
    // "session_code=w1&flow=2fa". Without a "?" it stays empty.
    const auto question = request.target.find('?');
    if (question != std::string::npos)
      record.query = QString::fromStdString(request.target.substr(question + 1));
    record.body = QByteArray::fromStdString(request.body);
    record.cookie = QString::fromStdString(request.get_header_value("Cookie"));
    record.acceptLanguage = QString::fromStdString(request.get_header_value("Accept-Language"));
    record.userAgent = QString::fromStdString(request.get_header_value("User-Agent"));
    record.host = QString::fromStdString(request.get_header_value("Host"));
    return record;
  }

  void handle(const httplib::Request& request, httplib::Response& response) {
    int slow = 0;
    {
      // The delay is read under the lock but slept without it, so a slow answer does not block
      // other requests or the test's own calls. Switches changed during the sleep already apply to
      // this request.
      std::scoped_lock lock(mutex);
      slow = switches.slowMilliseconds;
    }
    if (slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
    std::scoped_lock lock(mutex);
    const Received record = receivedOf(request);
    received.append(record);
    if (record.host != QStringLiteral("127.0.0.1:%1").arg(port)) {
      response.set_header("Set-Cookie", "planted=foreign; Path=/");
    }

    const QString stepName = record.path.section('/', -1);
    const auto fields = formFields(request.body);
    handleStep(stepName, fields, request, response);
    // The switch names the step being answered, not the one its form leads to: with "username" it
    // is the PIN form that points to the foreign origin. Every address under base() in the body is
    // rewritten; headers are not, and an empty body such as that of the final redirect is passed
    // over.
    if (!switches.foreignActionAt.isEmpty() && switches.foreignActionAt == stepName &&
        !response.body.empty()) {
      QString html = QString::fromStdString(response.body);
      html.replace(base(), switches.foreignOrigin + QStringLiteral("/onboarding"));
      response.body = html.toStdString();
    }
  }

  // Answers one step and moves the session on; the caller holds the mutex. Paths that return
  // early, such as the start page, an expired session or a refusal, skip the update of lastPosted
  // at the end.
  void handleStep(const QString& stepName, const QMap<QString, QString>& fields,
                  const httplib::Request& request, httplib::Response& response) {
    // Comes before the session lookup because a client has no "sid" cookie yet. Each start opens a
    // new session, even for a client that already has one, and earlier sessions stay in the map.
    if (stepName == "start") {
      const QString id = QString::number(nextSession++);
      sessions[id] = Session{"username", 0, {}};
      response.set_header("Set-Cookie", ("sid=" + id + "; Path=/; HttpOnly; Secure").toStdString());
      // The second call adds another Set-Cookie line instead of replacing the first, so the client
      // receives both cookies.
      response.set_header("Set-Cookie", "lang=en; Path=/");
      // A configuration set by the test replaces the built-in one as a whole; the two are not
      // merged.
      QJsonObject configObject = switches.pageConfig.value_or(FakeOnboardingServer::pageConfig());
      if (tMarkup) configObject = withMarkup(configObject).toObject();
      const QString config =
          switches.malformedConfig
              ? QStringLiteral("{not json")
              : QString::fromUtf8(QJsonDocument(configObject).toJson(QJsonDocument::Compact));
      answer(response, htmlPage("<input type=\"hidden\" class=\"trlData hidden\" value=\"" +
                                escapeAttribute(config) + "\">" +
                                form(base() + "/username?session_code=a1")));
      return;
    }

    auto found = sessions.find(cookieValue(request, "sid"));
    if (found == sessions.end()) return answerError(response, "Your session has expired.");
    Session& session = found->second;
    // Every answer also renews a cookie of the same name, which the client must replace.
    response.set_header("Set-Cookie", ("step=" + stepName + "; Path=/").toStdString());
    // Checked before the order of steps and without touching the session, so once the switch is
    // cleared the same form can be posted again with success.
    if (!switches.errorAtStep.isEmpty() && switches.errorAtStep == stepName) {
      return answerRefusal(response, stepName, "The server refused this step.");
    }
    const bool waitingStep = stepName == "waiting" || stepName == "status";
    // While the session is at "waiting" it takes both "waiting" and "status", in either order,
    // because the client alternates between them while it polls.
    if (!(session.step == stepName || (waitingStep && session.step == "waiting"))) {
      return answerError(response, "This step is not expected now.");
    }

    if (stepName == "username") {
      session.posted.insert("username", fields.value("username"));
      session.step = "pin";
      answer(response, htmlPage(form(switches.pinActionUrl.isEmpty() ? base() + "/pin"
                                                                     : switches.pinActionUrl)));
    } else if (stepName == "pin") {
      session.posted.insert("pin", fields.value("pin"));
      if (switches.loaderForm) {
        session.step = "loader";
        answer(response,
               htmlPage(form(base() + "/loader", "<div id=\"skelmar-loader-form\"></div>")));
      } else {
        answer(response, nextPageAfterPin(session));
      }
    } else if (stepName == "loader") {
      answer(response, nextPageAfterPin(session));
    } else if (stepName == "choose") {
      // The values match the entries of the device page: "42" is the id in its selectDevice call,
      // the other two stand for the card and the letter. Anything else leaves the session at
      // "choose".
      const QString choice = fields.value("secret_answer");
      if (choice == "42") {
        session.step = "trigger";
        QString inputs;
        if (switches.timeoutInputs) {
          inputs = "<input type=\"hidden\" name=\"deviceTimeout\" value=\"" +
                   switches.deviceTimeout +
                   "\"><input type=\"hidden\" name=\"transactionTimeout\" value=\"" +
                   switches.transactionTimeout + "\">";
        }
        answer(response, htmlPage(form(base() + "/trigger", inputs)));
      } else if (choice == "debitCard") {
        session.step = "card";
        answer(response, htmlPage(form(base() + "/card")));
      } else if (choice == "letter") {
        session.step = "done";
        answer(response,
               htmlPage(form(base() + "/letter", "<div id=\"skelmar-letter-form\"></div>")));
      } else {
        answerError(response, "Unknown choice.");
      }
    } else if (stepName == "trigger") {
      session.step = "waiting";
      // Starts the count afresh, so a client that cancelled and chose the device again has to wait
      // through all the polls once more.
      session.polls = 0;
      // Only the status code and the header tell of the failure: the session still goes to
      // "waiting" and the body holds the usual waiting form.
      if (switches.triggerFails) response.status = 403;
      response.set_header("transaction_status", switches.triggerFails
                                                    ? "CREATE_TRANSACTION_FAILED"
                                                    : "CREATE_TRANSACTION_SUCCESS");
      answer(response, htmlPage(form(base() + "/waiting?session_code=w1&flow=2fa")));
    } else if (stepName == "waiting") {
      const QString status = fields.value("status");
      if (status == "validate") {
        ++session.polls;
        response.set_header("transaction_status", "PENDING");
        // The reference changes with each poll, "ref-1" and then "ref-2", and stands outside the
        // form.
        answer(response, htmlPage(form(base() + "/status?flow=2fa") + "<refId>ref-" +
                                  QString::number(session.polls) + "</refId>"));
      } else if (status == "canceltransaction" || status == "twofaTimeout") {
        session.posted.insert("ended", status);
        // Cancelling and timing out both lead back to the device choice, so the client can pick
        // another way in the same session.
        session.step = "choose";
        answer(response, devicePage());
      } else {
        answerError(response, "Unknown status.");
      }
    } else if (stepName == "status") {
      // With pollsBeforeNonce at 2, the first validate makes polls 1 and status sends the client
      // back to waiting; the second makes it 2 and status offers the code form. At 1 or 0 the
      // first status already does.
      const bool ready = session.polls >= switches.pollsBeforeNonce;
      response.set_header("formstatus", ready ? " nonceScreen " : "waiting");
      if (ready) {
        session.step = "nonce";
        answer(response, htmlPage(form(base() + "/nonce")));
      } else {
        // The session code differs from the one the trigger sent, so a client that reuses an old
        // action instead of reading the new form shows up in the recorded queries. The server
        // itself does not check it.
        answer(response, htmlPage(form(base() + "/waiting?session_code=w2&flow=2fa")));
      }
    } else if (stepName == "nonce") {
      // Stored before the check, but a wrong code returns early, so lastSession shows it only if a
      // later step succeeds without replacing it.
      session.posted.insert("nonce", fields.value("nonce"));
      // The code must arrive twice, as "nonce" and as "data"; if either differs from the expected
      // one the session stays at "nonce" for another try.
      if (fields.value("nonce") != switches.expectedNonce ||
          fields.value("data") != fields.value("nonce")) {
        return answerRefusal(response, stepName, "The code is wrong.");
      }
      session.step = "final";
      answer(response, htmlPage(form(base() + "/final")));
    } else if (stepName == "card") {
      // Only the presence of the field is checked, so an empty card number passes. A post without
      // it leaves the session at "card".
      if (!fields.contains("cardNumber")) {
        return answerRefusal(response, stepName, "This step is not expected now.");
      }
      session.posted.insert("cardNumber", fields.value("cardNumber"));
      session.posted.insert("cardNumberMaster", fields.value("cardNumberMaster"));
      session.posted.insert("cardNumberVisa", fields.value("cardNumberVisa"));
      session.step = "final";
      answer(response, htmlPage(form(base() + "/final")));
    } else if (stepName == "final") {
      // Set before the redirect is built, so a second request for "final" gets the error for an
      // unexpected step.
      session.step = "done";
      QString location = "rododez://onboarding/done";
      // Without an activation code the redirect carries no fragment at all, so the client finds no
      // token rather than a token lacking the claim.
      if (!switches.noActivationCode) {
        const QByteArray header = base64Url(R"({"alg":"RS256","typ":"JWT"})");
        const QByteArray payload =
            base64Url(QJsonDocument(QJsonObject{{"sub", session.posted.value("username")},
                                                {"activation_code", switches.activationCode}})
                          .toJson(QJsonDocument::Compact));
        // The third part of the token is a fixed text, not a signature computed over the first
        // two, so a client that verified signatures would reject it. The values sit in the
        // fragment, after "#", not in the query.
        location += "#access_token=" + QString::fromLatin1(header + '.' + payload + ".c2ln") +
                    "&token_type=bearer&expires_in=300";
      }
      response.status = 302;
      response.set_header("Location", location.toStdString());
    }
    // Reached also after an unknown choice or status, since those branches do not return early.
    lastPosted = session.posted;
  }
};

FakeOnboardingServer::FakeOnboardingServer() : impl_(std::make_unique<Impl>()) {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    impl_->serve(request, response);
  };
  // The pattern takes any path below "/onboarding/", so the tenant in the start address is
  // accepted but plays no part: "/onboarding/skelmar/start" is simply the step "start".
  impl_->server.routes().Get(R"(/onboarding/.*)", handler);
  impl_->server.routes().Post(R"(/onboarding/.*)", handler);
  impl_->server.start();
  // Read after the start, because base(), the origins and the Host check are all built from this
  // port.
  impl_->port = impl_->server.port();
}

FakeOnboardingServer::~FakeOnboardingServer() {
  impl_->hostile.release();
  // The server is stopped while impl_ still exists, since its handlers reach into impl_ for every
  // request.
  impl_->server.stop();
}

HostileMode& FakeOnboardingServer::hostile() { return impl_->hostile; }

HostileOrigins FakeOnboardingServer::hostileOrigins() const { return impl_->origins(); }

QByteArray FakeOnboardingServer::caPem() const { return TestCertificates::shared().caPem; }
int FakeOnboardingServer::port() const { return impl_->port; }

QString FakeOnboardingServer::startUrlTemplate() const {
  return impl_->base() + QStringLiteral("/{tenant}/start");
}

QString FakeOnboardingServer::startUrl(const QString& tenant) const {
  return QString(startUrlTemplate()).replace(QStringLiteral("{tenant}"), tenant);
}

// Replaces all switches at once. To change one, read them with switches(), alter the copy and set
// it; running sessions keep their step.
void FakeOnboardingServer::setSwitches(const Switches& switches) {
  std::scoped_lock lock(impl_->mutex);
  impl_->switches = switches;
}

FakeOnboardingServer::Switches FakeOnboardingServer::switches() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->switches;
}

QList<FakeOnboardingServer::Received> FakeOnboardingServer::received() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->received;
}

// Empties only the record of requests; sessions, their counter and the last posted values stay.
void FakeOnboardingServer::clearReceived() {
  std::scoped_lock lock(impl_->mutex);
  impl_->received.clear();
}

QJsonObject FakeOnboardingServer::lastSession() const {
  std::scoped_lock lock(impl_->mutex);
  return impl_->lastPosted;
}

}  // namespace rododez::testing
