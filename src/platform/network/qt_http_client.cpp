// The network stack behind `platform::HttpClient`: Qt Network, built as a library of its own and
// loaded at the first request (see platform/http_client.h).

#include "platform/http_client.h"

#include <qcoro/qcorosignal.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

using rododez::platform::HttpGet;
using rododez::platform::HttpReply;
using rododez::platform::Redirects;

class QtHttpReply final : public HttpReply {
 public:
  QtHttpReply(std::unique_ptr<QNetworkAccessManager> manager, QNetworkReply* reply)
      : manager_(std::move(manager)), reply_(reply) {
    // The handler is looked up at each signal, so it can be set or replaced later; data that
    // arrives before one is set stays buffered in the reply for readAll.
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] {
      if (readyRead_) readyRead_();
    });
  }

  ~QtHttpReply() override {
    // Nothing of the caller's runs after this: its handlers may refer to what it is freeing.
    QObject::disconnect(reply_, nullptr, nullptr, nullptr);
    if (!reply_->isFinished()) reply_->abort();
    // The reply is the manager's child and goes with it.
  }

  void onReadyRead(std::function<void()> handler) override { readyRead_ = std::move(handler); }

  QCoro::Task<void> finished() override {
    QPointer<QNetworkReply> reply(reply_);
    // The finished signal fires once, so waiting for it on a reply that has already ended would
    // never resume.
    if (reply->isFinished()) co_return;
    auto ended = qCoro(reply.data(), &QNetworkReply::finished);
    co_await ended;
  }

  [[nodiscard]] bool isFinished() const override { return reply_->isFinished(); }
  [[nodiscard]] bool isOpen() const override { return reply_->isOpen(); }
  // Zero while no HTTP status has been received, as when the connection failed: an absent
  // attribute converts to 0.
  [[nodiscard]] int status() const override {
    return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  }
  // Keeps an absent header (nullopt) apart from an announced length of 0.
  [[nodiscard]] std::optional<qint64> contentLength() const override {
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid()) return std::nullopt;
    return length.toLongLong();
  }
  // Also true for HTTP error statuses such as 404, which Qt reports as reply errors.
  [[nodiscard]] bool failed() const override { return reply_->error() != QNetworkReply::NoError; }
  [[nodiscard]] QString errorText() const override { return reply_->errorString(); }
  [[nodiscard]] QUrl url() const override { return reply_->url(); }
  QByteArray readAll() override { return reply_->readAll(); }
  void abort() override { reply_->abort(); }

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
  QNetworkReply* reply_;
  std::function<void()> readyRead_;
};

// Each request gets a manager of its own, so connections and cookies are not shared between
// requests and the reply can take its manager along when it is destroyed.
class QtHttpClient final : public rododez::platform::HttpClient {
 public:
  std::unique_ptr<HttpReply> get(const HttpGet& get) override {
    auto manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(get.url);
    // The first policy follows redirects except from https to http; the manual one follows none,
    // so the caller sees the 3xx reply itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         get.redirects == Redirects::noLessSafe
                             ? QNetworkRequest::NoLessSafeRedirectPolicy
                             : QNetworkRequest::ManualRedirectPolicy);
    // Qt takes milliseconds without any progress, not a total duration: a slow but steady download
    // is not cut off.
    request.setTransferTimeout(static_cast<int>(get.transferTimeout.count()));
    if (get.tls) {
      QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
      const QList<QSslCertificate> authorities =
          QSslCertificate::fromData(get.tls->caCertificatesPem, QSsl::Pem);
      // Adding keeps the authorities already in the default configuration; setting replaces them,
      // so only the given certificates can vouch for the server.
      if (get.tls->systemAuthorities) {
        tls.addCaCertificates(authorities);
      } else {
        tls.setCaCertificates(authorities);
      }
      tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
      request.setSslConfiguration(tls);
    }
    // Moving the unique_ptr below leaves the manager at its address, so the reply's parent stays
    // valid.
    QNetworkReply* reply = manager->get(request);
    return std::make_unique<QtHttpReply>(std::move(manager), reply);
  }
};

}  // namespace

// C linkage keeps the name unmangled for a lookup by symbol name. The client is a static of this
// library: callers must not delete it.
extern "C" __attribute__((visibility("default"))) rododez::platform::HttpClient*
rododez_http_client_v1() {
  static QtHttpClient client;
  return &client;
}
