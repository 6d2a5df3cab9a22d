#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <variant>

namespace rododez::l10n {

// A value for a printf-style placeholder: a text, or a whole number written in decimal.
using PlaceholderValue = std::variant<QString, qint64>;

// Fills the "%s" and "%d" placeholders of a message text with the values, in order. The text is
// only scanned, never used as a format string: any other "%" stays as it is, placeholders beyond
// the values stay as they are, and values beyond the placeholders are ignored.
QString fillPlaceholders(const QString& text, const QList<PlaceholderValue>& values);

// The three families of attempts-left texts.
enum class AttemptsFailure { invalidPin, invalidUserId, wrongCredentials };

// The text for a failed login with `attemptsLeft` attempts left, in the current language:
// 0 or less, the app is disabled; exactly 1, the family's last-attempt text; 2 or more, the
// family's attempts-left text with the number in place of "%d".
QString attemptsLeftText(AttemptsFailure failure, int attemptsLeft);

// The text for a temporarily locked login, in the current language: for a lock of 60 seconds or
// more the attempts, whole minutes and remaining seconds; else the attempts and the seconds.
QString loginLockedText(int failedAttempts, int lockSeconds);

// The text for an application version the server does not accept, with the version (for example
// "3.1.25") and the Windows application name.
QString versionNotApprovedText(const QString& version, const QString& windowsAppName);

// A short numeric year-month-day date ("yMd") in the current language, or in the language of
// `localeName`: 12/31/2024 (en), 31.12.2024 (de), 31/12/2024 (fr), 31/12/2024 (it).
QString formatDateYMd(const QDate& date);
QString formatDateYMd(const QDate& date, const QString& localeName);

}  // namespace rododez::l10n
