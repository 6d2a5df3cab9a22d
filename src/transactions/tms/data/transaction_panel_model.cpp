#include "transactions/tms/data/transaction_panel_model.h"

namespace rododez::transactions {
namespace {

constexpr double kDefaultKeySize = 10;
constexpr double kDefaultValueSize = 14;
const QString kLeftOut = QStringLiteral("\u2026");

}  // namespace

QString withinBudget(const QString& text, qsizetype& budget, bool& whole) {
  if (text.size() <= budget) {
    budget -= text.size();
    return text;
  }
  whole = false;
  qsizetype keep = budget;
  if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
  budget = 0;
  return text.left(keep) + kLeftOut;
}

StyledText withinBudget(StyledText text, qsizetype& budget, bool& whole) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool before = whole;
    text[i].text = withinBudget(text[i].text, budget, whole);
    if (before && !whole) {
      text.resize(i + 1);
      break;
    }
  }
  return text;
}

TransactionPanelModel TransactionPanelModel::build(const TransactionJsonParser& parser,
                                                   bool parsedOk, const QString& text,
                                                   const PanelTextLimits& limits) {
  TransactionPanelModel model;
  model.parsedOk = parsedOk;
  qsizetype budget = limits.maxCharacters;
  if (!parsedOk) {
    model.plainText = withinBudget(formatRawMessage(text), budget, model.shownWhole);
    return model;
  }
  model.header = withinBudget(parser.getHeaderString(), budget, model.shownWhole);
  model.subtitle = withinBudget(parser.getSubTitleString(), budget, model.shownWhole);
  const int count = parser.rowCount();
  for (int i = 0; i < count; ++i) {
    if (!model.shownWhole || i >= limits.maxRows) {
      model.shownWhole = false;
      break;
    }
    TransactionRow row;
    row.key = withinBudget(parser.getKeyTextFromFinalArray(i), budget, model.shownWhole);
    row.value = withinBudget(parser.getValueTextFromFinalArray(i), budget, model.shownWhole);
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
