#include "transactions/tms/ui/transaction_listener.h"

#include <QResizeEvent>

#include "framework/route/navigator.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/ui/transaction_panel_route.h"
#include "transactions/tms/ui/transaction_panels.h"

namespace rododez::transactions {
namespace {

bool isShown(const TmsState& state) {
  return std::holds_alternative<TransactionReceived>(state) ||
         std::holds_alternative<TransactionApproved>(state) ||
         std::holds_alternative<TransactionFailed>(state) ||
         std::holds_alternative<TransactionTimeout>(state) ||
         std::holds_alternative<TransactionConnectionLost>(state) ||
         std::holds_alternative<DisplayMessageReceived>(state);
}

}  // namespace

TransactionListener::TransactionListener(Params params, QWidget* parent)
    : QWidget(parent),
      params_(std::move(params)),
      bottomSheet_(isBottomSheetPresentation(params_.tmsType)) {
  setObjectName(QStringLiteral("TransactionListener"));
  if (params_.parser == nullptr) params_.parser = &TransactionJsonParser::instance();
  if (params_.clock == nullptr) params_.clock = &platform::Clock::system();
  if (!params_.showPanel) {
    params_.showPanel = [](QWidget* panel, bool) { return panel; };
  }
  if (params_.child != nullptr) params_.child->setParent(this);
  TmsBloc::Options options;
  options.clock = params_.clock;
  options.bringWindowToFront = params_.bringWindowToFront;
  options.textLimits = params_.textLimits;
  options.pauseIdleTimeOut = params_.pauseIdleTimeOut;
  // Only a logged-in screen runs the idle time-out. A dashboard withdraws confirmation as it goes,
  // while the state machine may still have events of before to take in (an engine restart, which
  // ends the wait for an answered transaction): what it resumes then would run over the login
  // screen.
  options.resumeIdleTimeOut = [this] {
    if (confirmationOpen_ && params_.resumeIdleTimeOut) params_.resumeIdleTimeOut();
  };
  options.panelOnScreen = [this] { return panelOnScreen(); };
  tmsBloc_ = std::make_unique<TmsBloc>(*params_.api, *params_.repo, *params_.parser, options);
  states_ = tmsBloc_->listen([this](const TmsState& state) { onState(state); });
}

TransactionListener::~TransactionListener() {
  // The pages go first, while the state machine still takes their last events (a dashboard
  // withdrawing confirmation).
  delete params_.child.data();
  states_.cancel();
  tmsBloc_->close();
}

TransactionListener* TransactionListener::of(const QWidget* widget) {
  for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
    if (auto* listener = qobject_cast<TransactionListener*>(const_cast<QWidget*>(current))) {
      return listener;
    }
  }
  return nullptr;
}

void TransactionListener::setOpenForTransaction(bool open) {
  confirmationOpen_ = open;
  tmsBloc_->add(SetOpenForTransactionEvent{open});
}

void TransactionListener::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (params_.child != nullptr) params_.child->setGeometry(rect());
}

void TransactionListener::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && params_.readTexts) params_.readTexts(params_);
}

QWidget* TransactionListener::currentPanel() const { return currentPanel_.data(); }

void TransactionListener::closePanels() {
  // Our own panels go first: without a dashboard on the stack (a display message on the login
  // screen) they would otherwise stay, and nothing else is popped.
  for (const QPointer<QWidget>& route : routes_) {
    if (route.isNull()) continue;
    for (QWidget* parent = route->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
      if (auto* navigator = qobject_cast<framework::Navigator*>(parent)) {
        navigator->remove(route);
        break;
      }
    }
  }
  routes_.clear();
}

bool TransactionListener::panelOnScreen() const {
  for (const QPointer<QWidget>& route : routes_) {
    if (route.isNull()) continue;
    for (QWidget* parent = route->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
      if (auto* navigator = qobject_cast<framework::Navigator*>(parent)) {
        if (navigator->routeWidgets().contains(route.data())) return true;
        break;
      }
    }
  }
  return false;
}

void TransactionListener::returnToDashboard() {
  closePanels();
  if (params_.navigateToDashboard) params_.navigateToDashboard();
}

TransactionStatusContent TransactionListener::withReturn(TransactionStatusContent content) {
  // The page's own action (the return to the dashboard) runs once the panels are closed.
  std::function<void()> action = content.onButtonPressed;
  content.onButtonPressed = [this, action] {
    closePanels();
    if (action) {
      action();
    } else if (params_.navigateToDashboard) {
      params_.navigateToDashboard();
    }
  };
  return content;
}

void TransactionListener::onState(const TmsState& state) {
  if (std::holds_alternative<TmsInitial>(state)) {
    // The engine started anew: nothing of a payment it no longer holds stays on screen.
    closePanels();
    currentPanel_ = nullptr;
    return;
  }
  if (!isShown(state)) return;
  // An open dialog panel shows a lost connection itself; otherwise it gets a panel of its own,
  // with a button that completes the transaction, so confirmation can open again.
  if (std::holds_alternative<TransactionConnectionLost>(state) && !bottomSheet_ &&
      dynamic_cast<TransactionTokenPanel*>(currentPanel_.data()) != nullptr &&
      currentPanel_->isVisible()) {
    return;
  }
  returnToDashboard();
  QWidget* panel = bottomSheet_ ? buildTransactionPanel(state) : buildTokenPanel(state);
  currentPanel_ = panel;
  QWidget* route = params_.showPanel(panel, bottomSheet_);
  if (route != nullptr) routes_.append(route);
}

QWidget* TransactionListener::buildTransactionPanel(const TmsState& state) {
  TmsBloc& bloc = *tmsBloc_;
  if (std::holds_alternative<TransactionApproved>(state)) {
    return new TransactionStatusPage(withReturn(params_.successContent), bloc);
  }
  if (std::holds_alternative<TransactionFailed>(state)) {
    return new TransactionStatusPage(withReturn(params_.failureContent), bloc);
  }
  if (std::holds_alternative<TransactionTimeout>(state)) {
    return new TransactionStatusPage(withReturn(params_.timeoutContent), bloc);
  }
  if (std::holds_alternative<TransactionConnectionLost>(state)) {
    return new TransactionStatusPage(withReturn(params_.connectionLostContent), bloc);
  }
  if (const auto* received = std::get_if<TransactionReceived>(&state)) {
    return new TransactionDetailsPanel(received->panel, received->timeout, params_.screenContent,
                                       bloc, params_.clock);
  }
  const auto& message = std::get<DisplayMessageReceived>(state);
  return new DisplayMessagePanel(
      message.model.text, params_.screenContent,
      [this] {
        tmsBloc_->add(TransactionCompleted{});
        returnToDashboard();
      },
      params_.clock, params_.textLimits);
}

QWidget* TransactionListener::buildTokenPanel(const TmsState& state) {
  if (std::holds_alternative<DisplayMessageReceived>(state)) return buildTransactionPanel(state);
  if (const auto* received = std::get_if<TransactionReceived>(&state)) {
    return new TransactionTokenPanel(*tmsBloc_, received->timeout, params_.tokenPanelContent,
                                     received->panel, params_.clock);
  }
  return new TransactionTokenPanel(*tmsBloc_, std::nullopt, params_.tokenPanelContent,
                                   TransactionPanelModel{}, params_.clock);
}

}  // namespace rododez::transactions
