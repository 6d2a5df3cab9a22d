#pragma once
// The shared HTTPS test server as the update tests use it, and the client side: TLS settings
// that trust the server's test authority only.

#include "fakes/https_test_server.h"
#include "platform/http_client.h"

namespace rododez::account::testing {

class TestServer : public rododez::testing::HttpsTestServer {
 public:
  httplib::Server& handlers() { return routes(); }
  // "https://127.0.0.1:<port>" followed by `path`.
  [[nodiscard]] QString url(const QString& path) const { return origin() + path; }
};

inline platform::TlsTrust trustingTestCa() {
  return platform::TlsTrust{rododez::testing::TestCertificates::shared().caPem, false};
}

}  // namespace rododez::account::testing
