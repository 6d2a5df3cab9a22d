#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "kit/utils/wla_scaled.h"

namespace rododez::kit {

enum class TextOverflow { clip, ellipsis };

// What a text's size is multiplied by: S (the kit's texts), or the screen-size adapter's width
// factor (texts that a screen sizes in the adapter's unit, such as the settings sheet's).
enum class TextUnit { sizeScale, adapter };

// What a kit text looks like. `size` is the size before scaling; the text is drawn size x S high
// (size x the adapter's factor in the adapter's unit).
struct WlaTextStyle {
  std::optional<QColor> color;  // absent: the palette's text colour
  double size = 14;
  int weight = 400;
  Qt::Alignment alignment = Qt::AlignLeft;
  bool softWrap = true;
  int maxLines = 0;  // 0: unlimited
  TextOverflow overflow = TextOverflow::clip;
  TextUnit unit = TextUnit::sizeScale;
};

// The common view behind the kit's texts: wraps, cuts at a line limit with an ellipsis or a clip,
// and reports its height for a width so layouts give wrapped texts the room they need.
class WlaTextView : public WlaScaled<QWidget> {
 public:
  WlaTextView(QString text, WlaTextStyle style, QWidget* parent = nullptr);

  [[nodiscard]] const QString& text() const { return text_; }
  void setText(const QString& text);
  [[nodiscard]] const WlaTextStyle& style() const { return style_; }
  void setColor(const QColor& color);
  [[nodiscard]] QColor effectiveColor() const;
  // The font the text is drawn with at the current S (or adapter's factor).
  [[nodiscard]] QFont effectiveFont() const;
  // The lines as drawn at `width` (after the line limit and ellipsis).
  [[nodiscard]] QStringList visibleLines(int width) const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return style_.softWrap; }
  [[nodiscard]] int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] int naturalWidth() const;

  QString text_;
  WlaTextStyle style_;
};

}  // namespace rododez::kit
