/*
 * Builds the shared pieces of the panels with one look: texts, buttons, frames, notes and a
 * spinner. The factories keep no state and pass no parent, so the caller has to put each result
 * into a layout or under a parent, which then owns it. Theme colours are read when a piece is
 * built, not when it is painted.
 */
#include "transactions/tms/ui/internal/panel_kit.h"

#include <QPainter>
#include <QPainterPath>

#include "config/color_config.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/utils/wla_colors.h"
#include "shell/core/extensions/string_extensions.h"

namespace rododez::transactions::panel_kit {

kit::WlaPrimaryText* text(const QString& value, double size, Qt::Alignment alignment,
                          std::optional<QColor> color, int weight) {
  auto* label = new kit::WlaPrimaryText(
      {.text = value, .color = color, .size = size, .alignment = alignment, .weight = weight});
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return label;
}

kit::WlaPrimaryButton* filledButton(const QString& label, std::function<void()> onTap,
                                    const platform::Clock* clock, double width, bool autofocus) {
  return new kit::WlaPrimaryButton(
      {.label = label,
       .backgroundColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .labelColor = Qt::white,
       .autofocus = autofocus,
       .width = width,
       .onTap = std::move(onTap),
       .clock = clock});
}

kit::WlaPrimaryButton* lightButton(const QString& label, std::function<void()> onTap,
                                   const platform::Clock* clock, double width) {
  return new kit::WlaPrimaryButton(
      {.label = label,
       .backgroundColor = Qt::white,
       .labelColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .borderColor = shell::themeColor(&config::ColorConfig::primaryColor),
       .width = width,
       .onTap = std::move(onTap),
       .clock = clock});
}

void RoundedFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset keeps the 1 px pen inside the widget: at a width of 100 the path runs
  // from 0.5 to 99.5 and its stroke covers 0 to 100.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.fillPath(path, fill_);
  // A border colour with alpha 0 means no border.
  if (border_.alpha() > 0) {
    painter.setPen(QPen(border_, 1));
    painter.drawPath(path);
  }
}

QScrollArea* scrolling(QWidget* content) {
  auto* area = new QScrollArea;
  area->setFocusPolicy(Qt::NoFocus);  // the panel's buttons take the focus, not the frame
  area->setWidget(content);
  // The content takes the viewport's width, so its texts wrap instead of running out of sight, as
  // there is no horizontal bar.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  // Has to follow `setWidget`, which switches the content's background filling on.
  content->setAutoFillBackground(false);
  return area;
}

kit::WlaPrimaryText* warningNote(const QString& text) {
  constexpr QRgb kWarningRed = 0xFFB00020;
  auto* note = panel_kit::text(text, 12, Qt::AlignHCenter, QColor::fromRgba(kWarningRed), 500);
  note->setObjectName(QStringLiteral("tooLongNote"));
  return note;
}

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: #D9DCE1;"));
  return line;
}

QWidget* waitingIndicator() {
  auto* spinner = new kit::CircularSpinner(
      {.color = shell::themeColor(&config::ColorConfig::primaryColor), .boxSize = 28});
  spinner->setObjectName(QStringLiteral("waitingForTheBank"));
  spinner->setAccessibleName(QStringLiteral("loading"));
  // Hidden explicitly, so that showing the panel does not show the spinner with it.
  spinner->hide();
  return spinner;
}

}  // namespace rododez::transactions::panel_kit
