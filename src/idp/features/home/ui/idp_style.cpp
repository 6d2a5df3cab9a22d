#include "idp/features/home/ui/idp_style.h"

#include "config/color_config.h"
#include "kit/images/wla_svg_image.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/scale/size_scale_service.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_font.h"
#include "shell/core/extensions/string_extensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <utility>

namespace rododez::idp {

// The pages of the header-less flow still name these two roles.
QColor primaryColor() { return shell::themeColor(&config::ColorConfig::primaryColor); }
QColor pageBackgroundColor() { return shell::themeColor(&config::ColorConfig::backgroundColor); }

void fillPageBackground(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, shell::themeColor(&config::ColorConfig::backgroundColor));
  widget->setPalette(palette);
}

namespace {

// A label whose text size is in scaled points: its font is set again whenever the window's width
// changes.
class ScaledPointsLabel : public kit::WlaScaled<QLabel> {
 public:
  ScaledPointsLabel(double size, int weight) : size_(size), weight_(weight) {}

 protected:
  void applyScale() override { setFont(kit::wlaFont(size_ * adapterFontScale(), weight_)); }

 private:
  double size_;
  int weight_;
};

}  // namespace

QLabel* styledLabel(const QString& text, double size, int weight, Qt::Alignment alignment,
                    const QColor& color, TextSize unit) {
  QLabel* label = nullptr;
  if (unit == TextSize::scaledPoints) {
    label = new ScaledPointsLabel(size, weight);  // its font follows once it is in its window
  } else {
    label = new QLabel;
    label->setFont(kit::wlaFont(size, weight));
  }
  // Names, device names and server texts pass through here: never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QString plainAsset(const QString& relativePath) {
  QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(relativePath));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

LogoHeader::LogoHeader(double height, bool withLogo, QWidget* parent)
    : WlaScaled<QWidget>(parent), height_(height), withLogo_(withLogo) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize LogoHeader::sizeHint() const { return {scaledInt(200), scaledInt(height_)}; }

void LogoHeader::applyScale() { setFixedHeight(scaledInt(height_)); }

void LogoHeader::showEvent(QShowEvent* event) {
  // Built before it reached the main window, the header may have taken the scale of an interim
  // parent: the window it is shown in decides.
  setFixedHeight(qRound(height_ * kit::SizeScaleService::getSizeScaleFactor(this)));
  WlaScaled<QWidget>::showEvent(event);
}

void LogoHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor primary = shell::themeColor(&config::ColorConfig::primaryColor);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, primary.lighter(125));
  gradient.setColorAt(1, primary);
  painter.fillRect(rect(), gradient);
  static const QString dots = plainAsset(QStringLiteral("assets/icons/dots_bg.svg"));
  QSvgRenderer dotsRenderer(dots.toUtf8());
  if (dotsRenderer.isValid()) {
    kit::WlaSvgImage::paintSvg(painter, dotsRenderer, QRectF(rect()), std::nullopt);
  }
  if (!withLogo_) return;
  static const QString logo = plainAsset(QStringLiteral("assets/app_icon/app_icon.svg"));
  QSvgRenderer logoRenderer(logo.toUtf8());
  if (logoRenderer.isValid()) {
    const double side = scaled(96);
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    kit::WlaSvgImage::paintSvg(painter, logoRenderer, box, std::nullopt);
  }
}

namespace {

constexpr double kRingInset = 3;  // the focus ring, inside the button's fill

}  // namespace

CustomButton::CustomButton(QString label, QColor background, std::function<void()> onPressed,
                           QWidget* parent)
    : WlaScaled<QWidget>(parent),
      label_(std::move(label)),
      background_(std::move(background)),
      onPressed_(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  // A button to assistive technology, reached by Tab and pressed by Space or Enter. Its focus ring
  // takes the label's colour, inside the fill: the kit's green would vanish on a green fill.
  kit::makeAccessibleControl(this, {.role = QAccessible::Button,
                                    .name = label_,
                                    .activate = [this] { press(); },
                                    .isEnabled = [this] { return isEnabled(); },
                                    .ringColor = [this] { return labelColor(); },
                                    .ringInset = kRingInset});
}

QSize CustomButton::sizeHint() const { return {scaledInt(250), scaledInt(42)}; }
void CustomButton::applyScale() { setFixedSize(sizeHint()); }

void CustomButton::press() {
  if (isEnabled() && onPressed_) onPressed_();
}

void CustomButton::showEvent(QShowEvent* event) {
  kit::WlaScaled<QWidget>::showEvent(event);
  if (std::exchange(autofocus_, false) && isEnabled()) setFocus(Qt::OtherFocusReason);
}

void CustomButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // Disabled like the kit's buttons: a pale fill and a muted label.
  painter.setBrush(isEnabled() ? background_ : QColor(0xFFC4D2CE));
  painter.drawRoundedRect(QRectF(rect()), scaled(8), scaled(8));
  QFont font = kit::wlaFont(scaled(14), 700);
  painter.setFont(font);
  painter.setPen(labelColor());
  painter.drawText(rect(), Qt::AlignCenter, label_);
}

QColor CustomButton::labelColor() const {
  return isEnabled() ? QColor(Qt::white) : QColor(0xFF859886);
}

void CustomButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

CustomProgressBar::CustomProgressBar(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, shell::themeColor(&config::ColorConfig::backgroundColor));
  setPalette(palette);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(
      new kit::CircularSpinner({.color = shell::themeColor(&config::ColorConfig::primaryColor)}), 0,
      Qt::AlignHCenter);
  layout->addStretch();
}

QIcon svgIcon(const QString& svg, const QColor& tint, int size) {
  QSvgRenderer renderer(svg.toUtf8());
  QPixmap pixmap(size * 2, size * 2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  kit::WlaSvgImage::paintSvg(painter, renderer, QRectF(0, 0, size * 2, size * 2), tint);
  painter.end();
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

QPushButton* makeTextButton(const QString& label, std::function<void()> onTap, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  const QColor primary = shell::themeColor(&config::ColorConfig::primaryColor);
  button->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; font-weight: 600;"
                     " outline: none; }")
          .arg(primary.name()));
  // Reached by Tab and pressed by Space, Enter or Return as every other button; the focus shows as
  // the kit's ring in the label's colour (the style's own focus frame is left out).
  kit::makeAccessibleButton(button, {.name = label, .ringColor = [primary] { return primary; }});
  QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  return button;
}

}  // namespace rododez::idp
