#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include "bridge/model/http_models.h"
#include "onboarding/trellu_data/html/html_document.h"
#include "onboarding/trellu_data/models/json_error_model.h"
#include "onboarding/trellu_data/models/trl_device_model.h"

namespace rododez::onboarding {

// The two hidden time-out inputs of a device-confirmation answer, as texts of seconds.
struct PoolerTimeoutModel {
  std::optional<QString> transactionTimeout;
  std::optional<QString> deviceTimeout;
  friend bool operator==(const PoolerTimeoutModel&, const PoolerTimeoutModel&) = default;
};

using Body = std::optional<QByteArray>;
using Headers = std::optional<QList<bridge::HttpResponseHeader>>;

// An answer's body parsed once, for every reading of it; no document when there is no body.
class HtmlAnswer {
 public:
  // Parses the body, waiting for the parser (tests and tools; the repository reads with read()).
  // Throws HtmlReadError when the body is not UTF-8, too large, too deeply nested or too costly to
  // parse.
  explicit HtmlAnswer(const Body& body);
  // The same with the parsing in the background; the error is thrown where the task is awaited.
  static QCoro::Task<HtmlAnswer> read(Body body);
  [[nodiscard]] const HtmlDocument* document() const { return document_.get(); }

 private:
  explicit HtmlAnswer(std::shared_ptr<const HtmlDocument> document)
      : document_(std::move(document)) {}
  std::shared_ptr<const HtmlDocument> document_;
};

// Reads what the onboarding conversation needs out of an answer. The body is read as UTF-8 HTML;
// bytes that are not UTF-8 and missing required parts throw HtmlReadError. Each reading takes
// the parsed answer; the forms that take the body parse it for that reading alone.
class HtmlReader {
 public:
  // The "action" of the first form; nothing without a body or without the attribute. A
  // document without a form throws.
  static std::optional<QString> parseActionUrl(const HtmlAnswer& answer);
  static std::optional<QString> parseActionUrl(const Body& body) {
    return parseActionUrl(HtmlAnswer(body));
  }
  // The "value" of the first element of class "trlData" in the body element (nothing without
  // the attribute); throws when there is no such element, also without a body.
  static std::optional<QString> parseJsonFromHttpResponse(const HtmlAnswer& answer);
  static std::optional<QString> parseJsonFromHttpResponse(const Body& body) {
    return parseJsonFromHttpResponse(HtmlAnswer(body));
  }
  // "name=value" of every "set-cookie" header (any case), each up to its first ";", in order.
  static QStringList cookiePieces(const Headers& headers);
  // The pieces each followed by "; ", the whole trimmed: "A=1; B=2;".
  static QString parseCookies(const Headers& headers);
  // The error document of the element with id "errJson"; nothing when it is absent or does not
  // read.
  static std::optional<JsonErrorModel> parseErrorJson(const HtmlAnswer& answer);
  static std::optional<JsonErrorModel> parseErrorJson(const Body& body) {
    return parseErrorJson(HtmlAnswer(body));
  }
  // One entry per element of class "device-list", in document order.
  static QList<TRLDeviceModel> extractDeviceList(const HtmlAnswer& answer);
  static QList<TRLDeviceModel> extractDeviceList(const Body& body) {
    return extractDeviceList(HtmlAnswer(body));
  }
  static bool isLetterFlowSuccess(const HtmlAnswer& answer);
  static bool isLetterFlowSuccess(const Body& body) {
    return isLetterFlowSuccess(HtmlAnswer(body));
  }
  static bool shouldSetLoader(const HtmlAnswer& answer);
  static bool shouldSetLoader(const Body& body) { return shouldSetLoader(HtmlAnswer(body)); }
  // The last "deviceTimeout" and "transactionTimeout" inputs' values; throws without a body.
  static PoolerTimeoutModel getPoolerTimeoutValue(const HtmlAnswer& answer);
  static PoolerTimeoutModel getPoolerTimeoutValue(const Body& body) {
    return getPoolerTimeoutValue(HtmlAnswer(body));
  }
  // The inner HTML of the first "refId" element; nothing without a body, throws without one.
  static std::optional<QString> getRefId(const HtmlAnswer& answer);
  static std::optional<QString> getRefId(const Body& body) { return getRefId(HtmlAnswer(body)); }
  // The URL without its "session_code" query parameter.
  static QString removeQueryParameter(const QString& url);
};

}  // namespace rododez::onboarding
