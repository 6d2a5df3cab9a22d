#pragma once

#include <QVariant>
#include <QVariantList>

#include <memory>
#include <typeinfo>

namespace rododez::domain {

// The failure side of the use cases. A subclass fills `properties` in its constructor with the
// values that describe it; two failures are equal when they are of the same class and have equal
// properties. Callers tell failures apart by class (`is<F>()`, `as<F>()`); each feature keeps its
// own failure classes.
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

}  // namespace rododez::domain
