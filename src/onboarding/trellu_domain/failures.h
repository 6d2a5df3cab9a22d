#pragma once

#include <QJsonDocument>
#include <QString>
#include <optional>

#include "domain/failure.h"
#include "onboarding/trellu_data/models/json_error_model.h"

namespace rododez::onboarding {

// The answer held the server's error element.
class BackendFailure : public domain::Failure {
 public:
  explicit BackendFailure(JsonErrorModel jsonError)
      : Failure(
            {QString::fromUtf8(QJsonDocument(jsonError.toJson()).toJson(QJsonDocument::Compact))}),
        jsonError_(std::move(jsonError)) {}
  [[nodiscard]] const JsonErrorModel& jsonError() const { return jsonError_; }

 private:
  JsonErrorModel jsonError_;
};

// The engine request failed, an answer was unreadable or a required part of it was missing.
class TrelluEventFailure : public domain::Failure {
 public:
  TrelluEventFailure() : Failure({QVariant()}) {}
  explicit TrelluEventFailure(std::optional<QString> message)
      : Failure({message ? QVariant(*message) : QVariant()}), message_(std::move(message)) {}
  [[nodiscard]] const std::optional<QString>& message() const { return message_; }

 private:
  std::optional<QString> message_;
};

// The engine reported the HTTP request as timed out.
class HttpRequestTimeoutFailure : public domain::Failure {
 public:
  HttpRequestTimeoutFailure() : Failure({}) {}
};

}  // namespace rododez::onboarding
