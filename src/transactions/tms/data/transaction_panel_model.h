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
  QColor colour;  // opaque, and readable on the rows' background (`RowLook`)
  double keySize = 10;
  double valueSize = 14;
};

// What the rows are drawn on, and what they fall back to where the bank's colour or size for a
// row could not be read there: what the customer confirms must be visible.
struct RowLook {
  QColor background = Qt::white;  // the fill of the box the rows lie in
  QColor textColour = QColor::fromRgba(TransactionJsonParser::kOldFormatFontColour);
  double smallestSize = 10;  // the smallest text the panels draw
  // The least contrast (WCAG 2 contrast ratio) a row's text must have against the background.
  double minimumContrast = 4.5;
};

// The WCAG 2 contrast ratio of two opaque colours (1 to 21), from their relative luminances.
double contrastRatio(const QColor& first, const QColor& second);
// `colour` as it shows over `background`: its alpha blended in, opaque.
QColor composited(const QColor& colour, const QColor& background);
// The colour a row is drawn in: the bank's, as it shows on the background, when it has enough
// contrast there; otherwise the panel's own text colour.
QColor readableRowColour(const QColor& wanted, const RowLook& look);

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
                                     const QString& text, const PanelTextLimits& limits = {},
                                     const RowLook& look = {});
};

// What is left of `text` within `budget` characters (the budget lowered by what it takes); the
// cut, if any, marked with "…" and `whole` set to false.
QString withinBudget(const QString& text, qsizetype& budget, bool& whole);
StyledText withinBudget(StyledText text, qsizetype& budget, bool& whole);

}  // namespace rododez::transactions
