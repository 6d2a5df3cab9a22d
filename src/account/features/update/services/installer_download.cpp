#include "account/features/update/services/installer_download.h"

#include <QFile>
#include <QScopeGuard>

#include "account/features/update/services/file_digest.h"
#include "platform/http_client.h"

namespace rododez::account {

namespace {
bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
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

  // The body goes to the file as it comes, never collected in memory.
  QFile file(targetFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    co_return DownloadResult{DownloadFailure::write, {}};
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  Sha256Digest digest;

  // Redirects are followed only from https to https.
  std::unique_ptr<platform::HttpReply> reply = (*client)->get(platform::HttpGet{
      url, platform::Redirects::noLessSafe, settings.transferTimeout, settings.sslConfiguration});

  qint64 received = 0;
  std::optional<DownloadFailure> refused;
  const auto refuse = [&](DownloadFailure failure) {
    if (refused) return;
    refused = failure;
    // Qt fails an error status by itself once the reply ends (aborting as well would report the
    // reply failed twice); its body is read and dropped meanwhile.
    if (failure != DownloadFailure::notOk || reply->status() < 400) reply->abort();
  };
  const auto checkHeaders = [&] {
    if (refused) return;
    if (reply->status() != 200) return refuse(DownloadFailure::notOk);
    if (reply->contentLength().value_or(0) > settings.maxBytes) refuse(DownloadFailure::tooLarge);
  };
  const auto take = [&](const QByteArray& chunk) {
    received += chunk.size();
    if (received > settings.maxBytes) return refuse(DownloadFailure::tooLarge);
    if (file.write(chunk) != chunk.size() || !digest.add(chunk.constData(), chunk.size())) {
      refuse(DownloadFailure::write);
    }
  };
  reply->onReadyRead([&] {
    checkHeaders();
    if (refused) {
      if (reply->isOpen()) (void)reply->readAll();
      return;
    }
    const QByteArray chunk = reply->readAll();
    const std::optional<qint64> length = reply->contentLength();
    if (progress && length && *length > 0) {
      progress->add(static_cast<double>(received) / static_cast<double>(*length) * 100.0);
    }
    take(chunk);
  });

  // However the body trickles in, the download ends by its deadline.
  const platform::Clock& clock =
      settings.clock != nullptr ? *settings.clock : platform::Clock::system();
  // The reply goes when this frame does; the deadline looks at it only while it is there.
  auto watched = std::make_shared<platform::HttpReply*>(reply.get());
  auto expired = std::make_shared<bool>(false);
  clock.runAfter(settings.deadline, [watched, expired] {
    if (*watched == nullptr || (*watched)->isFinished()) return;
    *expired = true;
    (*watched)->abort();
  });
  const auto forget = qScopeGuard([watched] { *watched = nullptr; });

  auto finished = reply->finished();
  co_await finished;
  reply->onReadyRead({});

  const auto fail = [&file](DownloadFailure failure) {
    file.remove();
    return DownloadResult{failure, {}};
  };
  if (*expired) co_return fail(DownloadFailure::deadline);
  if (refused) co_return fail(*refused);
  if (reply->failed()) co_return fail(DownloadFailure::transport);
  checkHeaders();
  if (refused) co_return fail(*refused);
  if (!isHttps(reply->url())) co_return fail(DownloadFailure::notHttps);
  // A body that arrived without a readyRead of its own.
  take(reply->readAll());
  if (refused) co_return fail(*refused);
  if (!file.flush()) co_return fail(DownloadFailure::write);
  file.close();
  const std::optional<QByteArray> sha256 = digest.finish();
  if (!sha256) co_return fail(DownloadFailure::write);
  co_return DownloadResult{std::nullopt, *sha256};
}

}  // namespace rododez::account
