/*
 * Covers the login screen while an update is offered and asks the user to respond in a dialog. The
 * wrapper owns the cubit, listens to it and starts its check; each published state arrives in
 * onState, which switches the stack between login and placeholder, opens the dialog and releases
 * the popups held back meanwhile. An open offer ends when its button resets the cubit, while an
 * expired one leaves only the way out of the program. The dialog lives on the navigator's route,
 * so the wrapper closes it when it goes itself.
 */
#include "idp/app_update/app_update_wrapper.h"

#include "config/color_config.h"
#include "framework/route/navigator.h"
#include "idp/features/home/ui/idp_style.h"
#include "kit/utils/wla_accessibility.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

namespace rododez::idp {

SingleButtonAlertDialog::SingleButtonAlertDialog(const QString& title, const QString& content,
                                                 std::function<void()> onOk, QWidget* parent)
    : QWidget(parent), onOk_(std::move(onOk)) {
  setObjectName(QStringLiteral("SingleButtonAlertDialog"));
  setFocusPolicy(Qt::StrongFocus);
  // It holds the focus while open: it is read out as the alert itself.
  kit::makeAccessibleDisplay(this, QAccessible::AlertMessage, title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* ok = new shell::PopupButton(
      QStringLiteral("OK"), [this] { press(); }, false);
  auto* card =
      new shell::AlertDialogCard(new shell::PopupTitle(title), new shell::PopupDescription(content),
                                 {ok}, {.background = QColor(0xFFF8F8F8)});
  layout->addWidget(card);
}

// The button, Enter and Escape all end here. The dialog does not close itself: that is left to the
// action it was given.
void SingleButtonAlertDialog::press() {
  if (onOk_) onOk_();
}

void SingleButtonAlertDialog::keyPressEvent(QKeyEvent* event) {
  // Escape is handled when it is released; the press must not reach the global handling.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  // Enter presses the one button, as in the desktop's one-button dialogs.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    press();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SingleButtonAlertDialog::keyReleaseEvent(QKeyEvent* event) {
  // A held key can send repeated releases as well; only the real one counts, so the action runs
  // once.
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
    event->accept();
    press();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

AppUpdateWrapper::AppUpdateWrapper(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("AppUpdateWrapper"));
  cubit_ = std::make_unique<AppUpdateCubit>(params_.service, params_.now);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  // With an empty widget in place of a missing child, onState and setChild have a widget to show
  // or replace.
  if (params_.child == nullptr) params_.child = new QWidget;
  stack_->addWidget(params_.child);
  placeholder_ = new QWidget;
  placeholder_->setObjectName(QStringLiteral("UpdatePlaceholder"));
  placeholder_->setAutoFillBackground(true);
  QPalette palette = placeholder_->palette();
  palette.setColor(QPalette::Window, shell::themeColor(&config::ColorConfig::backgroundColor));
  placeholder_->setPalette(palette);
  auto* column = new QVBoxLayout(placeholder_);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new LogoHeader(250));
  column->addStretch();
  stack_->addWidget(placeholder_);
  stack_->setCurrentWidget(params_.child);
  // Listening comes before the check: one that ends without waiting, as for an address that is not
  // https, publishes its state before checkVersion returns.
  states_ = cubit_->listen([this](const AppUpdateState& state) { onState(state); });
  // Started at once, not awaited: the login stays usable while the document is fetched.
  (void)cubit_->checkVersion(params_.buildNumber);
}

AppUpdateWrapper::~AppUpdateWrapper() {
  // Cancelled first, so that no state reaches onState during the teardown. The dialog is closed
  // next because its action may hold this wrapper.
  states_.cancel();
  if (dialog_) {
    if (auto* route = shell::DialogRoute::of(dialog_)) route->close();
  }
}

bool AppUpdateWrapper::showsPlaceholder() const { return stack_->currentWidget() == placeholder_; }

void AppUpdateWrapper::setChild(QWidget* child) {
  // The current child must be turned away here: further down it would be removed and deleted as
  // the old one.
  if (child == nullptr || child == params_.child) return;
  QWidget* old = params_.child;
  params_.child = child;
  stack_->addWidget(child);
  // During an offer the placeholder stays in front; the new child appears with the next state that
  // is not an offer.
  if (!showsPlaceholder()) stack_->setCurrentWidget(child);
  stack_->removeWidget(old);
  old->deleteLater();
}

// The state decides, not the dialog: popups are held even when there is no navigator to show a
// dialog on. While the first check is still running nothing is held.
bool AppUpdateWrapper::holdsFlowPopups() const {
  return std::holds_alternative<AppUpdateAvailable>(cubit_->state());
}

void AppUpdateWrapper::afterFlowPopupHold(std::function<void()> present) {
  if (!holdsFlowPopups()) {
    if (present) present();
    return;
  }
  heldPopups_.push_back(std::move(present));
}

void AppUpdateWrapper::onState(const AppUpdateState& state) {
  const auto* available = std::get_if<AppUpdateAvailable>(&state);
  if (available == nullptr) {
    stack_->setCurrentWidget(params_.child);
    // The update dialog has gone: the flow's popups come up now, in their order.
    const auto held = std::exchange(heldPopups_, {});
    // The queue was moved into a local beforehand, so a callback that adds another popup does not
    // disturb this loop.
    for (const auto& present : held) {
      if (present) present();
    }
    return;
  }
  stack_->setCurrentWidget(placeholder_);
  // A repeated offer keeps the dialog already open. The pointer clears itself when the dialog is
  // destroyed, so a later offer can open a new one.
  if (params_.navigator == nullptr || dialog_) return;
  const UpdateMsgModel& texts = params_.updateMsgModel;
  SingleButtonAlertDialog* dialog = nullptr;
  if (available->status == AppUpdateStatus::versionAvailable) {
    // The document's own text is shown, not the parsed moment: "2030-05-01" appears exactly so at
    // the end of the sentence.
    const QString updateBy = available->model.data && available->model.data->windowsUpdateBy
                                 ? *available->model.data->windowsUpdateBy
                                 : QString();
    dialog = new SingleButtonAlertDialog(
        texts.updateAvailableTitle,
        QStringLiteral("New version is available, Please download before ") + updateBy, [this] {
          // The dialog closes before the reset, whose state releases the held popups.
          if (dialog_) {
            if (auto* route = shell::DialogRoute::of(dialog_)) route->close();
          }
          cubit_->reset();
        });
  } else {
    // The handler is copied into the action, which therefore does not need the wrapper. Nothing
    // here resets the cubit, so the login stays covered.
    auto exitProcess = params_.exitProcess;
    dialog = new SingleButtonAlertDialog(texts.updateNecessaryTitle, texts.updateNecessaryContent,
                                         [exitProcess] {
                                           if (exitProcess) {
                                             exitProcess(0);
                                           } else {
                                             QCoreApplication::exit(0);
                                           }
                                         });
  }
  dialog_ = dialog;
  auto* route = shell::DialogRoute::show(*params_.navigator, dialog, 300);
  // Only the button decides; the global Escape handling must not close it.
  route->setEscapeDismissible(false);
  // Enter and Escape reach the dialog's key handlers only while it has the focus.
  dialog->setFocus();
}

QWidget* makeLogoBand(double height, QWidget* parent) {
  return new LogoHeader(height, true, parent);
}

}  // namespace rododez::idp
