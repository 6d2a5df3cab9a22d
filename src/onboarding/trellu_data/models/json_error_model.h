#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <optional>

#include "onboarding/trellu_data/models/page_config_model.h"

namespace rododez::onboarding {

// The server's error document: the title and message of the flow's error popups.
struct JsonErrorModel {
  std::optional<PlatformTextModel> errorTitle;
  std::optional<PlatformTextModel> errorMsg;
  std::optional<QString> errId;

  // Throws PageConfigTypeError for a present value of the wrong type.
  static JsonErrorModel fromJson(const QJsonObject& json);
  // Nothing when the text is not a JSON object or does not read as an error document.
  static std::optional<JsonErrorModel> fromText(const QByteArray& text);
  [[nodiscard]] QJsonObject toJson() const;
  friend bool operator==(const JsonErrorModel&, const JsonErrorModel&) = default;
};

}  // namespace rododez::onboarding
