#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace rododez::account {

// Texts of the engine's runtime error codes.
class ErrorMessageProvider {
 public:
  // The popup text for a runtime error code in the current language, or nothing for a code
  // without a text of its own.
  static std::optional<QString> getErrorMessageByErrorCode(qint64 code);

  // The codes of a lost server connection, which the runtime-error popup leaves to the network
  // watch: 201000255, 201000254, 201000256, 601000255, 601000254, 601000256.
  static QList<qint64> connectionErrorCode();
};

}  // namespace rododez::account
