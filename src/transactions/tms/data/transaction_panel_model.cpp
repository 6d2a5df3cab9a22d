#include "transactions/tms/data/transaction_panel_model.h"

namespace rododez::transactions {
namespace {

constexpr double kDefaultKeySize = 10;
constexpr double kDefaultValueSize = 14;

}  // namespace

TransactionPanelModel TransactionPanelModel::build(const TransactionJsonParser& parser,
                                                   bool parsedOk, const QString& text) {
  TransactionPanelModel model;
  model.parsedOk = parsedOk;
  if (!parsedOk) {
    model.plainText = formatRawMessage(text);
    return model;
  }
  model.header = parser.getHeaderString();
  model.subtitle = parser.getSubTitleString();
  const int count = parser.rowCount();
  model.rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    TransactionRow row;
    row.key = parser.getKeyTextFromFinalArray(i);
    row.value = parser.getValueTextFromFinalArray(i);
    row.colour = parser.getFontColour(i);
    if (row.colour.alpha() == 0) row.colour = QColor(Qt::gray);
    const double size = parser.getFontSize(i);
    row.keySize = size > 0 ? size : kDefaultKeySize;
    row.valueSize = size > 0 ? size : kDefaultValueSize;
    model.rows.append(row);
  }
  return model;
}

}  // namespace rododez::transactions
