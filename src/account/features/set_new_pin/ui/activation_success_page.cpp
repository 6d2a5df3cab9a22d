/*
 * Shows the confirmation panel after an activation, as an overlay that leaves the screen below
 * visible. ActivationSuccessRoute::show builds the route inside the navigator, pushes it, turns
 * off Escape, starts the entrance and puts the focus on the button. The route paints the black
 * barrier and moves its child page, while the page lays out the white panel along its bottom edge.
 * progress_ ties the two together: barrier strength and page position are both computed from it,
 * in the animation as well as in paint and resize events. The callback travels from show through
 * the page to the button; nothing here takes the route down after the tap, so that is left to the
 * callback.
 */
#include "account/features/set_new_pin/ui/activation_success_page.h"

#include "account/features/internal/screen_layout.h"
#include "config/color_config.h"
#include "framework/route/navigator.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/images/wla_svg_image.h"
#include "kit/texts/wla_texts.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <limits>

namespace rododez::account {
namespace {

// Used unscaled, unlike the sizes marked x S.
constexpr double kPanelRadius = 12;
constexpr double kMaxHeightShare = 0.9;
constexpr double kPanelPadding = 20;     // x S
constexpr double kSuccessIconSize = 70;  // x S
constexpr double kPanelGap = 16;         // x S
constexpr double kTitleSize = 18;
constexpr double kPanelTextSize = 14;
// Shared by all routes and read when an entrance starts, so a change leaves a running animation
// alone.
int gTransitionMs = 300;

// The white panel with rounded top corners.
class SuccessPanel : public kit::WlaScaled<QWidget> {
 public:
  using kit::WlaScaled<QWidget>::WlaScaled;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF box(rect());
    // The shape is one radius taller than the widget, which pushes its lower rounded corners out
    // of sight. A panel 300 high gets a shape 312 high, whose bottom curves start at y = 300, just
    // where the clip cuts; the bottom edge therefore looks square.
    path.addRoundedRect(box.adjusted(0, 0, 0, kPanelRadius), kPanelRadius, kPanelRadius);
    painter.setClipRect(rect());
    painter.fillPath(path, Qt::white);
  }
  void applyScale() override {
    const int padding = scaledInt(kPanelPadding);
    // The panel has no layout until the page's constructor gives it one, so a scale applied
    // earlier has nothing to set.
    if (layout() != nullptr) layout()->setContentsMargins(padding, padding, padding, padding);
  }
};

}  // namespace

ActivationSuccessPage::ActivationSuccessPage(std::function<void()> onGetStarted,
                                             const platform::Clock* clock, QWidget* parent)
    : kit::WlaScaled<QWidget>(parent), panel_(new SuccessPanel(this)) {
  const l10n::S& s = l10n::S::current();
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(panel_);
  column->setSpacing(0);
  column->addWidget(new kit::WlaSvgImage({.svg = internal::svgAsset(
                                              QStringLiteral("assets/commons/success_icon.svg")),
                                          .height = kSuccessIconSize,
                                          .width = kSuccessIconSize}),
                    0, Qt::AlignHCenter);
  column->addWidget(new internal::ScaledGap(kPanelGap));
  column->addWidget(new kit::WlaPrimaryText({.text = s.activationSuccessView_labelSuccess(),
                                             .size = kTitleSize,
                                             .alignment = Qt::AlignHCenter,
                                             .weight = 600}));
  column->addWidget(new internal::ScaledGap(kPanelGap / 2));
  column->addWidget(new kit::WlaPrimaryText({.text = s.activationSuccessView_msgActivationSuccess(),
                                             .size = kPanelTextSize,
                                             .alignment = Qt::AlignHCenter,
                                             .weight = 400}));
  // The gaps grow down the panel: 16 below the icon, 8 below the title and 24 above the button,
  // each times the scale.
  column->addWidget(new internal::ScaledGap(kPanelGap * 1.5));
  button_ = new kit::WlaPrimaryButton(
      {.label = s.activationSuccessView_getStartedRightAway(),
       .backgroundColor = shell::themeColor(&config::ColorConfig::activeBtnColor),
       .labelColor = shell::themeColor(&config::ColorConfig::activeBtnTextColor),
       .disabled = false,
       // The keyboard leaves the page below: its fields must not activate a second time.
       .autofocus = true,
       .width = std::numeric_limits<double>::infinity(),
       .onTap = std::move(onGetStarted),
       .clock = clock});
  column->addWidget(button_);
}

void ActivationSuccessPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanel();
}

// A new scale changes the panel's wanted height without any resize of the page, so it must be
// placed again here.
void ActivationSuccessPage::applyScale() { placePanel(); }

// Sizes the panel to its content and pins it to the bottom edge. In a page 800 high the cap is
// 720: content wanting 300 gives a panel from y = 500, content wanting 900 is held at 720 and
// starts at y = 80. The cap is applied last, so it wins even over the panel's minimum height.
void ActivationSuccessPage::placePanel() {
  const int maxHeight = qRound(height() * kMaxHeightShare);
  // Wrapped texts get taller as the page gets narrower, so the height is asked for the real width
  // where the layout supports that.
  const int wanted = panel_->layout()->hasHeightForWidth()
                         ? panel_->layout()->heightForWidth(width())
                         : panel_->sizeHint().height();
  const int panelHeight = qMin(maxHeight, qMax(wanted, panel_->minimumSizeHint().height()));
  panel_->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

ActivationSuccessRoute::ActivationSuccessRoute(QWidget* parent, std::function<void()> onGetStarted,
                                               const platform::Clock* clock)
    : QWidget(parent), page_(new ActivationSuccessPage(std::move(onGetStarted), clock, this)) {
  // Qt must not fill the background: paintEvent lays a translucent colour over what is already
  // there.
  setAttribute(Qt::WA_NoSystemBackground);
}

// The alpha comes to 153 of 255.
QColor ActivationSuccessRoute::barrierColor() { return QColor(0, 0, 0, qRound(255 * 0.6)); }

void ActivationSuccessRoute::setTransitionDuration(int milliseconds) {
  gTransitionMs = milliseconds;
}

int ActivationSuccessRoute::transitionDuration() { return gTransitionMs; }

ActivationSuccessRoute* ActivationSuccessRoute::show(framework::Navigator& navigator,
                                                     std::function<void()> onGetStarted,
                                                     const platform::Clock* clock) {
  auto* route = new ActivationSuccessRoute(&navigator, std::move(onGetStarted), clock);
  // Not a route of the route table: it has no name, and the screen below stays visible.
  navigator.push(route, QString(), framework::Transition::None, true);
  // The user is enrolled by now: only the button leads on, to the dashboard. Closed any other way,
  // the panel would leave the set-new-PIN page for a user who exists already.
  framework::Navigator::setEscapeDismissible(route, false);
  // The entrance reads the route's own size, so it starts after the push.
  route->enter();
  route->page()->button()->setFocus();
  return route;
}

void ActivationSuccessRoute::enter() {
  if (gTransitionMs <= 0) {
    // Without an animation the end state is set directly, and no opacity effect is created.
    progress_ = 1.0;
    page_->setGeometry(rect());
    return;
  }
  // The page rises from one page height below its place and fades in; the barrier fades with it.
  auto* opacity = new QGraphicsOpacityEffect(page_);
  // The page owns the effect and deletes it when another one, or null, is set. The raw pointer
  // captured below is therefore good only until the finished handler removes it.
  page_->setGraphicsEffect(opacity);
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(gTransitionMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                   [this, opacity](const QVariant& value) {
                     progress_ = value.toDouble();
                     opacity->setOpacity(progress_);
                     // With a height of 800 and progress 0.25 the page stands at y = 600. The
                     // height is read at each step, so a resize during the entrance is followed.
                     page_->setGeometry(0, qRound((1.0 - progress_) * height()), width(), height());
                     update();
                   });
  QObject::connect(animation, &QVariantAnimation::finished, this, [this] {
    progress_ = 1.0;
    // Removing the effect ends the detour through an offscreen image that a graphics effect costs
    // at each repaint.
    page_->setGraphicsEffect(nullptr);
    page_->setGeometry(rect());
    update();
  });
  // progress_ is 1.0 by default. It is set back before the start, or a paint or resize ahead of
  // the first step would show the page already in place.
  progress_ = 0.0;
  page_->setGeometry(0, height(), width(), height());
  // The animation deletes itself at the end; if the route goes first, it goes along as its child.
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ActivationSuccessRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor barrier = barrierColor();
  // Halfway through, the barrier has an alpha of 0.3 instead of 0.6.
  barrier.setAlphaF(barrier.alphaF() * static_cast<float>(progress_));
  painter.fillRect(rect(), barrier);
}

void ActivationSuccessRoute::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Same formula as in the animation, so a resize midway keeps the page's relative position; at
  // progress 1 it simply fills the route.
  page_->setGeometry(0, qRound((1.0 - progress_) * height()), width(), height());
}

// The barrier takes every tap and closes nothing.
void ActivationSuccessRoute::mousePressEvent(QMouseEvent* event) { event->accept(); }
// A plain QWidget ignores mouse events, which would then pass on to the parent, here the
// navigator.
void ActivationSuccessRoute::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace rododez::account
