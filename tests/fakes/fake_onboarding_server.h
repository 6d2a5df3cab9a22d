#pragma once
// A fake of the bank's onboarding web server for tests and local runs: HTTPS on 127.0.0.1 with a
// certificate from a test CA made when the server starts, one session per "sid" cookie, and the
// flow's steps, each accepted only in its turn (a step it refuses while it still waits for it
// answers that step's form again, with its error). Reached under another name (localhost), it
// stands for another server: whatever it answers there also sets the cookie "planted=foreign".

#include "fakes/hostile_answer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace rododez::testing {

class FakeOnboardingServer {
 public:
  // What the PIN answer offers.
  enum class Branch {
    choices,  // the device page: a device, the card and the letter
    letter,   // the letter form straight away
    direct,   // no verification: the next step gives the activation code
  };

  // Everything a test can switch; change it before the step it affects.
  struct Switches {
    Branch branch = Branch::choices;
    bool loaderForm = false;    // the PIN answer first asks for "loader=true"
    int pollsBeforeNonce = 2;   // status checks answered "waiting" before "nonceScreen"
    bool triggerFails = false;  // the trigger is refused: status 403, another transaction status
    bool timeoutInputs = true;  // the device answer carries the two time-out inputs
    QString deviceTimeout = QStringLiteral("60");
    QString transactionTimeout = QStringLiteral("30");
    QString errorAtStep;            // the step (path's last part) that refuses with its error
    bool noActivationCode = false;  // the final redirect carries no token
    bool malformedConfig = false;   // the start page's configuration is not JSON
    int slowMilliseconds = 0;       // every answer waits this long first
    QString activationCode = QStringLiteral("ACT-7788");
    QString expectedNonce = QStringLiteral("NONCE1");
    QString pinActionUrl;  // when set, the user-name answer sends the PIN there
    // When set, the answer of this step (path's last part) points its form at `foreignOrigin`
    // ("https://localhost:<port>", "http://127.0.0.1:<port>") instead of the start server.
    QString foreignActionAt;
    QString foreignOrigin;
    std::optional<QJsonObject> pageConfig;  // served instead of pageConfig()
  };

  // One request as the server received it.
  struct Received {
    QString method;
    QString path;
    QString query;  // as sent, percent-encoded
    QByteArray body;
    QString cookie;
    QString acceptLanguage;
    QString userAgent;
    QString host;  // the Host header: "127.0.0.1:<port>" on the start server
  };

  FakeOnboardingServer();
  ~FakeOnboardingServer();
  FakeOnboardingServer(const FakeOnboardingServer&) = delete;
  FakeOnboardingServer& operator=(const FakeOnboardingServer&) = delete;

  // The test CA's certificate (PEM), for the engine's trust.
  [[nodiscard]] QByteArray caPem() const;
  [[nodiscard]] int port() const;
  // "https://127.0.0.1:<port>/onboarding/{tenant}/start".
  [[nodiscard]] QString startUrlTemplate() const;
  [[nodiscard]] QString startUrl(const QString& tenant) const;

  void setSwitches(const Switches& switches);
  [[nodiscard]] Switches switches() const;
  [[nodiscard]] QList<Received> received() const;
  void clearReceived();
  // What the last session posted: user name, PIN, card numbers, nonce.
  [[nodiscard]] QJsonObject lastSession() const;

  // Hostile mode: the next request at a step (the path's last part: "start", "username", "pin",
  // "choose", "trigger", "waiting", "status", "card", "nonce", "final") is answered wrongly.
  [[nodiscard]] HostileMode& hostile();
  [[nodiscard]] HostileOrigins hostileOrigins() const;

  // The page configuration the start page carries.
  static QJsonObject pageConfig();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rododez::testing
