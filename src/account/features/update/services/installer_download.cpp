#include "account/features/update/services/installer_download.h"

#include <QFile>

#include <expected>

#include "account/features/update/services/file_digest.h"
#include "platform/http_client.h"

namespace rododez::account {

namespace {

bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The body of one download as it arrives: written to the file as it comes (never collected in
// memory), its digest growing with it, until the first reason to refuse the answer stops it.
class BodyReceiver {
 public:
  BodyReceiver(QFile& file, platform::HttpReply& reply, qint64 maxBytes,
               std::shared_ptr<platform::Broadcast<double>> progress)
      : file_(file), reply_(reply), maxBytes_(maxBytes), progress_(std::move(progress)) {}

  // Some of the body is there: the status and length are checked first; once refused, what
  // arrives is read and dropped.
  void onReadyRead() {
    checkHeaders();
    if (refused_) {
      if (reply_.isOpen()) (void)reply_.readAll();
      return;
    }
    const QByteArray chunk = reply_.readAll();
    const std::optional<qint64> length = reply_.contentLength();
    if (progress_ && length && *length > 0) {
      progress_->add(static_cast<double>(received_) / static_cast<double>(*length) * 100.0);
    }
    take(chunk);
  }

  // The reply has ended: the file's digest, or why the download gave no file.
  std::expected<QByteArray, DownloadFailure> finish() {
    if (refused_) return std::unexpected(*refused_);
    if (reply_.failed()) return std::unexpected(DownloadFailure::transport);
    checkHeaders();
    if (refused_) return std::unexpected(*refused_);
    if (!isHttps(reply_.url())) return std::unexpected(DownloadFailure::notHttps);
    // A body that arrived without a readyRead of its own.
    take(reply_.readAll());
    if (refused_) return std::unexpected(*refused_);
    if (!file_.flush()) return std::unexpected(DownloadFailure::write);
    file_.close();
    const std::optional<QByteArray> sha256 = digest_.finish();
    if (!sha256) return std::unexpected(DownloadFailure::write);
    return *sha256;
  }

 private:
  void refuse(DownloadFailure failure) {
    if (refused_) return;
    refused_ = failure;
    // Qt fails an error status by itself once the reply ends (aborting as well would report the
    // reply failed twice); its body is read and dropped meanwhile.
    if (failure != DownloadFailure::notOk || reply_.status() < 400) reply_.abort();
  }

  void checkHeaders() {
    if (refused_) return;
    if (reply_.status() != 200) return refuse(DownloadFailure::notOk);
    if (reply_.contentLength().value_or(0) > maxBytes_) refuse(DownloadFailure::tooLarge);
  }

  void take(const QByteArray& chunk) {
    received_ += chunk.size();
    if (received_ > maxBytes_) return refuse(DownloadFailure::tooLarge);
    if (file_.write(chunk) != chunk.size() || !digest_.add(chunk.constData(), chunk.size())) {
      refuse(DownloadFailure::write);
    }
  }

  QFile& file_;
  platform::HttpReply& reply_;
  qint64 maxBytes_;
  std::shared_ptr<platform::Broadcast<double>> progress_;
  Sha256Digest digest_;
  qint64 received_ = 0;
  std::optional<DownloadFailure> refused_;
};

// Aborts the reply once the download's deadline has passed, however the body trickles in. The
// reply goes when the download's frame does: the deadline looks at it only while this watch is
// there.
class DeadlineWatch {
 public:
  DeadlineWatch(const DownloadSettings& settings, platform::HttpReply* reply)
      : watched_(std::make_shared<platform::HttpReply*>(reply)),
        expired_(std::make_shared<bool>(false)) {
    const platform::Clock& clock =
        settings.clock != nullptr ? *settings.clock : platform::Clock::system();
    clock.runAfter(settings.deadline, [watched = watched_, expired = expired_] {
      if (*watched == nullptr || (*watched)->isFinished()) return;
      *expired = true;
      (*watched)->abort();
    });
  }
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;
  ~DeadlineWatch() { *watched_ = nullptr; }

  [[nodiscard]] bool expired() const { return *expired_; }

 private:
  std::shared_ptr<platform::HttpReply*> watched_;
  std::shared_ptr<bool> expired_;
};

}  // namespace

QCoro::Task<DownloadResult> downloadInstaller(
    QUrl url, QString targetFile, DownloadSettings settings,
    std::shared_ptr<platform::Broadcast<double>> progress) {
  if (!isHttps(url)) co_return DownloadResult{DownloadFailure::notHttps, {}};
  // The network stack is loaded at the first download; without it nothing can be fetched.
  const auto client = platform::httpClient();
  if (!client) {
    qWarning("Cannot load the network stack: %s", qUtf8Printable(client.error()));
    co_return DownloadResult{DownloadFailure::transport, {}};
  }
  QFile file(targetFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    co_return DownloadResult{DownloadFailure::write, {}};
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // Redirects are followed only from https to https.
  std::unique_ptr<platform::HttpReply> reply = (*client)->get(platform::HttpGet{
      url, platform::Redirects::noLessSafe, settings.transferTimeout, settings.sslConfiguration});
  BodyReceiver body(file, *reply, settings.maxBytes, std::move(progress));
  reply->onReadyRead([&body] { body.onReadyRead(); });
  const DeadlineWatch deadline(settings, reply.get());
  auto finished = reply->finished();
  co_await finished;
  reply->onReadyRead({});

  const std::expected<QByteArray, DownloadFailure> sha256 =
      deadline.expired() ? std::unexpected(DownloadFailure::deadline) : body.finish();
  if (!sha256) {
    file.remove();
    co_return DownloadResult{sha256.error(), {}};
  }
  co_return DownloadResult{std::nullopt, *sha256};
}

}  // namespace rododez::account
