/*
 * Converts the error document between JSON and its model. fromText() is the tolerant way in:
 * broken JSON, a top level that is not an object and a PageConfigTypeError all give nothing.
 */
#include "onboarding/trellu_data/models/json_error_model.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace rododez::onboarding {

// Lets a PageConfigTypeError pass to the caller; only fromText() catches it.
JsonErrorModel JsonErrorModel::fromJson(const QJsonObject& json) {
  return {json::record<PlatformTextModel>(json, "errorTitle"),
          json::record<PlatformTextModel>(json, "errorMsg"), json::text(json, "errId")};
}

std::optional<JsonErrorModel> JsonErrorModel::fromText(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  try {
    return fromJson(document.object());
  } catch (const PageConfigTypeError&) {
    return std::nullopt;
  }
}

QJsonObject JsonErrorModel::toJson() const {
  return {{"errorTitle", json::value(errorTitle)},
          {"errorMsg", json::value(errorMsg)},
          {"errId", json::value(errId)}};
}

}  // namespace rododez::onboarding
