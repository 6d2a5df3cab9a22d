/*
 * Builds the popups' widgets: title, message, action buttons, and three popup bodies that each put
 * them into one AlertDialogCard. Texts and callbacks come in through the constructors, and a
 * callback ends up in the button that runs it. A finished click and an accessible activation both
 * arrive at PopupButton::press(), which checks that the dialog is still open, closes it if the
 * button is made to, and runs the callback last. Sizes are given unscaled and converted in
 * applyScale() and the size hints.
 */
#include "shell/features/popup/ui/popup_views.h"
#include "kit/utils/wla_accessibility.h"

#include "config/color_config.h"
#include "framework/route/navigator.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/focus_handler_wrapper.h"
#include "shell/core/widgets/dialog_route.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace rododez::shell {
namespace {

constexpr QRgb kTitleColor = 0xFF232935;
constexpr QRgb kDescriptionColor = 0xFF394253;
constexpr double kButtonHeight = 45;
constexpr double kContentInset = 8;
constexpr QRgb kCardBackground = 0xFFF7F7F8;
constexpr QRgb kPressedAction = 0x14000000;
// One-button popups say "OK" in every language.
const QString kOkLabel = QStringLiteral("OK");

// The message with its 8-unit inset on every side.
class PaddedDescription : public kit::WlaScaled<QWidget> {
 public:
  explicit PaddedDescription(const QString& text) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(new PopupDescription(text));
  }

 protected:
  // Starts from the unscaled constant each time, so repeated scale changes never add up.
  void applyScale() override {
    const int inset = scaledInt(kContentInset);
    layout()->setContentsMargins(inset, inset, inset, inset);
  }
};

// The owner must not have a layout yet, since Qt refuses a second one. Adding the child to the
// layout also reparents it, so it is deleted together with the owner.
QWidget* wrap(QWidget* owner, QWidget* child) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
  return child;
}

AlertDialogCard::Style alertStyle() {
  return AlertDialogCard::Style{.background = QColor::fromRgba(kCardBackground)};
}

}  // namespace

PopupTitle::PopupTitle(const QString& text, QWidget* parent)
    : kit::WlaSecondaryText({.text = text,
                             .color = QColor::fromRgba(kTitleColor),
                             .size = 15,
                             .alignment = Qt::AlignHCenter},
                            parent) {}

PopupDescription::PopupDescription(const QString& text, QWidget* parent)
    : kit::WlaPrimaryText({.text = text,
                           .color = QColor::fromRgba(kDescriptionColor),
                           .size = 13,
                           .alignment = Qt::AlignHCenter,
                           .softWrap = true},
                          parent) {}

PopupButton::PopupButton(const QString& label, std::function<void()> onPressed, bool closesDialog,
                         QWidget* parent)
    : kit::WlaScaled<QWidget>(parent),
      label_(new kit::WlaSecondaryText({.text = label,
                                        .color = themeColor(&config::ColorConfig::primaryColor),
                                        .size = 15,
                                        .alignment = Qt::AlignHCenter})),
      onPressed_(std::move(onPressed)),
      closesDialog_(closesDialog) {
  setCursor(Qt::PointingHandCursor);
  // Buttons share spare width between them, while the height stays the one applyScale() sets.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  // Activation through accessibility goes to press() as well, so it passes the same check of the
  // stack as a mouse click.
  kit::makeAccessibleControl(
      this, {.role = QAccessible::Button, .name = label, .activate = [this] { press(); }});
}

void PopupButton::applyScale() {
  setFixedHeight(scaledInt(kButtonHeight));
  const int padding = scaledInt(8);
  layout()->setContentsMargins(padding, 0, padding, 0);
}

// The extra 16 stands for the padding of 8 on either side: at scale 1, a label 60 wide asks for 60
// + 16 = 76 by 45.
QSize PopupButton::sizeHint() const {
  return {label_->sizeHint().width() + scaledInt(16), scaledInt(kButtonHeight)};
}

// A minimum width of zero lets a narrow card squeeze the button below its label's width instead of
// being widened by it.
QSize PopupButton::minimumSizeHint() const { return {0, scaledInt(kButtonHeight)}; }

// Climbs from the button to the ancestor whose parent is the navigator; that ancestor is the
// route's widget. Being a child of the navigator is not enough, because a closed route stays one
// until it is deleted, so the list of routes decides. The const_cast only makes the pointer
// comparable with the list's elements.
bool PopupButton::dialogOnStack() const {
  for (const QWidget* route = this; route != nullptr; route = route->parentWidget()) {
    if (const auto* navigator = qobject_cast<const framework::Navigator*>(route->parentWidget())) {
      return navigator->routeWidgets().contains(const_cast<QWidget*>(route));
    }
  }
  // Not shown by a navigator: nothing closes it behind the button's back.
  return true;
}

void PopupButton::press() {
  if (!dialogOnStack()) return;
  // Keep what the press needs: closing the dialog deletes this button later.
  auto onPressed = onPressed_;
  // Closing comes before the callback, so a callback that opens another route finds this dialog
  // already off the stack. If no DialogRoute is found, nothing is closed and the callback still
  // runs.
  if (closesDialog_) {
    if (DialogRoute* route = DialogRoute::of(this)) route->close();
  }
  // The callback may be empty, as it is for the cancel button of DoubleButtonPopup; calling an
  // empty std::function would throw.
  if (onPressed) onPressed();
}

void PopupButton::paintEvent(QPaintEvent*) {
  if (!pressed_) return;
  QPainter painter(this);
  // Black at alpha 0x14, 20 of 255 or about 8 percent, over the whole button. The label is a child
  // widget and so is painted on top of it.
  painter.fillRect(rect(), QColor::fromRgba(kPressedAction));
}

void PopupButton::mousePressEvent(QMouseEvent* event) {
  // Pressing another button while the left one is held sets the flag to false, so the left release
  // that follows does not count as a click.
  pressed_ = event->button() == Qt::LeftButton;
  update();
}

void PopupButton::mouseReleaseEvent(QMouseEvent* event) {
  // The flag is cleared before press() can close the dialog. A release outside the button clears
  // the highlight but presses nothing, so a click can be abandoned by dragging away.
  const bool wasPressed = std::exchange(pressed_, false);
  update();
  if (wasPressed && rect().contains(event->position().toPoint())) press();
}

SingleButtonPopup::SingleButtonPopup(const QString& title, const QString& message,
                                     std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent) {
  // The callback is copied here, not moved, because the focus handler below needs it too.
  auto* ok = new PopupButton(kOkLabel, onPressed, true);
  // Where Return acts, with its ring, however the popup was opened.
  framework::Navigator::setStartsOn(ok);
  card_ =
      new AlertDialogCard(new PopupTitle(title), new PopupDescription(message), {ok}, alertStyle());
  auto* handler = new FocusHandlerWrapper(
      {.child = card_, .onPressed = std::move(onPressed), .popOnEscape = false});
  // The wrapper hears the keys that rise from its button; it is read out as the alert itself, and
  // is no Tab stop beside the one button.
  handler->setFocusPolicy(Qt::ClickFocus);
  kit::makeAccessibleDisplay(handler, QAccessible::AlertMessage, title);
  // The handler, not the card, fills the popup; card_ is kept beside it for card().
  wrap(this, handler);
}

DoubleButtonPopup::DoubleButtonPopup(const QString& title, const QString& message,
                                     std::function<void()> onPressed, const QString& actionLabel,
                                     const QString& cancelLabel, QWidget* parent)
    : QWidget(parent) {
  // The order of this list is the order in which the card receives its actions: cancel first, then
  // the action.
  card_ = new AlertDialogCard(new PopupTitle(title), new PaddedDescription(message),
                              {new PopupButton(cancelLabel, {}, true),
                               new PopupButton(actionLabel, std::move(onPressed), true)},
                              alertStyle());
  wrap(this, card_);
}

TripleButtonPopup::TripleButtonPopup(const QString& title, const QString& message,
                                     std::function<void()> onPrimaryPressed,
                                     std::function<void()> onSecondaryPressed,
                                     std::function<void()> onExtraPressed,
                                     const QString& primaryLabel, const QString& secondaryLabel,
                                     const QString& extraLabel, QWidget* parent)
    : QWidget(parent) {
  // These buttons leave the dialog on the stack, so press() keeps answering: every press runs the
  // callback again until something removes the dialog.
  QList<QWidget*> actions{new PopupButton(secondaryLabel, std::move(onSecondaryPressed), false),
                          new PopupButton(primaryLabel, std::move(onPrimaryPressed), false)};
  // With an empty label the third button is not created and its callback is dropped.
  if (!extraLabel.isEmpty())
    actions.append(new PopupButton(extraLabel, std::move(onExtraPressed), false));
  card_ = new AlertDialogCard(new PopupTitle(title), new PaddedDescription(message),
                              std::move(actions), alertStyle());
  wrap(this, card_);
}

}  // namespace rododez::shell
