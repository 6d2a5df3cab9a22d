/*
 * Supplies the two banner constants and the text forms of the transaction types.
 */
#include "bridge/model/tms_models.h"

namespace rododez::bridge {

// The static is built on the first call, and every call returns the same object, so the reference
// can be kept while the program runs.
const TmsBannerType& TmsBannerType::transaction() {
  static const TmsBannerType value(QStringLiteral("Transaction"));
  return value;
}

const TmsBannerType& TmsBannerType::displayMessage() {
  static const TmsBannerType value(QStringLiteral("DisplayMessage"));
  return value;
}

QString TmsBannerType::toString() const {
  return QStringLiteral("TmsBannerType(type: ") + type_ + QLatin1Char(')');
}

// failure leaves the switch for the final return, which would also name a result that has no case.
QString toString(TransactionResult result) {
  switch (result) {
    case TransactionResult::success: return QStringLiteral("TransactionResult.success");
    case TransactionResult::timeOut: return QStringLiteral("TransactionResult.timeOut");
    case TransactionResult::connectionLost:
      return QStringLiteral("TransactionResult.connectionLost");
    case TransactionResult::failure: break;
  }
  return QStringLiteral("TransactionResult.failure");
}

// The text is the type's name and the enumerator's, as in "RequestType.cancel".
QString toString(RequestType type) {
  switch (type) {
    case RequestType::ok: return QStringLiteral("RequestType.ok");
    case RequestType::cancel: return QStringLiteral("RequestType.cancel");
    case RequestType::timeout: break;
  }
  return QStringLiteral("RequestType.timeout");
}

}  // namespace rododez::bridge
