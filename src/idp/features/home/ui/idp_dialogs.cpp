#include "idp/features/home/ui/idp_dialogs.h"

#include "framework/route/navigator.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace rododez::idp {

namespace {

// An overlay route whose barrier closes it on a tap: the dialogs the user may simply dismiss.
class DismissibleDialog : public QWidget {
 public:
  DismissibleDialog(framework::Navigator& navigator, QWidget* card)
      : navigator_(&navigator), card_(card) {
    setObjectName(QStringLiteral("DismissibleDialog"));
    card_->setParent(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), shell::DialogRoute::barrierColor());
  }
  void resizeEvent(QResizeEvent*) override {
    const int width = std::min(300, this->width() - 40);
    card_->setFixedWidth(width);
    card_->adjustSize();
    card_->move((this->width() - width) / 2, (height() - card_->height()) / 2);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!card_->geometry().contains(event->position().toPoint()) && navigator_)
      navigator_->remove(this);
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  QPointer<framework::Navigator> navigator_;
  QWidget* card_;
};

// Escape presses one button of a dialog: the dialog's keys (released on it or on a child that
// leaves them) come here.
class EscapePresses : public QObject {
 public:
  EscapePresses(QWidget* route, shell::PopupButton* button) : QObject(route), button_(button) {
    route->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && !key->isAutoRepeat() && button_) {
        button_->press();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<shell::PopupButton> button_;
};

}  // namespace

QWidget* showIdpDialog(framework::Navigator& navigator, const QString& title,
                       const QString& message, std::vector<DialogAction> actions,
                       bool dismissOnTapOutside, std::optional<std::size_t> escapeAction) {
  QPointer<framework::Navigator> nav(&navigator);
  auto route = std::make_shared<QPointer<QWidget>>();
  QList<QWidget*> buttons;
  shell::PopupButton* escapeButton = nullptr;
  for (DialogAction& action : actions) {
    auto* button = new shell::PopupButton(
        action.label,
        [nav, route, onTap = std::move(action.onTap)] {
          if (nav && *route) nav->remove(*route);
          if (onTap) onTap();
        },
        false);
    button->setObjectName(QStringLiteral("DialogAction"));
    if (escapeAction && *escapeAction == static_cast<std::size_t>(buttons.size()))
      escapeButton = button;
    buttons.append(button);
  }
  auto* card = new shell::AlertDialogCard(
      new shell::PopupTitle(title),
      message.isEmpty() ? new QWidget : new shell::PopupDescription(message), buttons,
      {.background = QColor(0xFFF8F8F8)});
  card->setObjectName(QStringLiteral("IdpDialog"));
  // A dialog's one button holds the focus, as on the desktop: Enter (or Space) presses it.
  QWidget* onlyButton = buttons.size() == 1 ? buttons.front() : nullptr;
  // The dialog opens on it with its ring up, however it was opened.
  framework::Navigator::setStartsOn(onlyButton);
  if (dismissOnTapOutside) {
    auto* dialog = new DismissibleDialog(navigator, card);
    *route = dialog;
    navigator.push(dialog, QString(), framework::Transition::None, true);
    return dialog;
  }
  auto* shown = shell::DialogRoute::show(navigator, card, 300);
  *route = shown;
  if (escapeButton != nullptr) {
    // The global Escape handling would close it without its action.
    shown->setEscapeDismissible(false);
    new EscapePresses(shown, escapeButton);
  }
  return shown;
}

}  // namespace rododez::idp
