/*
 * Turns message texts and values into finished sentences and dates for the screen. The login and
 * version functions pick a text from the current S and pass it through fillPlaceholders, so the
 * order of the values must match the order of the placeholders in the tables. Dates take a
 * separate path: a fixed pattern per language, or the locale's own short pattern.
 */
#include "l10n/message_format.h"

#include "l10n/generated/l10n.h"
#include "l10n/intl/locale_names.h"
#include "l10n/intl/message_registry.h"

#include <QLocale>

namespace rododez::l10n {

namespace {

QString valueText(const PlaceholderValue& value) {
  if (const auto* text = std::get_if<QString>(&value)) {
    return *text;
  }
  return QString::number(std::get<qint64>(value));
}

// The "yMd" pattern of each language with a table; QLocale has no skeletons, so the patterns are
// spelled out, and QLocale writes the date with them.
QString yMdPattern(const QString& language) {
  if (language == u"en") {
    return QStringLiteral("M/d/yyyy");
  }
  if (language == u"de") {
    return QStringLiteral("d.M.yyyy");
  }
  if (language == u"fr") {
    return QStringLiteral("dd/MM/yyyy");
  }
  if (language == u"it") {
    return QStringLiteral("d/M/yyyy");
  }
  // An empty pattern tells formatDateYMd to take the one QLocale has for the language.
  return {};
}

}  // namespace

QString fillPlaceholders(const QString& text, const QList<PlaceholderValue>& values) {
  QString result;
  result.reserve(text.size());
  qsizetype next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // The length check comes first, so a "%" at the very end of the text is copied as it is and
    // nothing is read past the end.
    const bool placeholder =
        c == u'%' && i + 1 < text.size() && (text.at(i + 1) == u's' || text.at(i + 1) == u'd');
    // Only the position counts, not the letter: "%d of %s" with 3 and "x" gives "3 of x", and a
    // text value may stand at a "%d".
    if (placeholder && next < values.size()) {
      result += valueText(values.at(next++));
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}

QString attemptsLeftText(AttemptsFailure failure, int attemptsLeft) {
  const S& s = S::current();
  if (attemptsLeft <= 0) {
    return s.loginError_errorAppDisabledContactSupport();
  }
  const bool last = attemptsLeft == 1;
  QString text;
  switch (failure) {
    case AttemptsFailure::invalidPin:
      text = last ? s.loginError_errorInvalidPinLastAttempt()
                  : s.loginError_errorInvalidPinLeftAttempts();
      break;
    case AttemptsFailure::invalidUserId:
      text = last ? s.loginError_errorInvalidUseridLastAttempt()
                  : s.loginError_errorInvalidUseridAttemptsLeft();
      break;
    case AttemptsFailure::wrongCredentials:
      text = last ? s.loginError_errorWrongCredentialsLastAttempt()
                  : s.loginError_errorWrongCredentialsAttempsLeft();
      break;
  }
  // A last-attempt text is returned unfilled, as the number is always 1 there.
  return last ? text : fillPlaceholders(text, {qint64{attemptsLeft}});
}

QString loginLockedText(int failedAttempts, int lockSeconds) {
  constexpr int kSecondsPerMinute = 60;
  const S& s = S::current();
  if (lockSeconds >= kSecondsPerMinute) {
    // A lock of 125 seconds gives 2 minutes and 5 seconds; one of exactly 60 gives 1 and 0.
    return fillPlaceholders(s.loginError_errorLoginLockedMinsSec(),
                            {qint64{failedAttempts}, qint64{lockSeconds / kSecondsPerMinute},
                             qint64{lockSeconds % kSecondsPerMinute}});
  }
  return fillPlaceholders(s.loginError_errorLoginLockedSec(),
                          {qint64{failedAttempts}, qint64{lockSeconds}});
}

QString versionNotApprovedText(const QString& version, const QString& windowsAppName) {
  return fillPlaceholders(S::current().activationMessages_errorVersionNotApproved(),
                          {version, windowsAppName});
}

QString formatDateYMd(const QDate& date) {
  return formatDateYMd(date, intl::MessageRegistry::instance().currentLocale());
}

QString formatDateYMd(const QDate& date, const QString& localeName) {
  const QLocale locale(localeName);
  QString pattern = yMdPattern(intl::shortLocale(localeName));
  if (pattern.isEmpty()) {
    // Another language: its own short date, with the full year.
    pattern = locale.dateFormat(QLocale::ShortFormat);
    // A pattern such as "dd.MM.yy" becomes "dd.MM.yyyy". Without this check, a pattern that
    // already has four letters would have each pair doubled, giving eight.
    if (!pattern.contains(QStringLiteral("yyyy"))) {
      pattern.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
  }
  return locale.toString(date, pattern);
}

}  // namespace rododez::l10n
