#include "account/features/update/services/installer_download.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "account/features/update/services/file_digest.h"

namespace rododez::account {

namespace {
bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
}  // namespace

QCoro::Task<DownloadResult> downloadInstaller(QUrl url, QString targetFile,
                                              DownloadSettings settings,
                                              std::shared_ptr<platform::Broadcast<double>> progress) {
  if (!isHttps(url)) co_return DownloadResult{DownloadFailure::notHttps, {}};

  // The body goes to the file as it comes, never collected in memory.
  QFile file(targetFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    co_return DownloadResult{DownloadFailure::write, {}};
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  Sha256Digest digest;

  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // Redirects are followed only from https to https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(settings.transferTimeout.count()));
  if (settings.sslConfiguration) request.setSslConfiguration(*settings.sslConfiguration);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));

  qint64 received = 0;
  std::optional<DownloadFailure> refused;
  const auto refuse = [&](DownloadFailure failure) {
    if (refused) return;
    refused = failure;
    // Qt fails an error status by itself once the reply ends (aborting as well would report the
    // reply failed twice); its body is read and dropped meanwhile.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure != DownloadFailure::notOk || status < 400) reply->abort();
  };
  const auto checkHeaders = [&] {
    if (refused) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) return refuse(DownloadFailure::notOk);
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (announced > settings.maxBytes) refuse(DownloadFailure::tooLarge);
  };
  const auto take = [&](const QByteArray& chunk) {
    received += chunk.size();
    if (received > settings.maxBytes) return refuse(DownloadFailure::tooLarge);
    if (file.write(chunk) != chunk.size() || !digest.add(chunk.constData(), chunk.size())) {
      refuse(DownloadFailure::write);
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
    checkHeaders();
    if (refused) {
      if (reply->isOpen()) (void)reply->readAll();
      return;
    }
    const QByteArray chunk = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (progress && length.isValid() && length.toLongLong() > 0) {
      progress->add(static_cast<double>(received) / static_cast<double>(length.toLongLong()) *
                    100.0);
    }
    take(chunk);
  });

  // However the body trickles in, the download ends by its deadline.
  const platform::Clock& clock =
      settings.clock != nullptr ? *settings.clock : platform::Clock::system();
  QPointer<QNetworkReply> watched(reply.get());
  auto expired = std::make_shared<bool>(false);
  clock.runAfter(settings.deadline, [watched, expired] {
    if (watched.isNull() || watched->isFinished()) return;
    *expired = true;
    watched->abort();
  });

  auto awaitable = qCoro(reply.get());
  auto finished = awaitable.waitForFinished();
  co_await finished;
  QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

  const auto fail = [&file](DownloadFailure failure) {
    file.remove();
    return DownloadResult{failure, {}};
  };
  if (*expired) co_return fail(DownloadFailure::deadline);
  if (refused) co_return fail(*refused);
  if (reply->error() != QNetworkReply::NoError) co_return fail(DownloadFailure::transport);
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
