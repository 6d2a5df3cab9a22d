/*
 * Draws and wires the small widgets of the onboarding pages: texts, an underlined input, an arrow,
 * an error dialog and a loading box, plus two input formatters and the opening of links. Most
 * widgets only fill in the parameters of a kit base class, while the arrow and the loading box
 * paint themselves. In the error dialog a tap on the button runs the popup's close(), which looks
 * up the surrounding dialog route and closes that. Fixed sizes are multiplied by the scale factor
 * where the code does so itself; sizes in Params are handed on unscaled.
 */
#include "onboarding/trellu/ui/trellu_widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "config/color_config.h"
#include "kit/images/wla_svg_image.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/scale/size_scale_service.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"
#include "platform/browser.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"
#include "shell/core/widgets/dialog_route.h"

namespace rododez::onboarding {

void handleTrelluUrl(const QString& address) {
  // Strict parsing makes a malformed address an invalid QUrl instead of letting Qt repair it into
  // something the server did not send.
  const QUrl url(address, QUrl::StrictMode);
  // Addresses come from the server's page configuration: only https reaches the browser.
  if (!shell::AppLinksServices::canOpen(url)) return;
  platform::Browser::openUrl(url);
}

// The ellipsis is set only together with a line limit; without `maxLines` the text wraps over as
// many lines as it needs.
SemiBoldText::SemiBoldText(const QString& text, const QColor& color, double size,
                           std::optional<int> maxLines, QWidget* parent)
    : WlaPrimaryText(
          Params{.text = text,
                 .color = color,
                 .size = size,
                 .alignment = Qt::AlignLeft,
                 .weight = 600,
                 .softWrap = true,
                 .maxLines = maxLines,
                 .overflow = maxLines ? std::optional(kit::TextOverflow::ellipsis) : std::nullopt},
          parent) {}

kit::TextEditingValue TrelluUpperCaseTextFormatter::formatEditUpdate(
    const kit::TextEditingValue&, const kit::TextEditingValue& newValue) const {
  return {newValue.text.toUpper(), newValue.cursor};
}

// Works in two passes: first it keeps the digits 0 to 9, then it walks the mask and fills each
// "#". The walk stops as soon as the digits run out, so no separator is left dangling: with mask
// "## ##", "123" gives "12 3" and "12" gives "12" without the space. Digits beyond the last "#"
// are dropped, and an empty mask gives an empty text.
QString MaskTextInputFormatter::apply(const QString& text) const {
  QString digits;
  for (const QChar c : text) {
    // An explicit range rather than QChar::isDigit, which also accepts the digits of other
    // scripts.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  QString out;
  qsizetype next = 0;
  for (const QChar m : mask_) {
    if (next >= digits.size()) break;
    if (m == QLatin1Char('#')) {
      out.append(digits.at(next++));
    } else {
      out.append(m);
    }
  }
  return out;
}

// The whole text is laid out again on each edit, so separators typed or left over from the last
// pass do not matter. The caret always goes to the end, because its old index no longer fits once
// mask characters are added or removed.
kit::TextEditingValue MaskTextInputFormatter::formatEditUpdate(
    const kit::TextEditingValue&, const kit::TextEditingValue& newValue) const {
  const QString text = apply(newValue.text);
  return {text, static_cast<int>(text.size())};
}

void styleUnderlineInput(QLineEdit* edit, const QColor& accent, double scale) {
  const QString style = QStringLiteral(
                            "QLineEdit { background: transparent; border: none; "
                            "border-bottom: 1px solid #9AA3AE; padding: 0 4px; color: #1B1F24; "
                            "border-top-left-radius: 4px; border-top-right-radius: 4px; }"
                            "QLineEdit:focus { border-bottom: 2px solid %1; }")
                            .arg(accent.name(QColor::HexRgb));
  // This replaces any style sheet the edit had before. The pixel values inside the sheet stay the
  // same at every scale; only the height and the font below follow `scale`, for example 78 high
  // and a 24 pixel font at 1.5.
  edit->setStyleSheet(style);
  edit->setFixedHeight(qRound(52 * scale));
  QFont font = edit->font();
  // QFont accepts only pixel sizes above zero, so a tiny scale is held at 1.
  font.setPixelSize(qMax(1, qRound(16 * scale)));
  edit->setFont(font);
  edit->setFrame(false);
}

ArrowIcon::ArrowIcon(bool forward, const QColor& color, double size, std::function<void()> onTap,
                     QWidget* parent)
    : QWidget(parent), forward_(forward), color_(color), onTap_(std::move(onTap)) {
  setFixedSize(qRound(size), qRound(size));
  // Without a handler the arrow is a plain picture: no hand cursor and no button role. Leaving
  // here also keeps the activate callback below from ever calling an empty std::function, which
  // would throw.
  if (!onTap_) return;
  setCursor(Qt::PointingHandCursor);
  kit::makeAccessibleControl(
      this, {.role = QAccessible::Button,
             .name = kit::wlaAccessibleText(forward_ ? kit::WlaAccessibleText::show
                                                     : kit::WlaAccessibleText::back),
             .activate = [this] { onTap_(); }});
}

// All points are fractions of the widget's size, so the arrow fits any size given to the
// constructor. The shaft and the head are two strokes that meet at the tip, and the back arrow
// mirrors the forward one: 0.15 and 0.85 swap, as do 0.55 and 0.45.
void ArrowIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double h = height();
  // The line is a tenth of the width but at least 1.5, so small arrows stay visible: 24 wide gives
  // 2.4, 10 wide gives 1.5.
  QPen pen(color_, qMax(1.5, w / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  QPainterPath path;
  if (forward_) {
    path.moveTo(w * 0.15, h * 0.5);
    path.lineTo(w * 0.85, h * 0.5);
    path.moveTo(w * 0.55, h * 0.2);
    path.lineTo(w * 0.85, h * 0.5);
    path.lineTo(w * 0.55, h * 0.8);
  } else {
    path.moveTo(w * 0.85, h * 0.5);
    path.lineTo(w * 0.15, h * 0.5);
    path.moveTo(w * 0.45, h * 0.2);
    path.lineTo(w * 0.15, h * 0.5);
    path.lineTo(w * 0.45, h * 0.8);
  }
  painter.drawPath(path);
}

// A press that starts on the arrow may be released elsewhere, so the tap counts only when the
// release is still inside.
void ArrowIcon::mouseReleaseEvent(QMouseEvent* event) {
  if (onTap_ && rect().contains(event->position().toPoint())) onTap_();
}

TrelluPopupTitle::TrelluPopupTitle(const QString& text, QWidget* parent)
    : WlaPrimaryText(Params{.text = text,
                            .color = QColor(Qt::black),
                            .size = 15,
                            .alignment = Qt::AlignHCenter,
                            .weight = 400,
                            .softWrap = true},
                     parent) {}

TrelluPopupDescription::TrelluPopupDescription(const QString& text, QWidget* parent)
    : WlaPrimaryText(
          Params{.text = text, .size = 13, .alignment = Qt::AlignHCenter, .softWrap = true},
          parent) {}

TrelluPopupButton::TrelluPopupButton(std::function<void()> onTap, QWidget* parent)
    : WlaPrimaryTextLink(Params{.text = QStringLiteral("OK"),
                                .color = shell::themeColor(&config::ColorConfig::primaryColor),
                                .alignment = Qt::AlignHCenter,
                                .onTap = std::move(onTap)},
                         parent) {
  // The font is set after the base class is built, with the scale looked up from `parent`. The
  // minimum height of 44 is not scaled.
  QFont f = font();
  f.setPixelSize(qMax(1, qRound(15 * kit::SizeScaleService::getSizeScaleFactor(parent))));
  setFont(f);
  setMinimumHeight(44);
}

TrelluSingleButtonPopup::TrelluSingleButtonPopup(const QString& title, const QString& description,
                                                 QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The callback holds a plain pointer to this popup, so the button must not be triggered after
  // the popup is destroyed.
  button_ = new TrelluPopupButton([this] { close(); });
  auto* card = new shell::AlertDialogCard(
      new TrelluPopupTitle(title), new TrelluPopupDescription(description), {button_},
      shell::AlertDialogCard::Style{.background = QColor::fromRgba(0xFFF7F7F8)});
  layout->addWidget(card);
}

// Closes the dialog route around the popup and does nothing when there is none. It hides
// QWidget::close(), which is not virtual, so a call through a QWidget pointer would not reach the
// route.
void TrelluSingleButtonPopup::close() {
  if (auto* route = shell::DialogRoute::of(this)) route->close();
}

TrustedSpinnerPopup::TrustedSpinnerPopup(const QString& primaryText, const QString& secondaryText,
                                         const QString& iconSvg, QWidget* parent)
    : QWidget(parent), primary_(primaryText), secondary_(secondaryText) {
  const double s = kit::SizeScaleService::getSizeScaleFactor(parent);
  // Raised like an alert dialog over the page it covers.
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 90));
  // The widget takes ownership of the effect. The shadow follows what is painted, so its outline
  // comes from the rounded box in paintEvent().
  setGraphicsEffect(shadow);
  auto* layout = new QVBoxLayout(this);
  const int pad = qRound(20 * s);
  layout->setContentsMargins(pad, pad, pad, pad);
  layout->setSpacing(0);
  layout->addWidget(buildSpinner(iconSvg, s), 0, Qt::AlignHCenter);
  layout->addSpacing(qRound(6 * s));
  layout->addWidget(new kit::WlaPrimaryText(kit::WlaPrimaryText::Params{
      .text = primaryText, .size = 14, .alignment = Qt::AlignHCenter, .softWrap = true}));
  layout->addWidget(
      new kit::WlaPrimaryText(kit::WlaPrimaryText::Params{.text = secondaryText,
                                                          .color = QColor(Qt::black),
                                                          .size = 12,
                                                          .alignment = Qt::AlignHCenter,
                                                          .weight = 400}));
}

// The spinner, with the icon in its centre.
QWidget* TrustedSpinnerPopup::buildSpinner(const QString& iconSvg, double s) {
  // Created without a parent; the caller's layout adopts it. The two children are placed by hand
  // because they overlap, which a box layout would not allow.
  auto* spinnerBox = new QWidget;
  spinnerBox->setFixedSize(qRound(67 * s), qRound(67 * s));
  auto* spinner = new kit::CircularSpinner(
      kit::CircularSpinner::Params{.color = shell::themeColor(&config::ColorConfig::primaryColor),
                                   .boxSize = 67},
      spinnerBox);
  spinner->setGeometry(0, 0, spinnerBox->width(), spinnerBox->height());
  // Created after the spinner, so it is stacked above it.
  auto* icon = new kit::WlaSvgImage(
      kit::WlaSvgImage::Params{.svg = iconSvg, .height = 24, .width = 24}, spinnerBox);
  const int iconSize = qRound(24 * s);
  // Half of the space left over on each side centres the icon: at scale 1 that is (67 - 24) / 2 =
  // 21, rounded down.
  icon->setGeometry((spinnerBox->width() - iconSize) / 2, (spinnerBox->height() - iconSize) / 2,
                    iconSize, iconSize);
  return spinnerBox;
}

// A plain QWidget has no rounded background, so the box is painted here, without an outline and in
// the same colour as the error dialog's card.
void TrustedSpinnerPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(0xFFF7F7F8));
  painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

}  // namespace rododez::onboarding
