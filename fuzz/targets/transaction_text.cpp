// The transaction texts the bank sends through the engine: a confirmation text read by the
// parser (JSON in the older or the newer format, else plain text) with every row the panels ask
// for, and the same text read as a display message. The first byte chooses the platform locale.

#include <QString>

#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "transactions/tms/data/transaction_json_parser.h"

using rododez::transactions::TransactionJsonParser;

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const QString locale = (data[0] & 1) != 0 ? QStringLiteral("de_CH") : QStringLiteral("en_GB");
  const QString text =
      QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  TransactionJsonParser parser([locale] { return locale; });
  const bool json = parser.fetchAndParseJson(text);
  (void)parser.getHeaderString();
  (void)parser.getSubTitleString();
  (void)parser.getAuthData();
  (void)parser.getDataSummary();
  const int rows = parser.rowCount();
  if (rows < 0 || (!json && rows != 0)) std::abort();
  // One index before and after the rows too: the panels must get empty texts there.
  for (int i = -1; i <= rows && i < 10000; ++i) {
    (void)parser.getKeyTextFromFinalArray(i);
    (void)parser.getValueTextFromFinalArray(i);
    (void)parser.getFontColour(i);
    (void)parser.getFontSize(i);
    (void)parser.getValueTextFromAuthData(i);
    (void)parser.getValueForDataSummary(i);
    (void)parser.getSubData(i);
  }
  (void)TransactionJsonParser::readDisplayMessage(text);
  (void)TransactionJsonParser::getColorFromString(text);
  return 0;
}
