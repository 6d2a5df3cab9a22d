/*
 * Builds the box that shows a transaction, either as headings and rows or as one plain text,
 * depending on whether the model was parsed. Both ways flatten the content into a single list of
 * paragraphs and hand it to one scrolling view. While rows are flattened, the index where each key
 * and value begins is recorded, and reading the shown rows back relies on those indexes matching
 * the view's list.
 */
#include "transactions/tms/ui/transaction_body.h"

#include <QVBoxLayout>

#include "config/color_config.h"
#include "shell/core/extensions/string_extensions.h"
#include "transactions/tms/ui/internal/panel_kit.h"

namespace rododez::transactions {

namespace {

constexpr int kPlainBoxHeight = 120;
constexpr int kRowGap = 4;

}  // namespace

TransactionBody::TransactionBody(const TransactionPanelModel& model, Look look, QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new LongTextView;
  view_->setObjectName(QStringLiteral("transactionText"));
  // The dialog sizes its texts in the screen-size adapter's unit, the sheet with S.
  if (look == Look::dialog) view_->setTextUnit(kit::TextUnit::adapter);
  if (model.parsedOk) {
    addTransactionBox(layout, model, look);
  } else {
    addPlainTextBox(layout, model);
  }
}

// The formatted text in a fixed-height box tinted with the primary colour.
void TransactionBody::addPlainTextBox(QVBoxLayout* layout, const TransactionPanelModel& model) {
  QColor tint = shell::themeColor(&config::ColorConfig::primaryColor);
  tint.setAlphaF(0.1F);
  auto* box = new panel_kit::RoundedFrame(Qt::transparent, tint);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  view_->setTextMargins(10, 8, 0, 8);
  view_->setParagraphs(paragraphsOf(model.plainText, paragraphStyle(12, 400)));
  boxLayout->addWidget(view_);
  box->setFixedHeight(kPlainBoxHeight);
  layout->addWidget(box);
  // The box has a fixed height, so the stretch takes the spare room and keeps it at the top.
  layout->addStretch();
}

// The heading lines and the rows in a bordered box.
void TransactionBody::addTransactionBox(QVBoxLayout* layout, const TransactionPanelModel& model,
                                        Look look) {
  const bool dialog = look == Look::dialog;
  // The rows' colours were chosen to be readable on this fill.
  auto* box = new panel_kit::RoundedFrame(QColor(0xD9, 0xDC, 0xE1), RowLook().background);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(1, 1, 1, 1);
  view_->setTextMargins(12, 10, 0, 10);
  QList<Paragraph> paragraphs = paragraphsOf(
      model.header, paragraphStyle(dialog ? 16.0 : 12.0, dialog ? 600 : 500, Qt::AlignHCenter));
  paragraphs += paragraphsOf(model.subtitle, paragraphStyle(12, 500, Qt::AlignHCenter), kRowGap);
  appendRows(paragraphs, model.rows, look);
  view_->setParagraphs(std::move(paragraphs));
  boxLayout->addWidget(view_);
  // The stretch factor gives this box all the spare height; the text inside scrolls when it needs
  // more.
  layout->addWidget(box, 1);
}

// Each row: a divider, its key, its value.
void TransactionBody::appendRows(QList<Paragraph>& paragraphs, const QList<TransactionRow>& rows,
                                 Look look) {
  const bool dialog = look == Look::dialog;
  for (const TransactionRow& row : rows) {
    // A row at 10 and 14 counts as having no sizes of its own: the dialog raises its key to 12 and
    // leaves its value at 14. A row at 10 and 18 keeps both, even in the dialog.
    const bool ownSizes = row.keySize != 10 || row.valueSize != 14;
    const double keySize = dialog && !ownSizes ? 12 : row.keySize;
    const qsizetype keyAt = paragraphs.size();
    paragraphs += paragraphsOf(row.key, paragraphStyle(keySize, 400, Qt::AlignLeft, row.colour),
                               2 * kRowGap, /*dividerAbove=*/true);
    const qsizetype valueAt = paragraphs.size();
    paragraphs += paragraphsOf(
        row.value, paragraphStyle(row.valueSize, 500, Qt::AlignLeft, row.colour), kRowGap);
    // Keys and values may take several paragraphs, hence recorded starts instead of a fixed step.
    // After two heading paragraphs, a one-line key and a two-line value give {2, 3}, and the next
    // row's key starts at 5.
    rowStarts_.append({keyAt, valueAt});
    ++rowCount_;
  }
}

// Empty for a plain text, which records no row starts.
QList<std::pair<QString, QString>> TransactionBody::shownRows() const {
  const QList<Paragraph>& paragraphs = view_->paragraphs();
  const auto join = [&paragraphs](qsizetype from, qsizetype to) {
    QStringList lines;
    for (qsizetype i = from; i < to; ++i) lines << paragraphs[i].text;
    return lines.join(QLatin1Char('\n'));
  };
  QList<std::pair<QString, QString>> rows;
  for (qsizetype i = 0; i < rowStarts_.size(); ++i) {
    // A value ends where the next row's key begins, and the last one at the end of the list, so
    // paragraphs added after the rows would be read as part of the last value.
    const qsizetype end = i + 1 < rowStarts_.size() ? rowStarts_[i + 1].first : paragraphs.size();
    rows.append({join(rowStarts_[i].first, rowStarts_[i].second), join(rowStarts_[i].second, end)});
  }
  return rows;
}

}  // namespace rododez::transactions
