#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/utils/transaction_text_format.h"

namespace rododez::transactions {

// One row of a transaction as the panels draw it.
struct TransactionRow {
  QString key;
  QString value;
  QColor colour;  // never transparent: a row without a colour is drawn grey
  double keySize = 10;
  double valueSize = 14;
};

// How much of a text a panel takes on at most. The panels lay long texts out lazily, so this is
// far beyond anything a bank sends; it only keeps a broken or hostile engine from filling the
// memory. What lies beyond it is left out, and the panel then withholds Accept.
struct PanelTextLimits {
  qsizetype maxCharacters = 4 * 1024 * 1024;
  int maxRows = 100'000;
};

// Everything a panel shows of a confirmation request, taken from the parser once the text has
// been read: the heading lines and rows of a JSON transaction, or the formatted plain text. Every
// text is kept whole; only beyond the limits is the rest left out (`shownWhole` false, the cut
// marked with "…").
struct TransactionPanelModel {
  bool parsedOk = false;
  QString header;
  QString subtitle;
  QList<TransactionRow> rows;
  StyledText plainText;  // only when not parsedOk
  bool shownWhole = true;

  static TransactionPanelModel build(const TransactionJsonParser& parser, bool parsedOk,
                                     const QString& text, const PanelTextLimits& limits = {});
};

// What is left of `text` within `budget` characters (the budget lowered by what it takes); the
// cut, if any, marked with "…" and `whole` set to false.
QString withinBudget(const QString& text, qsizetype& budget, bool& whole);
StyledText withinBudget(StyledText text, qsizetype& budget, bool& whole);

}  // namespace rododez::transactions
