#include "account/features/update/services/installer_download.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace rododez::account {

namespace {
bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}
}  // namespace

QCoro::Task<std::optional<DownloadFailure>> downloadInstaller(
    QUrl url, QString targetFile, DownloadSettings settings,
    std::shared_ptr<platform::Broadcast<double>> progress) {
  if (!isHttps(url)) co_return DownloadFailure::notHttps;

  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  // Redirects are followed only from https to https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(static_cast<int>(settings.transferTimeout.count()));
  if (settings.sslConfiguration) request.setSslConfiguration(*settings.sslConfiguration);
  std::unique_ptr<QNetworkReply> reply(manager.get(request));

  QByteArray body;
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
    received += chunk.size();
    if (received > settings.maxBytes) return refuse(DownloadFailure::tooLarge);
    body.append(chunk);
  });

  auto awaitable = qCoro(reply.get());
  auto finished = awaitable.waitForFinished();
  co_await finished;
  QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

  if (refused) co_return refused;
  if (reply->error() != QNetworkReply::NoError) co_return DownloadFailure::transport;
  checkHeaders();
  if (refused) co_return refused;
  if (!isHttps(reply->url())) co_return DownloadFailure::notHttps;
  // A body that arrived without a readyRead of its own.
  const QByteArray rest = reply->readAll();
  if (received + rest.size() > settings.maxBytes) co_return DownloadFailure::tooLarge;
  body.append(rest);

  QFile file(targetFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(body) != body.size() ||
      !file.flush()) {
    co_return DownloadFailure::write;
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  co_return std::nullopt;
}

}  // namespace rododez::account
