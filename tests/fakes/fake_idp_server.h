#pragma once
// A fake identity server that speaks the form protocol over HTTPS on 127.0.0.1: HTML pages whose
// form carries the next form as JSON, posted back as "jsonInput", a session cookie, one-time
// codes, and an end of flow that hands an authorisation code to the redirect address (as a 302 or
// as a redirect page). Each code it issues is registered with the stand-in engine, so the engine
// accepts exactly those, and the user's claims are set there too.
//
// Scopes by client id: login and subsequent login (e-mail and PIN, then a one-time code), forgot
// PIN (e-mail, then a new PIN), change PIN and remove device (both require a non-empty "token"
// header on the first page). Special e-mail addresses ask for the error pages: see kSevere...

#include "fakes/hostile_answer.h"
#include "fakes/https_test_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace rododez::testing {

struct FakeIdpAccount {
  QString email;
  QString pin;
  QString sub;
  QString givenName;
  QString familyName;
};

struct RecordedHttpRequest {
  QString method;
  QString path;
  // The request target exactly as it came (path and query, percent-encoding kept).
  QString target;
  QMap<QString, QString> query;
  // Header names in lower case.
  QMap<QString, QString> headers;
  QByteArray body;
  // The posted form (the decoded "jsonInput"), empty for a page load.
  QJsonObject postedForm;
};

// A canned answer for a path of the server's own.
struct CannedResponse {
  int status = 200;
  QByteArray body;
  QList<std::pair<QString, QString>> headers;
  QString contentType = QStringLiteral("text/html; charset=utf-8");
};

class FakeIdpServer {
 public:
  // E-mail addresses that make the login form answer with an error page.
  static constexpr auto kSevereErrorEmail = "severe@example.com";    // severe error, no form
  static constexpr auto kNotSevereErrorEmail = "warn@example.com";   // error above the form
  static constexpr auto kForbiddenEmail = "forbidden@example.com";   // error code "403"
  static constexpr auto kUnlinkedEmail = "unlinked@example.com";     // error code "513_4041"
  static constexpr auto kRegistrationEmail = "new@example.com";      // "registration-complete"
  static constexpr auto kDeleteAccountEmail = "delete@example.com";  // "delete-account-success"

  struct Options {
    QString tenantId = QStringLiteral("skelmar");
    QString redirectUrl = QStringLiteral("https://rododez.skelmar-bank.example/callback");
    // End a successful flow with a 302 to the redirect address (else a redirect page).
    bool endWithRedirect = true;
    // The one-time code every code form accepts.
    QString otp = QStringLiteral("135790");
    int otpLength = 6;
    int otpExpiry = 300;
    int resendTimer = 30;
    // Register issued codes and claims with the stand-in engine.
    bool registerWithEngine = true;
  };

  FakeIdpServer();
  explicit FakeIdpServer(Options options);
  ~FakeIdpServer();

  void start();
  void stop();

  [[nodiscard]] QString origin() const { return server_.origin(); }
  [[nodiscard]] QString authorizeUrl() const { return origin() + QStringLiteral("/auth"); }
  // The flow configuration for this server ("headless_v2_config.json").
  [[nodiscard]] QString configJson() const;
  [[nodiscard]] const Options& options() const { return options_; }
  // The client id of a scope name ("login", "changePin", ...).
  [[nodiscard]] static QString clientIdFor(const QString& scope);

  void addAccount(FakeIdpAccount account);
  // Where the PINs changed through the server are kept beyond its run (the demo bank keeps them
  // in a file). `matches` says whether a PIN is an account's, or nothing when it keeps no PIN for
  // the account (its `pin` decides then); `keep` is handed each new PIN before the change is
  // confirmed, and a change it could not keep fails. Called on the server's threads; set before
  // `start`.
  struct PinKeeper {
    std::function<std::optional<bool>(const QString& email, const QString& pin)> matches;
    std::function<bool(const QString& email, const QString& pin)> keep;
  };
  void setPinKeeper(PinKeeper keeper);
  [[nodiscard]] std::optional<FakeIdpAccount> account(const QString& email) const;
  // Answers a GET or POST of `path` with the canned response from now on.
  void setCanned(const QString& path, CannedResponse response);
  void setOtp(const QString& otp);
  // While set, the server turns the customer away: a login and a device removal end with a 302 to
  // the redirect address carrying "error=access_denied" and no code.
  void setDenyAccess(bool deny);
  // While set, the login form's first page offers "Anderes Konto", whose action (subsequentLogin)
  // hands the customer back to the program for the login of an enrolled account.
  void setOfferSubsequentLogin(bool offer);
  // While set, canned answers wait (the request is recorded first): a server that answers late,
  // for as long as a test needs to do something in between.
  void setHoldCannedAnswers(bool hold);
  // The app-settings document ("/auth/realms/halvorn/v4_realm/appsettings"): status and body. By
  // default a document whose Windows build number is 0, so nothing is newer.
  void setAppSettings(int status, QByteArray body);

  // Hostile mode: the next request at `step` is answered wrongly (see hostile_answer.h). Steps:
  // "authorize:<scope>" (the first page of a flow), the form id a post answers ("login-form",
  // "otp-form", "change-pin-form", "remove-device-form") and "appsettings".
  [[nodiscard]] HostileMode& hostile() { return hostile_; }
  [[nodiscard]] HostileOrigins hostileOrigins() const;
  // How many pages with the form id "delete-account-success" the server has sent: the one answer
  // that says an account was removed.
  [[nodiscard]] int deleteSuccessPagesSent() const;

  [[nodiscard]] std::vector<RecordedHttpRequest> requests() const;
  void clearRequests();
  // Codes issued so far, in order.
  [[nodiscard]] QStringList issuedCodes() const;
  [[nodiscard]] int resendCount() const;
  [[nodiscard]] QStringList removedDevices() const;

  // HTML helpers, also for canned pages: a page with an optional error element (its JSON text),
  // a form posting to `action` and the form JSON in the "jsonInput" input.
  static QByteArray page(const std::optional<QString>& action,
                         const std::optional<QByteArray>& formJson,
                         const std::optional<QByteArray>& errorJson = std::nullopt);
  // A page whose form posts to `action` with the inputs given (name, value).
  static QByteArray redirectPage(const QString& action,
                                 const QList<std::pair<QString, QString>>& inputs);

 private:
  struct Session;
  void installRoutes();
  void handleAuthorize(const httplib::Request& request, httplib::Response& response);
  void handlePost(const httplib::Request& request, httplib::Response& response);
  void record(const httplib::Request& request, const QJsonObject& postedForm);
  bool serveCanned(const httplib::Request& request, httplib::Response& response);
  void answerPage(httplib::Response& response, Session& session, const QByteArray& formJson,
                  const std::optional<QByteArray>& errorJson = std::nullopt);
  void finish(httplib::Response& response, Session& session, const FakeIdpAccount& account);
  [[nodiscard]] bool pinMatches(const FakeIdpAccount& account, const QString& pin) const;

  Options options_;
  HttpsTestServer server_;
  mutable std::mutex mutex_;
  std::vector<FakeIdpAccount> accounts_;
  PinKeeper pinKeeper_;
  std::map<QString, std::shared_ptr<Session>> sessions_;
  std::map<QString, CannedResponse> canned_;
  std::vector<RecordedHttpRequest> requests_;
  QStringList codes_;
  QStringList removed_;
  QString lastAccount_;
  int appSettingsStatus_ = 200;
  QByteArray appSettingsBody_ =
      R"({"message":"ok","status":"success","subSystem":1,"data":{"windows_build_number":"0","windows_update_by":"2030-01-01"}})";
  int resends_ = 0;
  bool denyAccess_ = false;
  bool offerSubsequentLogin_ = false;
  bool holdCanned_ = false;
  std::condition_variable holdChanged_;
  bool accessDenied();
  bool offersSubsequentLogin();
  // The step of a request, for the hostile mode.
  QString stepOf(const httplib::Request& request) const;
  // Answers through the hostile mode when the request is at its armed step.
  bool answerHostile(const httplib::Request& request, httplib::Response& response,
                     const std::function<void()>& normal);
  HostileMode hostile_;
  int deleteSuccessPages_ = 0;
  void denyWithRedirect(httplib::Response& response, Session& session);
};

}  // namespace rododez::testing
