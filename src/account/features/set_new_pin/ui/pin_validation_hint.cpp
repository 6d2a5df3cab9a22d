/*
 * Draws the PIN rules as one rich-text paragraph in a rounded box whose height follows its width.
 * readTexts fills a QTextDocument from the current language, and applyScale sets its font.
 * Measuring and painting share that document, and each sets the wrap width it needs before using
 * it.
 */
#include "account/features/set_new_pin/ui/pin_validation_hint.h"

#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"
#include "l10n/generated/l10n.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QtMath>

namespace rododez::account {
namespace {

constexpr double kHintTextSize = 14;  // x S
constexpr double kHintPadding = 12;   // x S
constexpr double kHintRadius = 8;
const QColor kBackground = kit::wla_colors::color(kit::wla_colors::kCodeFieldBackground);
const QColor kText = kit::wla_colors::color(kit::wla_colors::kInputText);

// The text is put in last, so a percent marker inside a message is not taken for a placeholder.
// Escaping makes characters such as < appear as themselves.
QString run(const QString& text, int weight) {
  return QStringLiteral("<span style=\"font-weight:%1;\">%2</span>")
      .arg(weight)
      .arg(text.toHtmlEscaped());
}

}  // namespace

QString PinValidationHint::plainText() {
  const l10n::S& s = l10n::S::current();
  // Joins the same messages in the same order as readTexts; a change to one belongs in the other
  // too.
  return s.createNewPinScreen_yourPinMustBeAtLeast() + s.createNewPinScreen_eightDigits() +
         s.createNewPinScreen_withMinimumOf() + s.createNewPinScreen_threeDifferentDigits();
}

PinValidationHint::PinValidationHint(QWidget* parent) : kit::WlaScaled<QWidget>(parent) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_.setDefaultTextOption(option);
  document_.setDocumentMargin(0);
  // Line breaks and blanks of the texts are kept (pre-wrap); the texts are escaped.
  document_.setDefaultStyleSheet(
      QStringLiteral("p { color: %1; }").arg(kText.name(QColor::HexRgb)));
  // Comes after the style sheet, because QTextDocument applies its default style sheet just to
  // HTML set later.
  readTexts();
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void PinValidationHint::readTexts() {
  const l10n::S& s = l10n::S::current();
  document_.setHtml(QStringLiteral("<p style=\"white-space:pre-wrap; margin:0;\">") +
                    run(s.createNewPinScreen_yourPinMustBeAtLeast(), 400) +
                    run(s.createNewPinScreen_eightDigits(), 600) +
                    run(s.createNewPinScreen_withMinimumOf(), 400) +
                    run(s.createNewPinScreen_threeDifferentDigits(), 600) + QStringLiteral("</p>"));
}

QString PinValidationHint::shownText() const { return document_.toPlainText(); }

void PinValidationHint::changeEvent(QEvent* event) {
  kit::WlaScaled<QWidget>::changeEvent(event);
  if (event->type() != QEvent::LanguageChange) return;
  // The paragraph joins four messages: it is read again in the new language as a whole.
  readTexts();
  // The new texts may wrap into a different number of lines, so the layout has to ask for the
  // height again.
  updateGeometry();
  update();
}

int PinValidationHint::padding() const { return scaledInt(kHintPadding); }

void PinValidationHint::applyScale() {
  document_.setDefaultFont(kit::wlaFont(scaled(kHintTextSize), 400));
  // A different font size changes the wrapping and thereby the height.
  updateGeometry();
}

int PinValidationHint::heightForWidth(int width) const {
  // The lower limit of 1 matters: with a padding of 12, a width of 23 would give -1, which
  // QTextDocument takes as no wrapping at all.
  document_.setTextWidth(qMax(1, width - 2 * padding()));
  // At width 300 and padding 12 the text wraps at 276; a document height of 50.2 is rounded up to
  // 51, giving 75 in all.
  return qCeil(document_.size().height()) + 2 * padding();
}

QSize PinValidationHint::sizeHint() const {
  // 300 stands in while the widget has no width.
  const int width = this->width() > 0 ? this->width() : 300;
  return {width, heightForWidth(width)};
}

QSize PinValidationHint::minimumSizeHint() const { return {0, heightForWidth(qMax(1, width()))}; }

void PinValidationHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), kHintRadius, kHintRadius);
  painter.fillPath(box, kBackground);
  const int inset = padding();
  // A size query may have left the shared document wrapped for another width, so the real one is
  // set again before drawing.
  document_.setTextWidth(qMax(1, width() - 2 * inset));
  painter.translate(inset, inset);
  document_.drawContents(&painter, QRectF(0, 0, width() - 2 * inset, height() - 2 * inset));
}

}  // namespace rododez::account
