#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

#include "transactions/tms/data/models/token_confirmation_transaction.h"
#include "transactions/tms/data/models/transaction_new_format_json_model.h"

namespace rododez::transactions {

// How the latest confirmation text was read.
enum class Status { oldFormat, newFormat, plainText };

// "Status.oldFormat" and siblings.
QString toString(Status status);

// What a display message holds once read.
struct DisplayMessageContent {
  QString title;
  QString nonce;
  QString instruction;
  int timeout = 0;  // seconds of the count-down
};

// Reads the texts the engine hands over with a transaction. A confirmation text is read once,
// when it arrives (`fetchAndParseJson`), and kept: the panels then ask for its heading lines and
// rows. It is JSON in the older or the newer format, or otherwise plain text. Display-message
// texts are not kept: each accessor reads the text it is given.
//
// The application has one parser (`instance()`), shared by the state machine and the panels.
// Everything runs on the UI thread.
class TransactionJsonParser {
 public:
  // The platform's locale name ("de_DE"), read at every confirmation text; the parser asks
  // QLocale::system() when none is given.
  using LocaleSource = std::function<QString()>;

  explicit TransactionJsonParser(LocaleSource localeSource = {});

  // The one parser of the application, created at first use.
  static TransactionJsonParser& instance();

  // Reads a confirmation text and keeps the result; true when it was read in one of the two JSON
  // formats, false when it is plain text. Records of earlier texts are not cleared.
  bool fetchAndParseJson(const QString& text);
  // Builds the record of the current status from a decoded (and unwrapped) object; throws
  // TransactionFormatError when the object does not have that format's shape.
  void parseJsonForConfirmation(const QJsonObject& object);
  // Forgets the latest text: both records; status and locale stay.
  void resetData();

  [[nodiscard]] Status status() const { return status_; }
  [[nodiscard]] const QString& localeName() const { return localeName_; }
  [[nodiscard]] const std::optional<TokenConfirmationTransaction>& oldFormatTransaction() const {
    return oldFormatTransaction_;
  }
  [[nodiscard]] const std::optional<TransactionNewFormatJsonModel>& newFormatTransaction() const {
    return newFormatTransaction_;
  }

  // The two heading lines of the transaction.
  [[nodiscard]] QString getHeaderString() const;
  [[nodiscard]] QString getSubTitleString() const;

  // The row sources, written back as JSON records: the older format's authorisation data and
  // data summary, or twice the newer format's "data"; empty for plain text.
  [[nodiscard]] QJsonArray getAuthData() const;
  [[nodiscard]] QJsonArray getDataSummary() const;
  // How many rows the transaction has: authorisation data plus data summary, or the "data"
  // entries; 0 for plain text.
  [[nodiscard]] int rowCount() const;

  // Row i: key text, value text and font colour (transparent stands for "no colour given").
  // An index outside the rows gives empty texts.
  [[nodiscard]] QString getKeyTextFromFinalArray(int index) const;
  [[nodiscard]] QString getValueTextFromFinalArray(int index) const;
  [[nodiscard]] QColor getFontColour(int index) const;
  // The newer format's "value" / "fontSize" of row i; 0 when none is given (and for the older
  // format).
  [[nodiscard]] double getFontSize(int index) const;

  // Parts of the value text of the older format.
  [[nodiscard]] QString getValueTextFromAuthData(int index) const;
  [[nodiscard]] QString getValueForDataSummary(int index) const;
  [[nodiscard]] QString getSubData(int index) const;

  [[nodiscard]] static QColor getColorFromString(const QString& text);
  // "<symbol> <amount>", or "<symbol> Number too large" when the amount cannot be formed.
  [[nodiscard]] static QString amountText(const ValueAmount& amount);

  // Display messages: the text is repaired, decoded and the key taken; none when the text
  // cannot be read or the key is missing or of another type.
  [[nodiscard]] static std::optional<QString> getTitle(const QString& text);
  [[nodiscard]] static std::optional<QString> getNonce(const QString& text);
  [[nodiscard]] static std::optional<QString> getInstruction(const QString& text);
  [[nodiscard]] static std::optional<int> getTimeout(const QString& text);
  // All four at once; none when any of them cannot be read.
  [[nodiscard]] static std::optional<DisplayMessageContent> readDisplayMessage(const QString& text);
  // The reading steps: the key repair, and the decoding (an empty object when it fails).
  [[nodiscard]] static QString formatRawText(const QString& text);
  [[nodiscard]] static QJsonObject parseFormattedContent(const QString& text);

  static constexpr QRgb kOldFormatFontColour = 0xFF394253;

 private:
  [[nodiscard]] bool german() const;
  [[nodiscard]] const DataItem* newItem(int index) const;
  [[nodiscard]] int authDataCount() const;

  LocaleSource localeSource_;
  Status status_ = Status::oldFormat;
  QString localeName_;
  std::optional<TokenConfirmationTransaction> oldFormatTransaction_;
  std::optional<TransactionNewFormatJsonModel> newFormatTransaction_;
};

}  // namespace rododez::transactions
