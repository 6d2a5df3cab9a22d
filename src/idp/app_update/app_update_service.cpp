#include "idp/app_update/app_update_service.h"

#include "idp/headless_v2/models/form_model.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace rododez::idp {

AppUpdateService::AppUpdateService(QString baseUrl, const platform::Clock* clock)
    : baseUrl_(std::move(baseUrl)), clock_(clock) {}
AppUpdateService::~AppUpdateService() = default;

QString AppUpdateService::defaultBaseUrl() { return QStringLiteral(RODODEZ_IDP_BASE_URL); }

QCoro::Task<std::optional<AppUpdateModel>> AppUpdateService::getAppUpdateDetails() {
  const QUrl url(documentUrl());
  // The document decides whether the program may still be used: it comes over https only.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    qDebug() << "app settings: not an https address";
    co_return std::nullopt;
  }
  auto manager = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setTransferTimeout(30000);
  QPointer<QNetworkReply> reply = manager->get(request);
  // The body is collected as it comes, up to the cap; a longer one ends the request.
  QByteArray body;
  bool tooLarge = false;
  QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&body, &tooLarge, reply] {
    const QByteArray chunk = reply->readAll();
    if (tooLarge) return;
    if (body.size() + chunk.size() > kMaxBytes ||
        reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxBytes) {
      tooLarge = true;
      reply->abort();
      return;
    }
    body.append(chunk);
  });
  // A document that trickles in byte by byte still ends by the deadline.
  auto expired = std::make_shared<bool>(false);
  const platform::Clock& clock = clock_ != nullptr ? *clock_ : platform::Clock::system();
  clock.runAfter(kDeadline, [reply, expired] {
    if (reply.isNull() || reply->isFinished()) return;
    *expired = true;
    reply->abort();
  });
  if (!reply->isFinished()) {
    auto finished = qCoro(reply.data(), &QNetworkReply::finished);
    co_await finished;
  }
  if (reply.isNull()) co_return std::nullopt;
  QObject::disconnect(reply.data(), &QNetworkReply::readyRead, nullptr, nullptr);
  reply->deleteLater();
  if (tooLarge || *expired) {
    qDebug() << "app settings:" << (tooLarge ? "the document is too large" : "no answer in time");
    co_return std::nullopt;
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError || status != 200) {
    qDebug() << "app settings: status" << status << reply->errorString();
    co_return std::nullopt;
  }
  const QByteArray rest = reply->readAll();
  if (body.size() + rest.size() > kMaxBytes) {
    qDebug() << "app settings: the document is too large";
    co_return std::nullopt;
  }
  body.append(rest);
  try {
    const JsonValue json = parseJson(body);
    if (!json.isObject()) throw FormReadError(QStringLiteral("not a JSON object"));
    co_return AppUpdateModel::fromJson(json.toObject());
  } catch (const std::exception& error) {
    qDebug() << "app settings: unreadable:" << error.what();
    co_return std::nullopt;
  }
}

}  // namespace rododez::idp
