#pragma once

#include <QDateTime>
#include <QString>

namespace rododez::account {

// The deadline line of the update-available popup.
class DateTimeFormaterUtil {
 public:
  // "update_available_content" without its "%d" placeholders, one blank, and the local date
  // `seconds` from now as a short numeric date of the current language, without commas.
  static QString getExpiration(qint64 seconds);
  // The same from a given moment (tests fix "now").
  static QString getExpiration(qint64 seconds, const QDateTime& now);
};

}  // namespace rododez::account
