#include "transactions/tms/ui/transaction_body.h"

#include <QVBoxLayout>

#include "transactions/tms/ui/internal/panel_kit.h"
#include "transactions/tms/ui/styled_text_label.h"

namespace rododez::transactions {

using namespace panel_kit;

TransactionBody::TransactionBody(const TransactionPanelModel& model, Look look, QWidget* parent)
    : WlaScaled<QWidget>(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const bool dialog = look == Look::dialog;
  if (!model.parsedOk) {
    QColor tint = primaryColor();
    tint.setAlphaF(0.1F);
    auto* box = new Box(Qt::transparent, tint);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 8, 10, 8);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new StyledTextLabel(model.plainText, 12, 400, Qt::AlignLeft, this);
    label->setObjectName(QStringLiteral("plainText"));
    contentLayout->addWidget(label);
    contentLayout->addStretch();
    boxLayout->addWidget(scrolling(content));
    box->setFixedHeight(120);
    layout->addWidget(box);
    layout->addStretch();
    return;
  }
  auto* box = new Box(QColor(0xD9, 0xDC, 0xE1), Qt::white);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(12, 10, 12, 10);
  boxLayout->setSpacing(4);
  boxLayout->addWidget(
      text(model.header, dialog ? 16 : 12, Qt::AlignHCenter, std::nullopt, dialog ? 600 : 500));
  boxLayout->addWidget(text(model.subtitle, 12, Qt::AlignHCenter));
  auto* rows = new QWidget;
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 4, 0, 4);
  rowsLayout->setSpacing(4);
  for (const TransactionRow& row : model.rows) {
    rowsLayout->addWidget(divider());
    const bool ownSizes = row.keySize != 10 || row.valueSize != 14;
    const double keySize = dialog && !ownSizes ? 12 : row.keySize;
    auto* key = text(row.key, keySize, Qt::AlignLeft, row.colour, 400);
    key->setObjectName(QStringLiteral("rowKey"));
    auto* value = text(row.value, row.valueSize, Qt::AlignLeft, row.colour, 500);
    value->setObjectName(QStringLiteral("rowValue"));
    rowsLayout->addWidget(key);
    rowsLayout->addWidget(value);
    ++rowCount_;
  }
  rowsLayout->addStretch();
  boxLayout->addWidget(scrolling(rows), 1);
  layout->addWidget(box, 1);
}

}  // namespace rododez::transactions
