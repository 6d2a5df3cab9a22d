#include "account/core/services/validation_service.h"

#include <QRegularExpression>

#include "bridge/cx_event_builder/pin_texts.h"

namespace rododez::account {
namespace {

// Every character class is spelled out in ASCII: no Unicode letter or digit class, no entity
// names. The admitted symbols are all printable ASCII punctuation except <, > and the backslash;
// "other" in the look-aheads therefore means one of those symbols. \A and \z anchor at the very
// ends of the text (a trailing line break cannot slip past the end anchor).
const QString kPinPattern = QStringLiteral(
    R"(\A(?:(?=.*[a-z])(?=.*[A-Z])(?=.*[0-9])|(?=.*[a-z])(?=.*[A-Z])(?=.*[^A-Za-z0-9])|)"
    R"((?=.*[a-z])(?=.*[0-9])(?=.*[^A-Za-z0-9])|(?=.*[A-Z])(?=.*[0-9])(?=.*[^A-Za-z0-9])))"
    R"([A-Za-z0-9!"#$%&'()*+,\-./:;=?@\[\]^_`{|}~]{8,32}\z)");

const QRegularExpression& pinExpression() {
  // Case-sensitive, single-line, the dot not matching line terminators.
  static const QRegularExpression expression(kPinPattern);
  return expression;
}

}  // namespace

bool ValidationService::isPinEqual(const QStringList& pin, const QStringList& confirmation) {
  if (pin.size() != confirmation.size()) return false;
  for (qsizetype i = 0; i < pin.size(); ++i) {
    if (pin.at(i) != confirmation.at(i)) return false;
  }
  return true;
}

bool ValidationService::isValidPin(const QStringList& pin) {
  QString joined = pin.join(QString());
  const bool valid = pinExpression().match(joined).hasMatch();
  // The joined PIN was made for this check alone.
  bridge::wipe(joined);
  return valid;
}

const QString& ValidationService::pinPattern() { return kPinPattern; }

}  // namespace rododez::account
