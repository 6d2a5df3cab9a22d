#pragma once

#include <QString>

#include <cstdint>
#include <utility>

namespace rododez::bridge {

// A confirmation request the engine pushed: the transaction text and the seconds the user has.
struct TransactionModel {
  QString text;
  int timeout = 0;

  friend bool operator==(const TransactionModel&, const TransactionModel&) = default;
};

// A display message the engine pushed.
struct DisplayMessageModel {
  QString text;

  friend bool operator==(const DisplayMessageModel&, const DisplayMessageModel&) = default;
};

// What an engine banner announces. Only the two constants exist, so comparing two values is
// comparing the constants.
class TmsBannerType {
 public:
  static const TmsBannerType& transaction();
  static const TmsBannerType& displayMessage();

  [[nodiscard]] const QString& type() const { return type_; }
  // "TmsBannerType(type: Transaction)"
  [[nodiscard]] QString toString() const;

  friend bool operator==(const TmsBannerType&, const TmsBannerType&) = default;

 private:
  explicit TmsBannerType(QString type) : type_(std::move(type)) {}
  QString type_;
};

// How the engine ended a transaction.
enum class TransactionResult { success, timeOut, connectionLost, failure };

// "TransactionResult.success" and siblings.
QString toString(TransactionResult result);

// The user's answer to a confirmation request.
enum class RequestType { ok, cancel, timeout };

// "RequestType.ok" and siblings.
QString toString(RequestType type);

}  // namespace rododez::bridge
