/*
 * Builds the one-line error text and extends the key path by one enclosing level per nestedIn
 * call.
 */
#include "config/config_error.h"

namespace rododez::config {

QString ConfigError::message() const {
  QString text = QStringLiteral("Configuration");
  if (!file.isEmpty()) {
    text += QStringLiteral(" file \"%1\"").arg(file);
  }
  if (!key.isEmpty()) {
    text += QStringLiteral(", key \"%1\"").arg(key);
  }
  return text + QStringLiteral(": ") + detail;
}

ConfigError ConfigError::nestedIn(const QString& outer) const {
  ConfigError error = *this;
  if (error.key.isEmpty()) {
    error.key = outer;
  } else if (error.key.startsWith(QLatin1Char('['))) {
    // An index joins without a dot: outer "servers" and key "[0].name" give "servers[0].name".
    error.key = outer + error.key;
  } else {
    error.key = outer + QLatin1Char('.') + error.key;
  }
  return error;
}

}  // namespace rododez::config
