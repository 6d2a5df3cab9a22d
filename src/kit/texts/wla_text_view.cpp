/*
 * Lays out and paints a plain text at a font size that follows the current scale. visibleLines is
 * the one place that decides wrapping, the line limit and the ellipsis; both heightForWidth and
 * paintEvent use it, so the reserved height and the drawn lines agree. Font and lines are worked
 * out afresh on each call, so no cached layout has to be dropped when the text or the scale
 * changes.
 */
#include "kit/texts/wla_text_view.h"

#include "kit/utils/wla_accessibility.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <utility>

#include "kit/utils/wla_font.h"

namespace rododez::kit {

WlaTextView::WlaTextView(QString text, WlaTextStyle style, QWidget* parent)
    : WlaScaled<QWidget>(parent), text_(std::move(text)), style_(style) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(style_.softWrap);
  setSizePolicy(policy);
  makeAccessibleDisplay(this, QAccessible::StaticText, text_);
}

void WlaTextView::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The accessible name was set from the old text in the constructor, so it has to follow by hand.
  setAccessibleName(text_);
  updateGeometry();
  update();
}

void WlaTextView::setColor(const QColor& color) {
  style_.color = color;
  update();
}

QColor WlaTextView::effectiveColor() const {
  return style_.color ? *style_.color : palette().color(QPalette::WindowText);
}

QFont WlaTextView::effectiveFont() const {
  const double factor = style_.unit == TextUnit::adapter ? adapterFontScale() : scale();
  return wlaFont(style_.size * factor, style_.weight);
}

QStringList WlaTextView::visibleLines(int width) const {
  const QFont font = effectiveFont();
  const QFontMetricsF metrics(font);
  const QStringList paragraphs = text_.split(u'\n');
  QStringList all;
  // Where each line starts: its paragraph and the offset in it.
  QList<std::pair<qsizetype, qsizetype>> starts;
  for (qsizetype p = 0; p < paragraphs.size(); ++p) {
    const QString& paragraph = paragraphs[p];
    // An empty paragraph is kept as one blank line, and without wrapping each paragraph is one
    // line however long it is.
    if (!style_.softWrap || paragraph.isEmpty()) {
      all << paragraph;
      starts.append({p, 0});
      continue;
    }
    QTextLayout layout(paragraph, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width can be 0 before the widget is laid out; the line still gets at least 1 pixel.
      line.setLineWidth(qMax(1, width));
      all << paragraph.mid(line.textStart(), line.textLength());
      starts.append({p, line.textStart()});
    }
    layout.endLayout();
  }
  const bool cut = style_.maxLines > 0 && all.size() > style_.maxLines;
  QStringList lines = cut ? all.mid(0, style_.maxLines) : all;
  if (style_.overflow == TextOverflow::ellipsis && !lines.isEmpty()) {
    QString last = lines.back();
    if (cut) {
      // The rest of the text runs on in the last line and is cut with an ellipsis there: its own
      // characters from where that line starts (a break after a hyphen adds no blank), and only
      // between paragraphs a blank in place of the line break.
      const auto [paragraph, offset] = starts[style_.maxLines - 1];
      // With maxLines = 1 and the paragraphs "ab" and "cd", the start is {0, 0}, so the last line
      // becomes "ab cd" before it is shortened.
      QStringList rest{paragraphs[paragraph].mid(offset)};
      rest += paragraphs.mid(paragraph + 1);
      last = rest.join(u' ');
    }
    lines.back() = metrics.elidedText(last.trimmed(), Qt::ElideRight, width);
    // elidedText adds no mark when the joined rest fits the width, so a cut text gets its ellipsis
    // here.
    if (cut && lines.back() == last.trimmed()) lines.back() += QChar(0x2026);
  }
  return lines;
}

int WlaTextView::naturalWidth() const {
  const QFontMetricsF metrics(effectiveFont());
  qreal widest = 0;
  for (const QString& paragraph : text_.split(u'\n')) {
    widest = qMax(widest, metrics.horizontalAdvance(paragraph));
  }
  // Rounded up, so that the width is never smaller than the widest paragraph's advance.
  return qCeil(widest);
}

int WlaTextView::heightForWidth(int width) const {
  const QFontMetricsF metrics(effectiveFont());
  // An empty text still splits into one empty paragraph, so the height is at least one line.
  const auto lines = static_cast<qreal>(visibleLines(width).size());
  return qCeil(lines * metrics.lineSpacing());
}

QSize WlaTextView::sizeHint() const {
  const int width = naturalWidth();
  return {width, heightForWidth(width)};
}

QSize WlaTextView::minimumSizeHint() const {
  const QFontMetricsF metrics(effectiveFont());
  // A text that can wrap or be elided may be squeezed to any width; one that is only clipped asks
  // for its full width.
  const bool shrinks = style_.softWrap || style_.overflow == TextOverflow::ellipsis;
  return {shrinks ? 0 : naturalWidth(), qCeil(metrics.lineSpacing())};
}

void WlaTextView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(effectiveFont());
  painter.setPen(effectiveColor());
  painter.setClipRect(rect());
  const QFontMetricsF metrics(painter.font());
  const QStringList lines = visibleLines(width());
  const qreal total = static_cast<qreal>(lines.size()) * metrics.lineSpacing();
  // Centres the lines vertically. If they are taller than the widget, they start at the top and
  // the clip cuts the bottom: 40 in a height of 30 would give -5, so y is 0.
  qreal y = qMax<qreal>(0, (height() - total) / 2);
  const Qt::Alignment horizontal = style_.alignment & Qt::AlignHorizontal_Mask;
  for (const QString& line : lines) {
    const QRectF box(0, y, width(), metrics.lineSpacing());
    painter.drawText(box, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                     line);
    y += metrics.lineSpacing();
  }
}

}  // namespace rododez::kit
