#include "kit/inputs/wla_pin_code_field.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/inputs/text_input_formatter.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::kit {
namespace {

constexpr double kCodePanelRadius = 10;
constexpr double kCellHeight = 50;
constexpr double kCellWidth = 35;
constexpr double kCellRadius = 8;
constexpr double kCellPaddingShare = 0.03;  // of the window width, each side of a cell
constexpr double kGapBelowCells = 30;
constexpr double kCodeTextSize = 16;
constexpr double kCaretHeight = 30;

}  // namespace

// Draws the six cells; an invisible line edit over them takes the keys.
class WlaPinCodeField::Cells : public WlaScaled<QWidget> {
 public:
  explicit Cells(WlaPinCodeField* owner) : WlaScaled<QWidget>(owner), owner_(owner) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  [[nodiscard]] double cellPadding() const {
    return kCellPaddingShare * static_cast<double>(window()->width()) * scale();
  }
  [[nodiscard]] QSize sizeHint() const override {
    const double cell = scaled(kCellWidth) + 2 * cellPadding();
    return {qRound(cell * kLength), scaledInt(kCellHeight)};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void applyScale() override { setFixedSize(sizeHint()); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = owner_->text();
    const int active = owner_->activeCell();
    const bool focused = owner_->lineEdit()->hasFocus();
    painter.setFont(wlaFont(scaled(kCodeTextSize), 500));
    for (int i = 0; i < kLength; ++i) {
      const double left = i * (scaled(kCellWidth) + 2 * cellPadding()) + cellPadding();
      const QRectF cell(left + 0.5, 0.5, scaled(kCellWidth) - 1, scaled(kCellHeight) - 1);
      const QRgb border = i == active ? wla_colors::kPrimaryGreen : wla_colors::kInactiveCellBorder;
      painter.setPen(QPen(wla_colors::color(border), 1));
      painter.setBrush(Qt::white);
      painter.drawRoundedRect(cell, kCellRadius, kCellRadius);
      painter.setPen(Qt::black);
      if (i < text.size()) {
        painter.drawText(cell, Qt::AlignCenter, QString(text[i]));
      } else if (i == active && focused) {
        const double caret = scaled(kCaretHeight);
        painter.fillRect(QRectF(cell.center().x() - 0.5, cell.center().y() - caret / 2, 1.5, caret),
                         Qt::black);
      }
    }
  }

 private:
  WlaPinCodeField* owner_;
};

WlaPinCodeField::WlaPinCodeField(Params params, QWidget* parent)
    : WlaScaled<QWidget>(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  cells_ = new Cells(this);
  // The edit joins the focus chain before the caller's view does, so Tab goes on from the code to
  // the view as they are drawn. Taken in the other order, Tab would enter the field through its
  // focus proxy, the edit, and leave it after the edit: it would never reach the view.
  edit_ = new QLineEdit(cells_);
  column->addWidget(cells_, 0, Qt::AlignHCenter);
  column->addSpacing(30);
  if (params_.child != nullptr) column->addWidget(params_.child, 0, Qt::AlignHCenter);
  column->addStretch(1);

  edit_->setMaxLength(kLength);
  edit_->setFrame(false);
  edit_->setContextMenuPolicy(Qt::NoContextMenu);
  // The invisible edit over the cells is what assistive technology and the keyboard reach.
  edit_->setAccessibleName(params_.accessibleName);
  edit_->setGraphicsEffect(new QGraphicsOpacityEffect(edit_));
  static_cast<QGraphicsOpacityEffect*>(edit_->graphicsEffect())->setOpacity(0.0);
  installFormatters(
      edit_,
      {FilteringTextInputFormatter::allow(QRegularExpression(QStringLiteral("[0-9a-zA-Z]")))});
  cells_->installEventFilter(this);
  edit_->installEventFilter(this);
  QObject::connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    cells_->update();
    if (params_.onChanged) params_.onChanged(text);
    // The focus stays on the code once it is complete.
    if (text.size() == kLength) edit_->setFocus();
  });
  QObject::connect(edit_, &QLineEdit::returnPressed, this, [this] {
    if (params_.onSubmitted) params_.onSubmitted(edit_->text());
  });
  setFocusProxy(edit_);
}

int WlaPinCodeField::activeCell() const {
  return static_cast<int>(qMin<qsizetype>(edit_->text().size(), kLength - 1));
}

QSize WlaPinCodeField::sizeHint() const {
  const QSize cells = cells_->sizeHint();
  const int child = params_.child != nullptr ? params_.child->sizeHint().height() : 0;
  return {cells.width(), cells.height() + scaledInt(kGapBelowCells) + child};
}

void WlaPinCodeField::applyScale() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The spacer after the cells is the third item: stretch, cells, spacing.
  if (auto* spacer = column->itemAt(2)->spacerItem()) {
    spacer->changeSize(0, scaledInt(kGapBelowCells), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->invalidate();
  }
}

void WlaPinCodeField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(wla_colors::color(wla_colors::kCodeFieldBackground));
  painter.drawRoundedRect(QRectF(rect()), kCodePanelRadius, kCodePanelRadius);
}

void WlaPinCodeField::showEvent(QShowEvent* event) {
  WlaScaled<QWidget>::showEvent(event);
  if (!std::exchange(focusedOnce_, true)) edit_->setFocus();
}

bool WlaPinCodeField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cells_ && event->type() == QEvent::Resize) edit_->setGeometry(cells_->rect());
  if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    cells_->update();
  }
  return WlaScaled<QWidget>::eventFilter(watched, event);
}

}  // namespace rododez::kit
