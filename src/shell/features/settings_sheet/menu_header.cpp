#include "shell/features/settings_sheet/menu_header.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/texts/wla_text_view.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "shell/features/settings_sheet/menu_icons.h"
#include "shell/features/settings_sheet/sheet_label.h"

namespace rododez::shell {
namespace {

constexpr double kTitleSize = 20;  // in the screen-size adapter's unit
constexpr int kIconSize = 24;
constexpr int kActionSize = 48;  // an icon button's tap area
constexpr int kTitleSpacing = 16;

// The close action: taps anywhere in its square; a double tap closes once.
class CloseAction : public QWidget {
 public:
  // The focus ring takes the icon's colour: the kit's green would vanish on the bar.
  CloseAction(std::function<void()> onTap, QColor ringColor, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setFixedSize(kActionSize, kActionSize);
    setCursor(Qt::PointingHandCursor);
    kit::makeAccessibleControl(this, {.role = QAccessible::Button,
                                      .name = kit::wlaAccessibleText(kit::WlaAccessibleText::close),
                                      .activate =
                                          [this] {
                                            if (onTap_) onTap_();
                                          },
                                      .ringColor = [ringColor] { return ringColor; }});
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { taps_.press(event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { taps_.doubleClick(event); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (taps_.release(event, rect()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  kit::TapDetector taps_;
};

}  // namespace

MenuHeader::MenuHeader(Params params, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), params_(std::move(params)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  title_ = makeSheetLabel(params_.title, params_.foreground, kTitleSize, this);
  close_ = new CloseAction(
      [this] {
        if (params_.onClose) params_.onClose();
      },
      params_.foreground, this);
  closeIcon_ = new MenuIcon(menu_icons::close(), kIconSize, params_.foreground, close_);
  closeIcon_->move((kActionSize - kIconSize) / 2, (kActionSize - kIconSize) / 2);
  placeChildren();
}

void MenuHeader::placeChildren() {
  close_->move(width() - kActionSize, (height() - kActionSize) / 2);
  // Centred over the whole bar, kept clear of the action on both sides.
  const int side = kActionSize + kTitleSpacing;
  title_->setGeometry(side, 0, qMax(0, width() - 2 * side), height());
}

void MenuHeader::resizeEvent(QResizeEvent* event) {
  kit::WlaScaled<QWidget>::resizeEvent(event);
  placeChildren();
}

void MenuHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), params_.background);
}

}  // namespace rododez::shell
