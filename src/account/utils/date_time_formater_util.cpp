/*
 * Joins a translated text and a date, computed from a number of seconds, into one line.
 */
#include "account/utils/date_time_formater_util.h"

#include "l10n/generated/l10n.h"
#include "l10n/message_format.h"

namespace rododez::account {

QString DateTimeFormaterUtil::getExpiration(qint64 seconds) {
  return getExpiration(seconds, QDateTime::currentDateTime());
}

QString DateTimeFormaterUtil::getExpiration(qint64 seconds, const QDateTime& now) {
  QString content = l10n::S::current().update_available_content();
  content.remove(QStringLiteral("%d"));
  // The local conversion comes before date(), as the day depends on it: 23:30 local plus 3600
  // seconds gives the next day.
  QString date = l10n::formatDateYMd(now.toLocalTime().addSecs(seconds).date());
  date.remove(QLatin1Char(','));
  return content + QLatin1Char(' ') + date;
}

}  // namespace rododez::account
