/*
 * Builds the sheet's icons as complete SVG documents held in strings, and paints one of them in a
 * widget. Each icon function supplies only its shapes, which icon() sets into one shared svg
 * element. MenuIcon parses the finished document when it is made and renders it with its tint on
 * every paint.
 */
#include "shell/features/settings_sheet/menu_icons.h"

#include <QPainter>

#include "kit/images/wla_svg_image.h"

namespace rododez::shell {
namespace menu_icons {
namespace {

// The wrapper gives colour, caps and joins but no stroke width, so each body has to set its own.
QString icon(const char* body) {
  return QStringLiteral(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
             "viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#000\" stroke-linecap=\"round\" "
             "stroke-linejoin=\"round\">%1</svg>")
      .arg(QString::fromLatin1(body));
}

}  // namespace

QString help() {
  // The dot turns the stroke off and sets its own fill, as it would inherit the wrapper's outline
  // style and become a ring.
  return icon(
      "<circle cx=\"12\" cy=\"12\" r=\"9.2\" stroke-width=\"1.8\"/>"
      "<path d=\"M9.4 9.3a2.7 2.7 0 1 1 3.9 2.4c-.8.4-1.3 1-1.3 1.9v.5\" stroke-width=\"1.8\"/>"
      "<circle cx=\"12\" cy=\"16.9\" r=\"1.1\" fill=\"#000\" stroke=\"none\"/>");
}

QString minus() { return icon("<path d=\"M5 12h14\" stroke-width=\"2\"/>"); }

QString password() {
  // Three asterisks, each a vertical stroke and two strokes at 60 degrees to it.
  return icon(
      "<g stroke-width=\"1.6\">"
      "<path d=\"M5 8.8v6.4M2.2 10.4l5.6 3.2M2.2 13.6l5.6-3.2\"/>"
      "<path d=\"M12 8.8v6.4M9.2 10.4l5.6 3.2M9.2 13.6l5.6-3.2\"/>"
      "<path d=\"M19 8.8v6.4M16.2 10.4l5.6 3.2M16.2 13.6l5.6-3.2\"/>"
      "</g>");
}

QString forwardArrow() {
  // The shaft ends at x = 5 + 13.5 = 18.5, exactly where the head's strokes meet: 13 + 5.5 = 18.5
  // and 6.5 + 5.5 = 12.
  return icon("<path d=\"M5 12h13.5M13 6.5l5.5 5.5-5.5 5.5\" stroke-width=\"2\"/>");
}

QString close() { return icon("<path d=\"M6.5 6.5l11 11M17.5 6.5l-11 11\" stroke-width=\"2\"/>"); }

}  // namespace menu_icons

MenuIcon::MenuIcon(const QString& svg, int size, QColor tint, QWidget* parent)
    : QWidget(parent), svg_(svg), size_(size), tint_(tint) {
  renderer_.load(svg_.toUtf8());
  setFixedSize(size_, size_);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MenuIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  kit::WlaSvgImage::paintSvg(painter, renderer_, QRectF(rect()), tint_);
}

}  // namespace rododez::shell
