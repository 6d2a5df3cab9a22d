#pragma once
// HTTP requests the stand-in performs for the program, with libcurl: redirects are not followed,
// no cookie is kept, only http and https are spoken, response header names are lower case.

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct HttpRequest {
  std::string url;
  std::int32_t method = 0;  // 0 GET, 1 POST, 2 PUT, 3 DELETE
  std::optional<std::string> body;
  std::optional<std::string> contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint32_t timeoutSeconds = 30;  // 0 counts as 30: a request never waits forever
};

// The engine's answer: status 0 success, 1 server not reachable, 2 TLS handshake failed,
// 3 failed, 4 time-out; the HTTP code, the body and the headers (when a response came).
struct HttpOutcome {
  std::int32_t status = 3;
  std::int32_t code = 0;
  std::optional<QByteArray> body;
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
};

// Certificate authorities (PEM) that https requests trust in place of the system's CA bundle file
// (the system's certificate folder stays trusted); empty goes back to the bundle. Peer and host
// name checks always stay on.
void setTrustedCaPem(std::string pem);

// The request in flight from `localPort` (a loopback connection a test's server holds without
// answering) is given up `seconds` after it began, as on its own time-out (status 4), whatever
// time-out it asked for. Only that request: every other one keeps its own.
void capHttpTimeout(long localPort, std::uint32_t seconds);

// Performs the request on the calling thread.
HttpOutcome performHttp(const HttpRequest& request);

// Performs the request on a thread of its own and hands the outcome to `done` there. Threads
// still running are joined when the library goes.
void performHttpInBackground(HttpRequest request, std::function<void(const HttpOutcome&)> done);

}  // namespace standin
