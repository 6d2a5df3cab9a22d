#pragma once

#include <QWidget>
#include <utility>

#include "kit/utils/wla_scaled.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/ui/long_text_view.h"

class QVBoxLayout;

namespace rododez::transactions {

// The transaction itself: the bordered box with its heading lines and rows, or, for a text that
// is not JSON, the plain-text box. Everything in the box scrolls as one text, laid out only as
// far as it is scrolled into view, so a transaction of any length is shown whole.
class TransactionBody : public kit::WlaScaled<QWidget> {
 public:
  // The dialog draws the headings at 16 and 12 and rows without sizes of their own at 12 and 14.
  enum class Look { sheet, dialog };

  TransactionBody(const TransactionPanelModel& model, Look look, QWidget* parent = nullptr);
  [[nodiscard]] int rowCount() const { return rowCount_; }
  [[nodiscard]] LongTextView* view() const { return view_; }
  // Key and value of every row as shown (each line of them laid out on its own, joined by "\n").
  [[nodiscard]] QList<std::pair<QString, QString>> shownRows() const;

 private:
  void addPlainTextBox(QVBoxLayout* layout, const TransactionPanelModel& model);
  void addTransactionBox(QVBoxLayout* layout, const TransactionPanelModel& model, Look look);
  void appendRows(QList<Paragraph>& paragraphs, const QList<TransactionRow>& rows, Look look);

  int rowCount_ = 0;
  LongTextView* view_ = nullptr;
  // The paragraphs each row's key and value begin with.
  QList<std::pair<qsizetype, qsizetype>> rowStarts_;
};

}  // namespace rododez::transactions
