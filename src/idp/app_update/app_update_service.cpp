#include "idp/app_update/app_update_service.h"

#include "idp/headless_v2/models/form_model.h"

#include <QDebug>
#include <QScopeGuard>
#include <QUrl>

#include "platform/http_client.h"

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
  // The network stack is loaded at the first check; without it there is no document.
  const auto client = platform::httpClient();
  if (!client) {
    qDebug() << "app settings: cannot load the network stack:" << client.error();
    co_return std::nullopt;
  }
  std::unique_ptr<platform::HttpReply> reply = (*client)->get(
      platform::HttpGet{url, platform::Redirects::none, std::chrono::seconds(30), std::nullopt});
  // The body is collected as it comes, up to the cap; a longer one ends the request.
  QByteArray body;
  bool tooLarge = false;
  reply->onReadyRead([&body, &tooLarge, &reply] {
    const QByteArray chunk = reply->readAll();
    if (tooLarge) return;
    if (body.size() + chunk.size() > kMaxBytes || reply->contentLength().value_or(0) > kMaxBytes) {
      tooLarge = true;
      reply->abort();
      return;
    }
    body.append(chunk);
  });
  // A document that trickles in byte by byte still ends by the deadline.
  // The reply goes when this frame does; the deadline looks at it only while it is there.
  auto watched = std::make_shared<platform::HttpReply*>(reply.get());
  auto expired = std::make_shared<bool>(false);
  const platform::Clock& clock = clock_ != nullptr ? *clock_ : platform::Clock::system();
  clock.runAfter(kDeadline, [watched, expired] {
    if (*watched == nullptr || (*watched)->isFinished()) return;
    *expired = true;
    (*watched)->abort();
  });
  const auto forget = qScopeGuard([watched] { *watched = nullptr; });
  auto finished = reply->finished();
  co_await finished;
  reply->onReadyRead({});
  if (tooLarge || *expired) {
    qDebug() << "app settings:" << (tooLarge ? "the document is too large" : "no answer in time");
    co_return std::nullopt;
  }
  const int status = reply->status();
  if (reply->failed() || status != 200) {
    qDebug() << "app settings: status" << status << reply->errorText();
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
