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

// Everything a panel shows of a confirmation request, taken from the parser once the text has
// been read: the heading lines and rows of a JSON transaction, or the formatted plain text.
struct TransactionPanelModel {
  bool parsedOk = false;
  QString header;
  QString subtitle;
  QList<TransactionRow> rows;
  StyledText plainText;  // only when not parsedOk

  static TransactionPanelModel build(const TransactionJsonParser& parser, bool parsedOk,
                                     const QString& text);
};

}  // namespace rododez::transactions
