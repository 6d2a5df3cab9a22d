/*
 * Paints the field's text in clear while the field itself is made transparent. The text is fetched
 * through a callback for each paint or measurement and released right after, so the overlay stores
 * no copy. Painting and textEnd() share scroll(), which keeps them agreed on where the text ends.
 */
#include "kit/inputs/wla_reveal_overlay.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>

#include <openssl/crypto.h>

namespace rododez::kit {
namespace {

constexpr int kEndRoom = 6;

// The drawn copy of a secret goes as soon as it has been drawn; one shared with the field (its
// own text) stays the field's.
void release(QString& text) {
  // On a shared string data() would make a new copy and wipe that one, so the check has to come
  // first.
  if (text.isDetached() && !text.isEmpty()) {
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  }
  text.clear();
}

}  // namespace

WlaRevealOverlay::WlaRevealOverlay(QLineEdit* field, Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("RevealOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!params_.hideField) {
    // The field owns the effect and the lambda keeps a plain pointer to it, so the field must not
    // be given another effect while the overlay is in use.
    auto* effect = new QGraphicsOpacityEffect(field);
    field->setGraphicsEffect(effect);
    params_.hideField = [effect](bool hidden) { effect->setOpacity(hidden ? 0.0 : 1.0); };
  }
  setVisible(false);
}

void WlaRevealOverlay::setRevealed(bool revealed) {
  revealed_ = revealed;
  params_.hideField(revealed);
  setVisible(revealed);
  update();
}

QString WlaRevealOverlay::revealedText() const { return revealed_ ? params_.text() : QString(); }

int WlaRevealOverlay::textEnd() const {
  QString text = params_.text();
  const int advance = fontMetrics().horizontalAdvance(text);
  release(text);
  return params_.lead + advance - scroll(advance);
}

int WlaRevealOverlay::scroll(int advance) const {
  // With lead 2, advance 100 and width 80 the shift is 2 + 100 + 6 - 80 = 28: the text starts at
  // -26 and ends at 74. A text that fits is not shifted.
  return qMax(0, params_.lead + advance + kEndRoom - width());
}

void WlaRevealOverlay::paintEvent(QPaintEvent*) {
  QString text = params_.text();
  const int advance = fontMetrics().horizontalAdvance(text);
  const int left = params_.lead - scroll(advance);
  QPainter painter(this);
  if (params_.background) {
    // From just before the text, clear of the field's rounded corners.
    const int inset = params_.backgroundInset;
    painter.fillRect(rect().adjusted(qMax(inset, params_.lead - 2), inset, 0, -inset),
                     *params_.background);
  }
  painter.setPen(palette().color(QPalette::WindowText));
  // drawText clips to its rectangle, so a text that starts left of zero needs one wider than the
  // widget.
  painter.drawText(QRect(left, 0, width() * 4, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
  if (params_.caret) {
    if (const std::optional<int> at = params_.caret()) {
      const int x = left + fontMetrics().horizontalAdvance(text, *at);
      painter.drawLine(x, height() / 4, x, height() - height() / 4);
    }
  }
  // Released last, because the caret's position is measured from the same text.
  release(text);
}

}  // namespace rododez::kit
