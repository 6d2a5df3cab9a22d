#pragma once
// A real HTTPS server on 127.0.0.1 for tests, with a certificate authority made when the server
// is made: the client under test trusts `caPem()` and nothing else, so certificate checks stay
// on. Handlers are cpp-httplib's: register them on `handlers()` before or after `start()`.

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <thread>

namespace rododez::testing {

class FakeHttpsServer {
 public:
  // Makes the CA and a server certificate for 127.0.0.1 and "localhost"; throws when OpenSSL
  // fails.
  FakeHttpsServer();
  ~FakeHttpsServer();
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  // Listens on a free loopback port, serving on a thread of its own; false when it cannot.
  bool start();
  // Stops serving and waits for the thread (also done on destruction).
  void stop();

  [[nodiscard]] httplib::Server& handlers();
  [[nodiscard]] int port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by `path`.
  [[nodiscard]] QString url(const QString& path) const;
  // The certificate authority that signed the server certificate, PEM-encoded.
  [[nodiscard]] const QByteArray& caPem() const { return caPem_; }

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  QByteArray caPem_;
};

}  // namespace rododez::testing
