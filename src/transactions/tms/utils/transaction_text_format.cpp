/*
 * Conversion helpers that keep no state between calls apart from constant tables, patterns and
 * marks built on first use. Input that does not fit gets a fallback: no value for amounts and
 * dates, transparent for colours, the code itself for currencies. Message texts take two steps:
 * formatRawMessage or nonceRuns cuts the text into runs at its marks, and toRichText can then
 * escape such runs and add the tags. quoteBareKeys is a single scan that tracks whether it is
 * inside a quoted string.
 */
#include "transactions/tms/utils/transaction_text_format.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace rododez::transactions {
namespace {

constexpr qint64 kMaxPrecision = 20;

// Compares the ASCII range because QChar::isDigit also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isWordChar(QChar c) {
  return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

}  // namespace

// Works by placing a point in the digit string, so length is no limit: "-12345" with precision 2
// becomes "-123.45". The sign is taken off first and put back last, which keeps it out of the
// padding.
std::optional<QString> exactDecimal(const QString& digits, qint64 precision) {
  if (precision < 0 || precision > kMaxPrecision) return std::nullopt;
  QString magnitude = digits;
  bool negative = false;
  if (magnitude.startsWith(QLatin1Char('-')) || magnitude.startsWith(QLatin1Char('+'))) {
    negative = magnitude.front() == QLatin1Char('-');
    magnitude.remove(0, 1);
  }
  if (magnitude.isEmpty()) return std::nullopt;
  for (QChar c : magnitude) {
    if (!isAsciiDigit(c)) return std::nullopt;
  }
  // Leading zeros carry nothing; keep one digit before the point.
  qsizetype firstSignificant = 0;
  // Stopping one short of the end leaves "000" as "0" instead of an empty string.
  while (firstSignificant < magnitude.size() - 1 &&
         magnitude[firstSignificant] == QLatin1Char('0')) {
    ++firstSignificant;
  }
  magnitude = magnitude.mid(firstSignificant);
  const auto places = static_cast<qsizetype>(precision);
  // Pads to one digit more than the decimals, so something always stands before the point: "5"
  // with 2 places becomes "005", then "0.05".
  if (magnitude.size() <= places) {
    magnitude = QString(places + 1 - magnitude.size(), QLatin1Char('0')) + magnitude;
  }
  QString result = places == 0 ? magnitude
                               : magnitude.left(magnitude.size() - places) + QLatin1Char('.') +
                                     magnitude.right(places);
  // A zero amount loses its minus: "-0" with 2 places gives "0.00".
  const bool zero = std::all_of(magnitude.begin(), magnitude.end(),
                                [](QChar c) { return c == QLatin1Char('0'); });
  if (negative && !zero) result.prepend(QLatin1Char('-'));
  return result;
}

QString currencySymbol(const QString& code) {
  static const QHash<QString, QString> symbols = {
      {"AUD", "$"},  {"BRL", "R$"},  {"CAD", "$"},  {"CHF", "CHF"}, {"CNY", "¥"},  {"CZK", "Kč"},
      {"DKK", "kr"}, {"EUR", "€"},   {"GBP", "£"},  {"HKD", "$"},   {"HUF", "Ft"}, {"ILS", "₪"},
      {"INR", "₹"},  {"JPY", "¥"},   {"KRW", "₩"},  {"MXN", "$"},   {"NOK", "kr"}, {"NZD", "$"},
      {"PLN", "zł"}, {"RUB", "₽"}, {"SEK", "kr"}, {"SGD", "$"},   {"THB", "฿"},  {"TRY", "₺"},
      {"TWD", "$"},  {"UAH", "₴"},   {"USD", "$"},  {"VND", "₫"},   {"ZAR", "R"},
  };
  // The lookup is exact and case-sensitive, so "eur" comes back as "eur".
  return symbols.value(code, code);
}

std::optional<QString> formatGmtDate(const QString& text, const QString& localeName) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})\.\d*(Z|[+-]\d{2}:?\d{2})?$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
  // The pattern checks only the shape; month 13 or hour 25 gets past it and is refused here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  int offsetSeconds = 0;
  const QString zone = match.captured(7);
  if (!zone.isEmpty() && zone != QLatin1String("Z")) {
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.right(2).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    // Seconds east of UTC: "+02:00" gives 7200, so 01:30 on the 5th becomes 23:30 on the 4th, and
    // the weekday is taken from the converted date.
    offsetSeconds = (hours * 60 + minutes) * 60 * (zone.front() == QLatin1Char('-') ? -1 : 1);
  }
  const QDateTime utc = QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
  const QLocale locale(localeName.isEmpty() ? QStringLiteral("en") : localeName);
  return locale.toString(utc, QStringLiteral("ddd, d MMM yyyy HH:mm:ss")) + QStringLiteral(" GMT");
}

QColor colorFromString(const QString& text) {
  QString hex = text;
  hex.remove(QLatin1Char('#'));
  if (hex.size() != 6 && hex.size() != 8) return QColor(Qt::transparent);
  bool ok = false;
  const uint value = hex.toUInt(&ok, 16);
  // toUInt accepts a sign or "0x"; only plain digits are a colour.
  const bool plain = std::all_of(hex.begin(), hex.end(), [](QChar c) {
    return isAsciiDigit(c) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
  });
  if (!ok || !plain) return QColor(Qt::transparent);
  // Six digits carry no alpha and would otherwise be fully transparent: "#FF8000" becomes
  // 0xFFFF8000. With eight digits the first two are the alpha.
  return QColor::fromRgba(hex.size() == 6 ? (0xFF000000u | value) : value);
}

// Each pass emits the piece before the next mark and flips the weight: "Pay \b100\b now" gives
// "Pay " plain, "100" bold, " now" plain. Empty pieces are skipped, so adjacent marks leave no
// empty run, and an unclosed mark keeps the rest bold.
StyledText formatRawMessage(const QString& text) {
  QString source = text;
  source.remove(QLatin1Char(';'));
  source.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  StyledText runs;
  bool bold = false;
  qsizetype start = 0;
  for (;;) {
    const qsizetype mark = source.indexOf(QStringLiteral("\\b"), start);
    const QString piece = source.mid(start, mark < 0 ? -1 : mark - start);
    if (!piece.isEmpty()) runs.append(StyledRun{piece, bold});
    if (mark < 0) break;
    bold = !bold;
    start = mark + 2;
  }
  return runs;
}

StyledText nonceRuns(const QString& nonce) {
  static const QString open = QStringLiteral("<b>");
  static const QString close = QStringLiteral("</b>");
  StyledText runs;
  bool marked = false;
  qsizetype start = 0;
  for (;;) {
    const qsizetype openAt = nonce.indexOf(open, start);
    const qsizetype closeAt = nonce.indexOf(close, start);
    qsizetype mark = -1;
    qsizetype markLength = 0;
    // Takes whichever mark comes first; -1 means not found and must not win the comparison.
    if (openAt >= 0 && (closeAt < 0 || openAt < closeAt)) {
      mark = openAt;
      markLength = open.size();
    } else if (closeAt >= 0) {
      mark = closeAt;
      markLength = close.size();
    }
    const QString piece = nonce.mid(start, mark < 0 ? -1 : mark - start);
    if (!piece.isEmpty()) runs.append(StyledRun{piece, marked});
    if (mark < 0) break;
    // The two marks differ in length (3 and 4), so the length tells which one was found. The state
    // is set, not flipped, so a repeated opening or a stray closing mark changes nothing.
    marked = markLength == open.size();
    start = mark + markLength;
  }
  return runs;
}

QString toRichText(const StyledText& text) {
  QString html;
  for (const StyledRun& run : text) {
    QString escaped = run.text.toHtmlEscaped();
    // Must follow the escaping, which would otherwise turn this tag into visible text.
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    html += run.bold ? QStringLiteral("<b>") + escaped + QStringLiteral("</b>") : escaped;
  }
  return html;
}

QString quoteBareKeys(const QString& text) {
  QString result;
  result.reserve(text.size() + 16);
  bool inString = false;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    if (inString) {
      result += c;
      // Copies an escaped character together with its backslash, so \" inside a value does not end
      // the string.
      if (c == QLatin1Char('\\') && i + 1 < text.size()) {
        result += text[i + 1];
        i += 2;
        continue;
      }
      if (c == QLatin1Char('"')) inString = false;
      ++i;
      continue;
    }
    if (c == QLatin1Char('"')) {
      inString = true;
      result += c;
      ++i;
      continue;
    }
    if (isWordChar(c)) {
      qsizetype end = i;
      while (end < text.size() && isWordChar(text[end])) ++end;
      const QString word = text.mid(i, end - i);
      // The colon must follow directly: {amount: 5} becomes {"amount": 5}, while "amount :" stays
      // bare. Digits count as word characters, so an unquoted 12:30 becomes "12":30.
      if (end < text.size() && text[end] == QLatin1Char(':')) {
        result += QLatin1Char('"') + word + QLatin1Char('"');
      } else {
        result += word;
      }
      i = end;
      continue;
    }
    result += c;
    ++i;
  }
  return result;
}

}  // namespace rododez::transactions
