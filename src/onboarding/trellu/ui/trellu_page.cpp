/*
 * Shows the enrolment flow as one widget that swaps its content page whenever the bloc emits a
 * state. A state passes through listener, which raises error popups and handles the end of the
 * flow, then through buildPage, which creates the matching page, and showLoading, which lays the
 * spinner over it. Errors leave the current page in place, and the card page is updated rather
 * than replaced. Closing goes through the router, which may be null; then popups and closing do
 * nothing.
 */
#include "onboarding/trellu/ui/trellu_page.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "kit/scale/size_scale_service.h"
#include "kit/utils/wla_accessibility.h"
#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu/ui/trellu_pages.h"
#include "onboarding/trellu/ui/trellu_widgets.h"
#include "shell/core/services/focus_handler_wrapper.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/root/my_widget.h"
#include "shell/route/app_router.h"

namespace rododez::onboarding {
namespace {

constexpr double kPopupWidth = 270;
constexpr double kSpinnerWidth = 260;

// Lies over the page while the state machine works, unpainted: takes every pointer event.
class Barrier : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // An accepted mouse event stops here; ignored, it would travel on to the parent widget.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

TrelluPage::TrelluPage(TrelluRouteArgs args, shell::AppRouter* router, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), router_(router) {
  setObjectName(QStringLiteral("TrelluPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Not part of the layout, so placeSpinner has to size it by hand.
  overlay_ = new Barrier(this);
  overlay_->hide();
  states_ = args_.bloc->listen([this](const TrelluState& state) { listener(state); });
}

// The subscription's callback captures this, so it must end before the page does.
TrelluPage::~TrelluPage() { states_.cancel(); }

// Building waits for the first show because buildPage reads the window's height and root view.
// Once built_ is set, showing the page again keeps its content and input.
void TrelluPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The state the flow is in when the page opens (the user-name page) shows at once.
  if (!built_) buildPage(args_.bloc->state());
}

void TrelluPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSpinner();
}

void TrelluPage::placeSpinner() {
  overlay_->setGeometry(rect());
  if (spinner_ == nullptr) return;
  // heightForWidth is negative for a widget whose height does not depend on its width; the size
  // hint serves then.
  const int height = spinner_->heightForWidth(spinner_->width()) > 0
                         ? spinner_->heightForWidth(spinner_->width())
                         : spinner_->sizeHint().height();
  // Centred in the page: at 800 by 600, a spinner 260 wide and 120 high lands at 270, 240.
  spinner_->setGeometry((width() - spinner_->width()) / 2, (this->height() - height) / 2,
                        spinner_->width(), height);
}

// An error goes on to buildPage after its popup, which returns without touching page or spinner. A
// spinner already showing therefore stays until the next page state.
void TrelluPage::listener(const TrelluState& state) {
  if (const auto* error = errorOf(state)) {
    showPopupWithCustomError(*error);
  } else if (stateAs<PopPage>(state) != nullptr) {
    // Returning here matters: buildPage would otherwise swap in a blank widget for PopPage.
    closeFlow();
    return;
  } else if (const auto* received = stateAs<ActivationCodeReceived>(state)) {
    // The activation screen's callback replaces the route stack; the page stays until then.
    if (args_.onReceivedActivationCode) {
      args_.onReceivedActivationCode(received->activationCode, received->username);
    }
    return;
  }
  buildPage(state);
}

void TrelluPage::buildPage(const TrelluState& state) {
  // The root view's clock, which the program's other pages run their tap locks on.
  const auto* root = qobject_cast<const shell::MyWidget*>(window());
  // The window height falls back to 750 when there is no usable one, and the clock is null when
  // the window is not the root view.
  PageContext context{args_.bloc.get(),
                      kit::SizeScaleService::getSizeScaleFactor(this),
                      window() != nullptr && window()->height() > 0 ? window()->height() : 750,
                      args_.images,
                      args_.strings,
                      args_.userList,
                      [this] { closeFlow(); },
                      [this] { closeToFirst(); },
                      root != nullptr ? root->clock() : nullptr};
  QWidget* next = nullptr;
  if (const auto* s = stateAs<GetUsername>(state)) {
    next = new FormPage(FormPage::Kind::username, *s, *s, s->autofocus, QString(), context);
  } else if (const auto* pin = stateAs<GetPin>(state)) {
    next = new FormPage(FormPage::Kind::pin, *pin, *pin, pin->autofocus, QString(), context);
  } else if (const auto* nonce = stateAs<ActivateWithNoncePageState>(state)) {
    next = new FormPage(FormPage::Kind::nonce, *nonce, *nonce, nonce->autofocus,
                        nonce->inputPlaceholder, context);
  } else if (const auto* device = stateAs<Device>(state)) {
    next = new DevicePage(*device, context);
  } else if (const auto* card = stateAs<CardState>(state)) {
    // The card page keeps its input, focus and error text while it stays on screen.
    if (auto* shown = dynamic_cast<CardPage*>(page_.data())) {
      shown->setState(*card);
      // This branch returns before the swap below, so the loading display has to be brought up to
      // date here.
      showLoading(state);
      built_ = true;
      return;
    }
    next = new CardPage(*card, context);
  } else if (const auto* letter = stateAs<LetterState>(state)) {
    next = new LetterPage(*letter, context);
  } else if (const auto* waiting = stateAs<VerifyWaitingState>(state)) {
    next = new VerifiyWaitingPage(*waiting, context);
  } else if (errorOf(state) != nullptr) {
    // The page state follows right after an error: the current page stays under the popup.
    return;
  } else {
    // The initial, page-fetching and failed-configuration states end here: a blank widget that the
    // spinner can still cover.
    next = new QWidget;
  }
  if (page_) {
    layout()->removeWidget(page_);
    page_->hide();
    // Deletion waits for the event loop, since the new state may stem from a signal of this very
    // page, whose code would still be running. Until then it is already hidden and out of the
    // layout.
    page_->deleteLater();
  }
  page_ = next;
  layout()->addWidget(next);
  next->show();
  built_ = true;
  // Comes after page_ is replaced, because it enables or disables the new page and raises the
  // overlay above it.
  showLoading(state);
}

// The old spinner is always dropped and a new one built, so no text of an earlier state remains.
void TrelluPage::showLoading(const TrelluState& state) {
  const TrelluStateBase& base = baseOf(state);
  if (spinner_ != nullptr) {
    spinner_->hide();
    spinner_->deleteLater();
    spinner_ = nullptr;
  }
  if (!base.isLoading) {
    overlay_->hide();
    // Needed for the card page, which outlives a loading state and would otherwise stay disabled.
    if (page_) page_->setEnabled(true);
    return;
  }
  // The barrier stops only the mouse; disabling the page keeps keyboard input out too.
  if (page_) page_->setEnabled(false);
  const QString primary =
      base.customLoadingText.isEmpty() ? args_.loadingPopupText : base.customLoadingText;
  const QString secondary = base.showSecondaryText ? args_.secondaryLoadingPopupText : QString();
  spinner_ = new TrustedSpinnerPopup(primary, secondary, args_.images.alertImage, overlay_);
  spinner_->setObjectName(QStringLiteral("TrustedSpinnerPopup"));
  const double s = kit::SizeScaleService::getSizeScaleFactor(this);
  // The base width follows the size scale: at a factor of 1.5 the spinner is 390 wide.
  spinner_->setFixedWidth(qRound(kSpinnerWidth * s));
  overlay_->setGeometry(rect());
  overlay_->show();
  // A page added after the overlay was created lies above it in the stacking order, so the overlay
  // is raised each time.
  overlay_->raise();
  spinner_->show();
  placeSpinner();
}

void TrelluPage::showPopupWithCustomError(const ErrorFields& error) {
  QString title;
  QString message;
  if (error.customError) {
    title = error.customError->title;
    message = error.customError->message;
  } else if (error.jsonError) {
    title = desktopText(error.jsonError->errorTitle);
    message = desktopText(error.jsonError->errorMsg);
  }
  // Checked before the popup is created: it has no parent yet, and a later return would leak it.
  if (router_ == nullptr || router_->navigator() == nullptr) return;
  auto* popup = new TrelluSingleButtonPopup(title, message);
  popup->setObjectName(QStringLiteral("TrelluSingleButtonPopup"));
  auto* focus = new shell::FocusHandlerWrapper(
      shell::FocusHandlerWrapper::Params{.child = popup, .popOnEscape = true});
  // The wrapper holds the focus while the popup is open: it is read out as the alert itself.
  kit::makeAccessibleDisplay(focus, QAccessible::AlertMessage, title);
  popup_ = popup;
  shell::DialogRoute::show(*router_->navigator(), focus, kPopupWidth);
}

void TrelluPage::closeFlow() {
  if (router_ == nullptr || router_->navigator() == nullptr) return;
  router_->navigator()->remove(this);
}

// The predicate accepts no route, so no route name stops the popping; how far it goes is up to
// popUntil. closeFlow, by contrast, removes just this page.
void TrelluPage::closeToFirst() {
  if (router_ == nullptr) return;
  router_->popUntil([](const QString&) { return false; });
}

}  // namespace rododez::onboarding
