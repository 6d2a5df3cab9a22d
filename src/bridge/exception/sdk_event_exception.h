#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <utility>
#include <variant>

namespace rododez::bridge {

// A failed engine operation of the repository facade. Its text is the message, or
// "SdkEventException" when it has none.
class SdkEventException : public std::exception {
 public:
  SdkEventException() = default;
  explicit SdkEventException(QString message)
      : message_(std::move(message)), what_(message_->toUtf8()) {}

  [[nodiscard]] const std::optional<QString>& message() const { return message_; }
  [[nodiscard]] QString toString() const {
    return message_ ? *message_ : QStringLiteral("SdkEventException");
  }
  [[nodiscard]] const char* what() const noexcept override {
    return message_ ? what_.constData() : "SdkEventException";
  }

  // An operation that an engine restart ended before its answer came: nothing went wrong that
  // the user should be told about.
  static SdkEventException cancelled(QString message) {
    SdkEventException exception(std::move(message));
    exception.cancelled_ = true;
    return exception;
  }
  [[nodiscard]] bool isCancelled() const { return cancelled_; }

  friend bool operator==(const SdkEventException& a, const SdkEventException& b) {
    return a.message_ == b.message_ && a.cancelled_ == b.cancelled_;
  }

 private:
  std::optional<QString> message_;
  QByteArray what_;
  bool cancelled_ = false;
};

// A failure of the engine start and login models: a version document that cannot be read, or an
// engine state that is neither "activation required" nor "login required". Its text is the
// message, or "Exception" when it has none.
class ModelException : public std::exception {
 public:
  ModelException() = default;
  explicit ModelException(QString message)
      : message_(std::move(message)), what_(message_->toUtf8()) {}

  [[nodiscard]] const std::optional<QString>& message() const { return message_; }
  [[nodiscard]] QString toString() const {
    return message_ ? *message_ : QStringLiteral("Exception");
  }
  [[nodiscard]] const char* what() const noexcept override {
    return message_ ? what_.constData() : "Exception";
  }

  friend bool operator==(const ModelException& a, const ModelException& b) {
    return a.message_ == b.message_;
  }

 private:
  std::optional<QString> message_;
  QByteArray what_;
};

// What a facade operation fails with: an SdkEventException, or (from `init` only) the start
// model's own failure, passed on unchanged.
using RepoFailure = std::variant<SdkEventException, ModelException>;

// The failure's text: the exception's text form.
QString failureText(const RepoFailure& failure);

}  // namespace rododez::bridge
