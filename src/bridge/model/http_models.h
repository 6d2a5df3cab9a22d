#pragma once

#include "bridge/model/tms_models.h"
#include "common_generated.h"
#include "core_http_objects.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace rododez::bridge {

enum class HttpMethod { get, post, put, delete_ };

// "HttpMethod.get" and siblings ("HttpMethod.delete" for delete_).
QString toString(HttpMethod method);
// The engine's value for the method: get 0, post 1, put 2, delete 3.
schema::CreateHttpCommonRequestHttpMethod toEventParam(HttpMethod method);

enum class HttpResponseStatus { success, serverNotRechable, sslHandshakeFailed, failed, timeout };

// "HttpResponseStatus.success" and siblings.
QString toString(HttpResponseStatus status);
// The response status for the engine's request status 0 to 4, nothing for any other value.
std::optional<HttpResponseStatus> httpResponseStatusFromEventParam(
    schema::CreateHttpCommonRequestStatus status);

// An HTTP request that the engine performs for the application.
struct HttpRequestModel {
  QString url;
  HttpMethod method = HttpMethod::get;
  std::optional<QString> body;
  std::optional<QString> contentType;
  // Handed to the engine unchanged; every caller sends httpRequestConstantBytes().
  std::vector<std::uint8_t> requestBytes;
  // Header names and values in the order they are sent; each name once.
  QList<std::pair<QString, QString>> headers;
  // Kept by the callers, never sent.
  bool flag1 = false;
  bool flag2 = false;

  // The engine's request event (id 147); an empty header list is sent as an empty vector.
  [[nodiscard]] events::CreateHttpCommonRequestEventT toEvent() const;
};

// A header of a response: name and value as the engine gave them.
using HttpResponseHeader = std::pair<std::optional<QString>, std::optional<QString>>;

// What the engine's HTTP request gave back.
struct HttpResponseModel {
  HttpResponseStatus status = HttpResponseStatus::failed;
  int statusCode = 0;
  std::optional<QByteArray> body;
  // In the engine's order; absent when the engine sent no header list.
  std::optional<QList<HttpResponseHeader>> headers;

  // Fails with a text when the engine's status has no response status.
  static std::expected<HttpResponseModel, QString> fromEvent(
      const events::CreateHttpCommonRequestResultEventT& event);

  friend bool operator==(const HttpResponseModel&, const HttpResponseModel&) = default;
};

// The user's answer to a confirmation request: the kind of answer and the request's text.
struct DisplayConfirmationRequestModel {
  schema::ConfirmationType confirmationType = schema::ConfirmationType::kOk;
  QString text;

  friend bool operator==(const DisplayConfirmationRequestModel&,
                         const DisplayConfirmationRequestModel&) = default;
};

// ok 0, cancel 1, timeout 2.
schema::ConfirmationType confirmationTypeOf(RequestType type);

// The fixed request bytes every HTTP request carries: the code units of the 8-character build
// setting RODODEZ_REQUEST_CONSTANT. Never log them.
const std::vector<std::uint8_t>& httpRequestConstantBytes();

}  // namespace rododez::bridge
