#include "transactions/tms/data/transaction_panel_model.h"

#include <algorithm>

namespace rododez::transactions {
namespace {

constexpr double kDefaultKeySize = 10;
constexpr double kDefaultValueSize = 14;

// A bank's confirmation has a handful of rows and a few lines of text. A text far beyond that
// (a broken or hostile server) is cut where a panel can still lay it out at once; the mark shows
// that something was left out, and the customer can still decline.
constexpr qsizetype kMaxRows = 200;
constexpr qsizetype kMaxFieldCharacters = 500;
constexpr qsizetype kMaxPlainCharacters = 5000;
const QString kLeftOut = QStringLiteral("\u2026");

QString bounded(const QString& text, qsizetype limit) {
  return text.size() <= limit ? text : text.left(limit) + kLeftOut;
}

StyledText bounded(StyledText runs, qsizetype limit) {
  qsizetype left = limit;
  for (qsizetype i = 0; i < runs.size(); ++i) {
    if (runs[i].text.size() <= left) {
      left -= runs[i].text.size();
      continue;
    }
    runs[i].text = runs[i].text.left(left) + kLeftOut;
    runs.resize(i + 1);
    break;
  }
  return runs;
}

}  // namespace

TransactionPanelModel TransactionPanelModel::build(const TransactionJsonParser& parser,
                                                   bool parsedOk, const QString& text) {
  TransactionPanelModel model;
  model.parsedOk = parsedOk;
  if (!parsedOk) {
    model.plainText =
        bounded(formatRawMessage(text.left(kMaxPlainCharacters * 4)), kMaxPlainCharacters);
    return model;
  }
  model.header = bounded(parser.getHeaderString(), kMaxPlainCharacters);
  model.subtitle = bounded(parser.getSubTitleString(), kMaxPlainCharacters);
  const int count = parser.rowCount();
  const int shown = static_cast<int>(std::min<qsizetype>(count, kMaxRows));
  model.rows.reserve(shown + 1);
  for (int i = 0; i < shown; ++i) {
    TransactionRow row;
    row.key = bounded(parser.getKeyTextFromFinalArray(i), kMaxFieldCharacters);
    row.value = bounded(parser.getValueTextFromFinalArray(i), kMaxFieldCharacters);
    row.colour = parser.getFontColour(i);
    if (row.colour.alpha() == 0) row.colour = QColor(Qt::gray);
    const double size = parser.getFontSize(i);
    row.keySize = size > 0 ? size : kDefaultKeySize;
    row.valueSize = size > 0 ? size : kDefaultValueSize;
    model.rows.append(row);
  }
  if (count > shown) {
    TransactionRow more;
    more.value = kLeftOut;
    more.colour = QColor(Qt::gray);
    model.rows.append(more);
  }
  return model;
}

}  // namespace rododez::transactions
