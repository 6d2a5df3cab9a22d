#pragma once

#include <QStringList>

namespace rododez::account {

// The rules a new PIN must pass before it is handed to the engine. A PIN is the list of
// one-character texts the secure field delivers. Callers test equality first and strength second,
// and choose the popup that follows a false result themselves.
class ValidationService {
 public:
  // True when both lists have the same length and case-sensitively equal texts at every
  // position (two empty PINs are equal).
  [[nodiscard]] static bool isPinEqual(const QStringList& pin, const QStringList& confirmation);

  // True when the joined PIN is 8 to 32 characters long, uses only ASCII letters, digits and the
  // 29 symbols ! " # $ % & ' ( ) * + , - . / : ; = ? @ [ ] ^ _ ` { | } ~, and holds characters of
  // at least three of the groups small letter, capital, digit and symbol.
  [[nodiscard]] static bool isValidPin(const QStringList& pin);

  // The pattern isValidPin matches the joined PIN against, as written for our engine.
  [[nodiscard]] static const QString& pinPattern();
};

}  // namespace rododez::account
