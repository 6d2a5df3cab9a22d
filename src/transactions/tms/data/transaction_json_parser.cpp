/*
 * Works out which format a confirmation text has, keeps the record built from it, and answers
 * questions about headings and rows from that record. fetchAndParseJson comes first: it sets the
 * locale and the status, and the accessors then use the status to pick the older or the newer
 * record. Rows have one running index, which in the older format covers the authorisation data
 * followed by the data summary. Display messages take a separate, stateless path in which the text
 * is repaired, decoded and searched for one key at a time.
 */
#include "transactions/tms/data/transaction_json_parser.h"

#include <QDebug>
#include <QLocale>

#include "l10n/intl/message_registry.h"
#include "transactions/tms/data/models/json_reading.h"
#include "transactions/tms/utils/transaction_text_format.h"

namespace rododez::transactions {
namespace {

const QString kMetadata = QStringLiteral("metadata");

// Whether "metadata" occurs in a key or a text value anywhere in `value`.
bool mentionsMetadata(const QJsonValue& value) {
  // The match is a case-sensitive substring search, so a text value such as "see metadata" counts
  // too.
  if (value.isString()) return value.toString().contains(kMetadata);
  if (value.isArray()) {
    const QJsonArray array = value.toArray();
    return std::any_of(array.begin(), array.end(),
                       [](const QJsonValue& entry) { return mentionsMetadata(entry); });
  }
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (it.key().contains(kMetadata) || mentionsMetadata(it.value())) return true;
    }
  }
  // Numbers, booleans and null cannot contain the word.
  return false;
}

// This is the language of the application's own messages and is used to format dates. The choice
// between German and English record texts depends on localeName_ instead, so the two can differ.
QString currentLanguage() { return l10n::intl::MessageRegistry::instance().currentLocale(); }

}  // namespace

QString toString(Status status) {
  switch (status) {
    case Status::oldFormat: return QStringLiteral("Status.oldFormat");
    case Status::newFormat: return QStringLiteral("Status.newFormat");
    case Status::plainText: return QStringLiteral("Status.plainText");
  }
  // Reached only by a value outside the enumeration. Having no default branch lets the compiler
  // warn when a new status is not handled above.
  return {};
}

TransactionJsonParser::TransactionJsonParser(LocaleSource localeSource)
    : localeSource_(std::move(localeSource)) {
  // Calling an empty std::function would throw, so a missing source is replaced here once and
  // later calls need no check.
  if (!localeSource_) localeSource_ = [] { return QLocale::system().name(); };
}

TransactionJsonParser& TransactionJsonParser::instance() {
  static TransactionJsonParser parser;
  return parser;
}

bool TransactionJsonParser::fetchAndParseJson(const QString& text) {
  // Read before any parsing, so the locale is refreshed even when the text turns out to be plain.
  localeName_ = localeSource_();
  try {
    const std::optional<QJsonObject> decoded = json_reading::decodeObject(text);
    if (!decoded) throw TransactionFormatError("not a JSON object");
    const QJsonObject& object = *decoded;
    // The status has to be set before parseJsonForConfirmation, which chooses the record type by
    // it. The search covers the whole object, wrapper included, so "metadata" beside or inside
    // "data" gives the newer format.
    status_ = mentionsMetadata(object) ? Status::newFormat : Status::oldFormat;
    QJsonObject body = object;
    const QJsonValue data = object.value(QLatin1String("data"));
    // An object under "data" is a wrapper and is taken off: {"data": {"metadata": {}, "data": []}}
    // is parsed from its inner object. Without "data", or with null there, the outer object is
    // parsed itself; any other type makes the text plain.
    if (!data.isUndefined() && !data.isNull()) {
      if (!data.isObject()) throw TransactionFormatError("\"data\" is not an object");
      body = data.toObject();
    }
    parseJsonForConfirmation(body);
    return true;
  } catch (const TransactionFormatError&) {
    // Replaces the status set before the failure. Records of earlier texts may still be there, and
    // the plainText status is what keeps the heading and row accessors from showing them.
    status_ = Status::plainText;
    return false;
  }
}

// The record is assigned only after fromJson has returned, so a throw leaves the earlier one
// unchanged. With plainText nothing happens.
void TransactionJsonParser::parseJsonForConfirmation(const QJsonObject& object) {
  if (status_ == Status::oldFormat) {
    oldFormatTransaction_ = TokenConfirmationTransaction::fromJson(object);
  } else if (status_ == Status::newFormat) {
    newFormatTransaction_ = TransactionNewFormatJsonModel::fromJson(object);
  }
}

void TransactionJsonParser::resetData() {
  // Because the status stays, the accessors also test that a record exists; after a reset they
  // give empty texts and no rows.
  oldFormatTransaction_.reset();
  newFormatTransaction_.reset();
}

// Only the exact name "de_DE" selects German; "de_AT" or "de" gets the English texts.
bool TransactionJsonParser::german() const { return localeName_ == QLatin1String("de_DE"); }

QString TransactionJsonParser::getHeaderString() const {
  if (status_ == Status::oldFormat) {
    return oldFormatTransaction_ ? oldFormatTransaction_->authorizationHeaderEn : QString();
  }
  if (status_ == Status::newFormat && newFormatTransaction_ &&
      newFormatTransaction_->functionality && newFormatTransaction_->functionality->pageHeader &&
      newFormatTransaction_->functionality->pageHeader->value) {
    const ButtonValue& header = *newFormatTransaction_->functionality->pageHeader->value;
    return german() ? header.de : header.en;
  }
  return {};
}

QString TransactionJsonParser::getSubTitleString() const {
  if (status_ == Status::oldFormat) {
    return oldFormatTransaction_ ? oldFormatTransaction_->introduction1En : QString();
  }
  // The newer format has no subtitle read here, so its heading is given for both lines.
  return status_ == Status::newFormat ? getHeaderString() : QString();
}

QJsonArray TransactionJsonParser::getAuthData() const {
  if (status_ == Status::oldFormat && oldFormatTransaction_) {
    return json_reading::writeAll(oldFormatTransaction_->authorizationDataEn);
  }
  if (status_ == Status::newFormat && newFormatTransaction_) {
    return json_reading::writeAll(newFormatTransaction_->data);
  }
  return {};
}

QJsonArray TransactionJsonParser::getDataSummary() const {
  if (status_ == Status::oldFormat && oldFormatTransaction_) {
    return json_reading::writeAll(oldFormatTransaction_->dataSummaryEn);
  }
  if (status_ == Status::newFormat && newFormatTransaction_) {
    return json_reading::writeAll(newFormatTransaction_->data);
  }
  return {};
}

// Does not look at the status, so callers check for the older format first. With no record it
// gives 0.
int TransactionJsonParser::authDataCount() const {
  return oldFormatTransaction_ ? static_cast<int>(oldFormatTransaction_->authorizationDataEn.size())
                               : 0;
}

int TransactionJsonParser::rowCount() const {
  if (status_ == Status::oldFormat && oldFormatTransaction_) {
    return authDataCount() + static_cast<int>(oldFormatTransaction_->dataSummaryEn.size());
  }
  if (status_ == Status::newFormat && newFormatTransaction_) {
    return static_cast<int>(newFormatTransaction_->data.size());
  }
  return 0;
}

// Checks status, record and range in one place for the newer format, giving null when one of them
// fails. The pointer leads into the stored record and must not be kept across the next parse or
// resetData.
const DataItem* TransactionJsonParser::newItem(int index) const {
  if (status_ != Status::newFormat || !newFormatTransaction_ || index < 0 ||
      index >= newFormatTransaction_->data.size()) {
    return nullptr;
  }
  return &newFormatTransaction_->data[index];
}

QString TransactionJsonParser::getKeyTextFromFinalArray(int index) const {
  if (status_ == Status::oldFormat && oldFormatTransaction_ && index >= 0) {
    const int authCount = authDataCount();
    if (index < authCount) return oldFormatTransaction_->authorizationDataEn[index].key;
    // Summary rows follow the authorisation rows. With 2 authorisation and 3 summary entries,
    // index 3 becomes summary entry 1, and index 5 becomes 3, which is past the end and gives an
    // empty text.
    const int summaryIndex = index - authCount;
    if (summaryIndex < oldFormatTransaction_->dataSummaryEn.size()) {
      return oldFormatTransaction_->dataSummaryEn[summaryIndex].key;
    }
    return {};
  }
  if (const DataItem* item = newItem(index); item != nullptr && item->title) {
    return german() ? item->title->de : item->title->en;
  }
  return {};
}

QString TransactionJsonParser::getValueTextFromFinalArray(int index) const {
  if (status_ == Status::oldFormat) {
    // The split must match getKeyTextFromFinalArray, or keys and values of different rows would be
    // paired. Negative indexes take the first branch and too large ones the second, and both
    // callees reject them.
    if (index < authDataCount()) return getValueTextFromAuthData(index);
    return getValueForDataSummary(index - authDataCount());
  }
  const DataItem* item = newItem(index);
  if (item == nullptr) return {};
  if (item->type == QLatin1String("amount")) {
    const QString value = item->value ? (german() ? item->value->de : item->value->en) : QString();
    // An amount reads as value, space, prefix: "100.00" and "CHF" give "100.00 CHF". A missing
    // part counts as empty, but the space stays.
    return value + QLatin1Char(' ') + (item->prefix ? item->prefix->en : QString());
  }
  return item->value ? item->value->en : QString();
}

QString TransactionJsonParser::getValueTextFromAuthData(int index) const {
  // This cannot loop, because getValueTextFromFinalArray calls back here only in the older format.
  if (status_ == Status::newFormat) return getValueTextFromFinalArray(index);
  if (status_ != Status::oldFormat || !oldFormatTransaction_ || index < 0 ||
      index >= authDataCount()) {
    return {};
  }
  const AuthorizationDataEn& entry = oldFormatTransaction_->authorizationDataEn[index];
  // A written text takes precedence; the date is used only when there is none.
  if (!entry.valueText.isEmpty()) return entry.valueText;
  return getSubData(index);
}

QString TransactionJsonParser::getSubData(int index) const {
  if (status_ != Status::oldFormat || !oldFormatTransaction_ || index < 0 ||
      index >= authDataCount()) {
    return {};
  }
  const auto& date = oldFormatTransaction_->authorizationDataEn[index].valueDate;
  if (!date || date->yetAnotherDate.isEmpty()) return {};
  // A date the pattern does not fit is shown as the bank wrote it rather than dropped.
  return formatGmtDate(date->yetAnotherDate, currentLanguage()).value_or(date->yetAnotherDate);
}

// The index counts within the data summary, not over all rows, so callers subtract the
// authorisation entries first.
QString TransactionJsonParser::getValueForDataSummary(int index) const {
  if (status_ != Status::oldFormat || !oldFormatTransaction_ || index < 0 ||
      index >= oldFormatTransaction_->dataSummaryEn.size()) {
    return {};
  }
  const DataSummary& entry = oldFormatTransaction_->dataSummaryEn[index];
  // An "Amount" row without an amount still shows whatever text it carries.
  if (entry.key == QLatin1String("Amount") && entry.valueAmount) {
    return amountText(*entry.valueAmount);
  }
  return entry.valueText;
}

QString TransactionJsonParser::amountText(const ValueAmount& amount) {
  // The value counts minor units, so "12550" with precision 2 stands for 125.50. When no decimal
  // can be formed, the message takes the number's place and the currency is still shown.
  const QString number =
      exactDecimal(amount.value, amount.precision).value_or(QStringLiteral("Number too large"));
  return currencySymbol(amount.currency) + QLatin1Char(' ') + number;
}

QColor TransactionJsonParser::getFontColour(int index) const {
  if (status_ == Status::newFormat) {
    const DataItem* item = newItem(index);
    return getColorFromString(item != nullptr && item->value ? item->value->fontColor : QString());
  }
  return QColor::fromRgba(kOldFormatFontColour);
}

double TransactionJsonParser::getFontSize(int index) const {
  // In the older format newItem gives null, so the size is 0 and the panel uses its defaults.
  const DataItem* item = newItem(index);
  return item != nullptr && item->value ? item->value->fontSize : 0;
}

QColor TransactionJsonParser::getColorFromString(const QString& text) {
  return colorFromString(text);
}

QString TransactionJsonParser::formatRawText(const QString& text) { return quoteBareKeys(text); }

QJsonObject TransactionJsonParser::parseFormattedContent(const QString& text) {
  std::optional<QJsonObject> decoded = json_reading::decodeObject(text);
  if (!decoded) {
    qDebug().noquote() << "Exception: the display message is not a JSON object";
    // Looking up a key in the empty object gives an undefined value, so the callers treat a failed
    // decoding like a missing key.
    return {};
  }
  return *decoded;
}

namespace {

std::optional<QString> displayText(const QString& text, const char* key) {
  const QJsonObject object =
      TransactionJsonParser::parseFormattedContent(TransactionJsonParser::formatRawText(text));
  try {
    // A missing key gives an undefined value, which is not a string either, so this one test
    // covers both absence and a wrong type.
    if (!object.value(QLatin1String(key)).isString()) return std::nullopt;
    return json_reading::text(object, key);
  } catch (const TransactionFormatError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<QString> TransactionJsonParser::getTitle(const QString& text) {
  return displayText(text, "title");
}

std::optional<QString> TransactionJsonParser::getNonce(const QString& text) {
  return displayText(text, "nonce");
}

std::optional<QString> TransactionJsonParser::getInstruction(const QString& text) {
  return displayText(text, "instruction");
}

std::optional<int> TransactionJsonParser::getTimeout(const QString& text) {
  const QJsonValue value =
      parseFormattedContent(formatRawText(text)).value(QLatin1String("timeout"));
  if (!json_reading::isInteger(value)) return std::nullopt;
  const qint64 seconds = value.toVariant().toLongLong();
  // Checked before narrowing to int: with a 32-bit int, 3000000000 is above the maximum of
  // 2147483647 and gives no timeout instead of a wrapped number.
  if (seconds < std::numeric_limits<int>::min() || seconds > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(seconds);
}

std::optional<DisplayMessageContent> TransactionJsonParser::readDisplayMessage(
    const QString& text) {
  auto title = getTitle(text);
  auto nonce = getNonce(text);
  auto instruction = getInstruction(text);
  auto timeout = getTimeout(text);
  // The test has to come before the dereferences below; a single missing part rejects the whole
  // message.
  if (!title || !nonce || !instruction || !timeout) return std::nullopt;
  return DisplayMessageContent{*title, *nonce, *instruction, *timeout};
}

}  // namespace rododez::transactions
