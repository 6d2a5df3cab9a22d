#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <typeinfo>

namespace rododez::idp {

// The failure side of the identity-provider and onboarding use cases. A subclass fills
// `properties` in its constructor with the values that describe it; two failures are equal when
// they are of the same class and have equal properties. Callers tell failures apart by class
// (`is<F>()`, `as<F>()`).
class Failure {
 public:
  virtual ~Failure();

  [[nodiscard]] const QVariantList& properties() const { return properties_; }

  template <typename F>
  [[nodiscard]] bool is() const {
    return dynamic_cast<const F*>(this) != nullptr;
  }
  template <typename F>
  [[nodiscard]] const F* as() const {
    return dynamic_cast<const F*>(this);
  }

  friend bool operator==(const Failure& a, const Failure& b) {
    return typeid(a) == typeid(b) && a.properties_ == b.properties_;
  }

 protected:
  explicit Failure(QVariantList properties) : properties_(std::move(properties)) {}
  Failure(const Failure&) = default;
  Failure& operator=(const Failure&) = default;

 private:
  QVariantList properties_;
};

// Failures travel shared and immutable: a result may be copied, its failure never changes.
using FailureRef = std::shared_ptr<const Failure>;

// An engine operation failed or gave no usable answer. `message` is the text form of the error
// the operation raised, or none; it is also the one property.
class EventFailure : public Failure {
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
