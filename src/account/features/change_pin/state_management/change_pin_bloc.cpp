/*
 * Holds what is typed into the three PIN fields and carries out the PIN change. An update event
 * copies the state, replaces one list and emits the copy; a change request must pass the match and
 * rule checks before the engine is called. A clear event makes the page empty its fields and
 * answer with a reset event. After the wait for the engine this object may be gone, so the rest of
 * changeUserPin() works on local copies and touches members only behind the liveness check.
 */
#include "account/features/change_pin/state_management/change_pin_bloc.h"

#include "account/core/services/validation_service.h"
#include "l10n/generated/l10n.h"
#include "l10n/message_format.h"
#include "platform/overloaded.h"

#include <utility>

namespace rododez::account {

ChangePinBloc::ChangePinBloc(PageContext context, std::shared_ptr<ChangePin> changePin,
                             QObject* parent)
    : QObject(parent),
      Bloc(change_pin::ChangePinState{}),
      context_(std::move(context)),
      changePin_(std::move(changePin)) {}

// ChangePinPage closes this state machine in its own destructor before Qt deletes it as a child,
// so close() has to bear a second call here.
ChangePinBloc::~ChangePinBloc() { close(); }

QCoro::Task<void> ChangePinBloc::handle(change_pin::ChangePinEvent event) {
  // std::visit needs one result type, so the plain updates return a finished task and only the PIN
  // change really waits. Its lambda takes a non-const reference so that the event can be moved
  // into changeUserPin().
  auto handling = std::visit(platform::Overloaded{
                                 [this](const change_pin::UpdateCurrentPinEvent& current) {
                                   change_pin::ChangePinState next = state();
                                   next.currentPin = current.pin;
                                   emitState(std::move(next));
                                   return platform::finishedTask();
                                 },
                                 [this](const change_pin::UpdateNewPinEvent& fresh) {
                                   change_pin::ChangePinState next = state();
                                   next.newPin = fresh.pin;
                                   emitState(std::move(next));
                                   return platform::finishedTask();
                                 },
                                 [this](const change_pin::UpdateConfirmPinEvent& confirm) {
                                   change_pin::ChangePinState next = state();
                                   next.confirmPin = confirm.pin;
                                   emitState(std::move(next));
                                   return platform::finishedTask();
                                 },
                                 [this](change_pin::ChangeUserPinEvent& change) {
                                   return changeUserPin(std::move(change));
                                 },
                                 [this](const change_pin::ClearPinEvent&) {
                                   // The empty lists and the flag go out in one state. The raised
                                   // flag is also what readyForAnotherAttempt() reports, so this
                                   // event lets the next change request through after a refusal.
                                   emitState(change_pin::ChangePinState{{}, {}, {}, true});
                                   return platform::finishedTask();
                                 },
                                 [this](const change_pin::ResetPinStateEvent&) {
                                   change_pin::ChangePinState next = state();
                                   next.clearPin = false;
                                   emitState(std::move(next));
                                   return platform::finishedTask();
                                 },
                             },
                             event);
  co_await handling;
}

void ChangePinBloc::showErrorPopup(const QString& message, const QString& title) {
  // The clear belongs to every error shown here: without it the fields would keep the refused PINs
  // and the submission would not open again.
  add(change_pin::ClearPinEvent{});
  if (context_.popupBloc != nullptr) {
    context_.popupBloc->add(shell::ShowSingleButtonPopupEvent{title, message, nullptr});
  }
}

QCoro::Task<void> ChangePinBloc::changeUserPin(change_pin::ChangeUserPinEvent event) {
  const l10n::S& s = l10n::S::current();
  // The checks read the state while the engine gets the event's PINs, so a sender must fill the
  // event from the current state, as ChangePinPage::submit() does. The match comes first: a weak
  // new PIN with a different confirmation is reported as a mismatch.
  if (!ValidationService::isPinEqual(state().newPin.characters(),
                                     state().confirmPin.characters())) {
    showErrorPopup(s.changePinScreen_changePinerrorPinMatchMessage(),
                   s.changePinScreen_changePinErrorPinMatchTitle());
    co_return;
  }
  if (!ValidationService::isValidPin(state().newPin.characters())) {
    showErrorPopup(s.changePinScreen_changePinErrorWeakPinMessage(),
                   s.changePinScreen_changePinErrorWeakPinTitle());
    co_return;
  }
  if (context_.loadingIndicatorBloc != nullptr) {
    context_.loadingIndicatorBloc->add(shell::ShowLoadingIndicatorEvent{
        s.changePinScreen_dialogProgessTextChanging(), s.loadingStatus_labelInProgress()});
  }
  // The page, and this state machine with it, may be gone when the engine answers.
  const PageContext context = context_;
  // A shared copy keeps the use case alive through the wait even when this object and its
  // changePin_ are destroyed.
  const std::shared_ptr<ChangePin> useCase = changePin_;
  const platform::Liveness::Watch alive = watch();
  // The engine gets views of the characters; they are overwritten when the event goes, with the
  // answer.
  auto task =
      useCase->call(ChangePinParams{event.currentPin.characters(), event.newPin.characters()});
  const ChangePin::Result result = co_await task;
  // The engine's views point into these two lists, so they may be emptied only now that the answer
  // is in.
  event.currentPin.clear();
  event.newPin.clear();

  // Both helpers capture the local context instead of this, so they still work when the state
  // machine is gone.
  auto hideLoading = [&context] {
    if (context.loadingIndicatorBloc != nullptr) {
      context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
    }
  };
  auto cancel = [&context] {
    if (context.repo) (void)context.repo->cancelEvent();
  };
  // The engine restarted while it waited: nothing to cancel, and whoever restarted it shows
  // what comes next. The change was not carried out.
  if (!result.has_value() && result.error().cancelled()) {
    // No clear event is sent on this path, so no state reports readiness for another attempt and
    // the submission is reopened by hand.
    if (alive) submission_.reopen();
    co_return;
  }
  const l10n::S& texts = l10n::S::current();
  if (result.has_value() && result->status == AuthStatusType::ok) {
    hideLoading();
    if (alive) {
      submission_.done();
      add(change_pin::ClearPinEvent{});
    }
    // The button's callback can run after this coroutine has ended, so it captures the router
    // pointer by value; a reference to the local context would dangle.
    shell::AppRouter* router = context.router;
    if (context.popupBloc != nullptr) {
      context.popupBloc->add(
          shell::ShowSingleButtonPopupEvent{popupTitle(*result), popupMessage(*result), [router] {
                                              if (router != nullptr) {
                                                router->popUntil([](const QString& name) {
                                                  return name == QLatin1String("SettingsRoute");
                                                });
                                              }
                                            }});
    }
    co_return;
  }
  // No usable reply, `failed` and every other refusal alike: the engine's dialogue is cancelled,
  // the indicator closes and the customer is told, so the page never stays covered.
  cancel();
  hideLoading();
  const QString title =
      result.has_value() ? popupTitle(*result) : texts.activationMessages_labelError();
  const QString message = result.has_value() ? popupMessage(*result)
                                             : texts.activationMessages_somethingWentWrongRestart();
  // With the state machine gone there are no fields to empty and no submission to reopen, so only
  // the popup is shown, through the copied context.
  if (alive) {
    showErrorPopup(message, title);
  } else if (context.popupBloc != nullptr) {
    context.popupBloc->add(shell::ShowSingleButtonPopupEvent{title, message, nullptr});
  }
}

QString ChangePinBloc::popupTitle(const ChangePinResultEntity& result) {
  const l10n::S& s = l10n::S::current();
  switch (result.status) {
    case AuthStatusType::ok: return s.changePinScreen_changePinSuccessTitle();
    case AuthStatusType::invalidPin: return s.changePinScreen_changePinErrorIncorrectPinTitle();
    default: return s.activationMessages_labelError();
  }
}

QString ChangePinBloc::popupMessage(const ChangePinResultEntity& result) {
  const l10n::S& s = l10n::S::current();
  switch (result.status) {
    case AuthStatusType::ok: return s.changePinScreen_changePinSuccessMessage();
    case AuthStatusType::invalidPin:
      // The retry counter is read for a wrong current PIN only: invalidPin with a counter of 2
      // gives the attempts-left text for 2, while other refusals get the general message.
      return l10n::attemptsLeftText(l10n::AttemptsFailure::invalidPin, result.retryCounter);
    default: return s.activationMessages_somethingWentWrongRestart();
  }
}

}  // namespace rododez::account
