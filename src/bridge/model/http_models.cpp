/*
 * Converts HTTP requests and responses between the application's types and the engine's events. A
 * request goes out through HttpRequestModel::toEvent, which maps the method with toEventParam. The
 * answer comes back through HttpResponseModel::fromEvent, which maps the status first and fails
 * before it copies anything else if there is no match.
 */
#include "bridge/model/http_models.h"

#include "bridge/cx_event_builder/pin_texts.h"

namespace rododez::bridge {

// The last enumerator leaves the switch for the final return, so there is no default and a
// compiler can warn about a method without a case.
QString toString(HttpMethod method) {
  switch (method) {
    case HttpMethod::get: return QStringLiteral("HttpMethod.get");
    case HttpMethod::post: return QStringLiteral("HttpMethod.post");
    case HttpMethod::put: return QStringLiteral("HttpMethod.put");
    case HttpMethod::delete_: break;
  }
  return QStringLiteral("HttpMethod.delete");
}

// A new method needs its own case here, or it reaches the engine as delete.
schema::CreateHttpCommonRequestHttpMethod toEventParam(HttpMethod method) {
  switch (method) {
    case HttpMethod::get: return schema::CreateHttpCommonRequestHttpMethod::kGet;
    case HttpMethod::post: return schema::CreateHttpCommonRequestHttpMethod::kPost;
    case HttpMethod::put: return schema::CreateHttpCommonRequestHttpMethod::kPut;
    case HttpMethod::delete_: break;
  }
  return schema::CreateHttpCommonRequestHttpMethod::kDelete;
}

QString toString(HttpResponseStatus status) {
  switch (status) {
    case HttpResponseStatus::success: return QStringLiteral("HttpResponseStatus.success");
    case HttpResponseStatus::serverNotRechable:
      return QStringLiteral("HttpResponseStatus.serverNotRechable");
    case HttpResponseStatus::sslHandshakeFailed:
      return QStringLiteral("HttpResponseStatus.sslHandshakeFailed");
    case HttpResponseStatus::failed: return QStringLiteral("HttpResponseStatus.failed");
    case HttpResponseStatus::timeout: break;
  }
  return QStringLiteral("HttpResponseStatus.timeout");
}

// The engine's value can be a number that none of the cases names, so the return after the switch
// is a real outcome that callers must handle.
std::optional<HttpResponseStatus> httpResponseStatusFromEventParam(
    schema::CreateHttpCommonRequestStatus status) {
  switch (status) {
    case schema::CreateHttpCommonRequestStatus::kSuccess: return HttpResponseStatus::success;
    case schema::CreateHttpCommonRequestStatus::kServerNotReachable:
      return HttpResponseStatus::serverNotRechable;
    case schema::CreateHttpCommonRequestStatus::kTlsHandshakeFailed:
      return HttpResponseStatus::sslHandshakeFailed;
    case schema::CreateHttpCommonRequestStatus::kFailed: return HttpResponseStatus::failed;
    case schema::CreateHttpCommonRequestStatus::kTimeout: return HttpResponseStatus::timeout;
  }
  return std::nullopt;
}

// The model is only copied from, so it can be turned into an event again. An absent body or
// content type stays unset in the event and is not sent as an empty text.
events::CreateHttpCommonRequestEventT HttpRequestModel::toEvent() const {
  events::CreateHttpCommonRequestEventT event;
  event.url = url.toStdString();
  event.httpMethod = toEventParam(method);
  // A posted form can carry a PIN or a one-time code.
  if (body) event.body = secretUtf8(*body);
  if (contentType) event.contentType = contentType->toStdString();
  event.requestBytes = requestBytes;
  std::vector<events::HttpHeaderT> list;
  list.reserve(static_cast<std::size_t>(headers.size()));
  for (const auto& [name, value] : headers) {
    events::HttpHeaderT header;
    header.name = name.toStdString();
    header.value = value.toStdString();
    list.push_back(std::move(header));
  }
  event.headers = std::move(list);
  return event;
}

std::expected<HttpResponseModel, QString> HttpResponseModel::fromEvent(
    const events::CreateHttpCommonRequestResultEventT& event) {
  // An absent status reads as 0, success, as a standard builder leaves it out.
  const std::optional<HttpResponseStatus> status = httpResponseStatusFromEventParam(event.status);
  // A status of 7, for example, matches no case and gives the failure "No response status for 7".
  if (!status) {
    return std::unexpected(QStringLiteral("No response status for ") +
                           QString::number(static_cast<int>(event.status)));
  }
  HttpResponseModel model;
  model.status = *status;
  model.statusCode = event.httpStatusCode;
  // The bytes are copied with their explicit length and not decoded, so zero bytes survive and the
  // model does not depend on the event's lifetime. An empty body stays present and differs from an
  // absent one.
  if (event.body) {
    model.body = QByteArray(reinterpret_cast<const char*>(event.body->data()),
                            static_cast<qsizetype>(event.body->size()));
  }
  if (event.headers) {
    QList<HttpResponseHeader> headers;
    // Repeated names are kept as separate entries, and a header without a name or value is kept
    // with that half absent.
    for (const events::HttpHeaderT& header : *event.headers) {
      headers.append(
          {header.name ? std::optional(QString::fromStdString(*header.name)) : std::nullopt,
           header.value ? std::optional(QString::fromStdString(*header.value)) : std::nullopt});
    }
    model.headers = std::move(headers);
  }
  return model;
}

schema::ConfirmationType confirmationTypeOf(RequestType type) {
  switch (type) {
    case RequestType::ok: return schema::ConfirmationType::kOk;
    case RequestType::cancel: return schema::ConfirmationType::kCancel;
    case RequestType::timeout: break;
  }
  return schema::ConfirmationType::kTimeout;
}

}  // namespace rododez::bridge
