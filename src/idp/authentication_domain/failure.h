#pragma once

#include "domain/failure.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace rododez::idp {

// An engine operation failed or gave no usable answer. `message` is the text form of the error
// the operation raised, or none; it is also the one property.
class EventFailure : public domain::Failure {
 public:
  ~EventFailure() override;
  EventFailure() : Failure({QVariant()}) {}
  explicit EventFailure(std::optional<QString> message)
      : Failure({message ? QVariant(*message) : QVariant()}), message_(std::move(message)) {}

  [[nodiscard]] const std::optional<QString>& message() const { return message_; }

 private:
  std::optional<QString> message_;
};

}  // namespace rododez::idp
