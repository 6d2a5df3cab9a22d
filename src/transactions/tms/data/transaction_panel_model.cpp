/*
 * Builds what the transaction panel shows from a parsed confirmation, or from the raw text when
 * parsing failed. One character budget runs through heading, subtitle and rows in display order,
 * and the first cut ends the list and clears shownWhole. Row colours are blended with the
 * background and kept only if their contrast suffices.
 */
#include "transactions/tms/data/transaction_panel_model.h"

#include <algorithm>
#include <cmath>

namespace rododez::transactions {
namespace {

constexpr double kDefaultKeySize = 10;
constexpr double kDefaultValueSize = 14;
const QString kLeftOut = QStringLiteral("\u2026");

// One sRGB channel (0..1) in linear light.
double linearChannel(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Transparency is ignored, which is
// why colours are composited beforehand.
double relativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linearChannel(static_cast<double>(rgb.redF())) +
         0.7152 * linearChannel(static_cast<double>(rgb.greenF())) +
         0.0722 * linearChannel(static_cast<double>(rgb.blueF()));
}

}  // namespace

double contrastRatio(const QColor& first, const QColor& second) {
  const double a = relativeLuminance(first);
  const double b = relativeLuminance(second);
  // The order of the arguments does not matter. White against black gives 1.05 / 0.05 = 21, equal
  // colours give 1, and the added 0.05 keeps the divisor above zero.
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor composited(const QColor& colour, const QColor& background) {
  const QColor over = colour.toRgb();
  const QColor under = background.toRgb();
  const float alpha = over.alphaF();
  const auto blend = [alpha](float top, float bottom) {
    return alpha * top + (1 - alpha) * bottom;
  };
  // The result is opaque: black at alpha 0.5 over white gives 0.5 in each channel.
  return QColor::fromRgbF(blend(over.redF(), under.redF()), blend(over.greenF(), under.greenF()),
                          blend(over.blueF(), under.blueF()));
}

QColor readableRowColour(const QColor& wanted, const RowLook& look) {
  // A colour that could not be read is transparent, which shows nothing: the panel's own colour.
  if (!wanted.isValid()) return look.textColour;
  // Full transparency yields the background itself and a ratio of 1, so a minimum above 1 selects
  // the panel's own colour.
  const QColor shown = composited(wanted, look.background);
  return contrastRatio(shown, look.background) >= look.minimumContrast ? shown : look.textColour;
}

// The budget counts UTF-16 units and is reduced for the next text. With 5 left, "Hello world"
// becomes "Hello" plus the ellipsis, which is not charged, and the budget drops to 0.
QString withinBudget(const QString& text, qsizetype& budget, bool& whole) {
  if (text.size() <= budget) {
    budget -= text.size();
    return text;
  }
  whole = false;
  qsizetype keep = budget;
  // A cut after a high surrogate would leave half a character, so that half is dropped too.
  if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
  budget = 0;
  return text.left(keep) + kLeftOut;
}

StyledText withinBudget(StyledText text, qsizetype& budget, bool& whole) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool before = whole;
    text[i].text = withinBudget(text[i].text, budget, whole);
    // True only for the run where the cut happens; it is kept with its ellipsis and later runs are
    // removed. This relies on whole being true on entry.
    if (before && !whole) {
      text.resize(i + 1);
      break;
    }
  }
  return text;
}

TransactionPanelModel TransactionPanelModel::build(const TransactionJsonParser& parser,
                                                   bool parsedOk, const QString& text,
                                                   const PanelTextLimits& limits,
                                                   const RowLook& look) {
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
    // A cut in the heading or in an earlier row stops the list here. With 10 rows and a maximum of
    // 8, rows 0 to 7 are added and the result is marked incomplete; exactly 8 rows stay whole.
    if (!model.shownWhole || i >= limits.maxRows) {
      model.shownWhole = false;
      break;
    }
    TransactionRow row;
    row.key = withinBudget(parser.getKeyTextFromFinalArray(i), budget, model.shownWhole);
    row.value = withinBudget(parser.getValueTextFromFinalArray(i), budget, model.shownWhole);
    row.colour = readableRowColour(parser.getFontColour(i), look);
    // A size of its own below what can be read is drawn at the smallest size that can.
    const double size = parser.getFontSize(i);
    // A given size applies to key and value alike: 6 with a smallest size of 9 gives 9 for both.
    // Without one, the two defaults differ.
    row.keySize = size > 0 ? std::max(size, look.smallestSize) : kDefaultKeySize;
    row.valueSize = size > 0 ? std::max(size, look.smallestSize) : kDefaultValueSize;
    model.rows.append(row);
  }
  return model;
}

}  // namespace rododez::transactions
