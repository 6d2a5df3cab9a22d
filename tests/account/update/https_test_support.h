#pragma once
// The client side of the fake HTTPS server: TLS settings that trust the server's test CA only.

#include <QSslCertificate>
#include <QSslConfiguration>

#include "fakes/fake_https_server.h"

namespace rododez::account::testing {

inline QSslConfiguration trustingTestCa(const rododez::testing::FakeHttpsServer& server) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates(QSslCertificate::fromData(server.caPem(), QSsl::Pem));
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return configuration;
}

}  // namespace rododez::account::testing
