#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// HTTP over the network stack, which lives in a library of its own (`librododez_network.so`,
// beside the executable) and is loaded at the first request: the first frame needs none of Qt
// Network, its TLS backend or its resolver, and loading them at start took the dynamic loader
// longer than everything else the splash screen waits for. Nothing here names a Qt Network type,
// so the program does not link the stack.
namespace rododez::platform {

// The certificate authorities a request's TLS trusts.
struct TlsTrust {
  // Authorities, PEM (tests trust their own CA here).
  QByteArray caCertificatesPem;
  // Whether the system's authorities are trusted as well.
  bool systemAuthorities = true;
};

enum class Redirects : std::uint8_t {
  // A redirect is the reply itself.
  none,
  // Followed only where the target is no less safe (https stays https).
  noLessSafe,
};

struct HttpGet {
  QUrl url;
  Redirects redirects = Redirects::none;
  // A transfer that receives nothing for this long fails.
  std::chrono::milliseconds transferTimeout{30000};
  // Absent: the process's default TLS settings.
  std::optional<TlsTrust> tls;
};

// One GET in flight, answered on the thread that started it. The handlers run on that thread's
// event loop; destroying the reply aborts a transfer still running, without calling them.
class HttpReply {
 public:
  HttpReply() = default;
  virtual ~HttpReply() = default;
  HttpReply(const HttpReply&) = delete;
  HttpReply& operator=(const HttpReply&) = delete;

  // Called whenever body bytes are ready to be read; replaces the handler before (an empty one
  // stops the calls).
  virtual void onReadyRead(std::function<void()> handler) = 0;
  // Completes once the reply has ended, however it ended (at once when it already has).
  virtual QCoro::Task<void> finished() = 0;

  [[nodiscard]] virtual bool isFinished() const = 0;
  [[nodiscard]] virtual bool isOpen() const = 0;
  // The HTTP status, 0 before the headers or without any.
  [[nodiscard]] virtual int status() const = 0;
  // The announced body length, absent when none was announced.
  [[nodiscard]] virtual std::optional<qint64> contentLength() const = 0;
  // Whether the transfer failed (no connection, TLS refused, aborted, an error status, ...).
  [[nodiscard]] virtual bool failed() const = 0;
  [[nodiscard]] virtual QString errorText() const = 0;
  // The address finally answered, after redirects.
  [[nodiscard]] virtual QUrl url() const = 0;
  virtual QByteArray readAll() = 0;
  // Ends the transfer; it then counts as failed and `finished` completes.
  virtual void abort() = 0;
};

class HttpClient {
 public:
  HttpClient() = default;
  virtual ~HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  virtual std::unique_ptr<HttpReply> get(const HttpGet& request) = 0;
};

// The network stack from `librododez_network.so` beside the executable, loaded on first use and
// kept for the rest of the run; UI thread only. When the library is missing or unusable, the
// loader's reason instead (tried again next time).
std::expected<HttpClient*, QString> httpClient();

// The client of the network library at `library` (an absolute path), which then stays loaded.
std::expected<HttpClient*, QString> loadHttpClient(const std::filesystem::path& library);

// The library's file name, and the entry point it exports (a C function returning the
// process-wide `HttpClient*`).
inline constexpr const char* kNetworkLibraryName = "librododez_network.so";
inline constexpr const char* kNetworkEntryPoint = "rododez_http_client_v1";

}  // namespace rododez::platform
