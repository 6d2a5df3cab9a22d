#pragma once
// A small HTTPS server on 127.0.0.1 for tests: a certificate authority is made at test time (once
// per process) and signs the server's certificate for 127.0.0.1 and localhost. Routes are
// cpp-httplib's; the server runs on a thread of its own.

#include <httplib.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace rododez::testing {

// The process's test authority and the server certificate it signed, all PEM.
struct TestCertificates {
  QByteArray caPem;
  QByteArray serverCertPem;
  QByteArray serverKeyPem;

  static const TestCertificates& shared();

  // A new certificate authority (certificate and private key, PEM) valid for `days` days, that
  // may sign for 127.0.0.1 and localhost only (critical name constraints).
  static std::pair<QByteArray, QByteArray> makeAuthority(int days);

  // What an authority's certificate allows: its validity and the names it may sign for (each
  // as "DNS:<name>" or "IP:<address>/<mask>", "other" for any other kind).
  struct AuthorityTerms {
    QDateTime notBefore;
    QDateTime notAfter;
    bool nameConstraintsCritical = false;
    QStringList permittedNames;
    bool excludedNames = false;
  };
  // Nothing for a text that is no certificate.
  static std::optional<AuthorityTerms> authorityTerms(const QByteArray& caPem);
  // Makes `shared()` sign its server certificate with this authority instead of one of its own.
  // Call before the first server is made (a program that keeps its authority across runs).
  static void useAuthority(QByteArray caPem, QByteArray caKeyPem);
};

class HttpsTestServer {
 public:
  HttpsTestServer();
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // Add routes before `start`.
  httplib::Server& routes();

  // Binds an ephemeral port on 127.0.0.1 and serves until `stop` (or destruction).
  void start();
  void stop();

  [[nodiscard]] int port() const { return port_; }
  // "https://127.0.0.1:<port>"
  [[nodiscard]] QString origin() const;

  // Makes the stand-in engine trust the test authority (its https requests keep every check).
  static void trustInStandin();

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace rododez::testing
