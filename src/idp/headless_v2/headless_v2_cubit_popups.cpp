/*
 * Builds the flow's popups and gives their buttons something to do. Each popup collects its texts
 * and actions and goes through requestPopup, which marks the state and hands everything to the
 * host's callback. The buttons run later, when the driver may already be gone, so their handlers
 * check a liveness watch before touching it.
 */
#include "idp/headless_v2/headless_v2_cubit.h"

// The popups of the flow: what the driver asks the screen to show and what their buttons do.

namespace rododez::idp {

namespace {

const QString kSomethingWentWrong = QStringLiteral("Something went wrong!");

}  // namespace

void HeadlessV2Cubit::requestPopup(std::optional<QString> title, std::optional<QString> message,
                                   std::vector<PopupAction> actions) {
  // Published before the host is called, and also when there is no callback.
  emitCopy([](HeadlessV2State& s) { s.showingPopup = true; });
  if (onPopupRequest_) onPopupRequest_(std::move(title), std::move(message), std::move(actions));
}

PopupAction HeadlessV2Cubit::okButton(std::function<void()> onTap) {
  const platform::Liveness::Watch alive = watch();
  // Only the default handler closes the popup through popRoute; a handler passed in must do its
  // own closing and its own liveness check.
  if (!onTap) {
    onTap = [this, alive] {
      if (alive.alive()) runPopRoute();
    };
  }
  return PopupAction{textConfig_.okText, true, std::move(onTap)};
}

void HeadlessV2Cubit::showSeverePopup() {
  const platform::Liveness::Watch alive = watch();
  requestPopup(std::nullopt, kSomethingWentWrong, {okButton([this, alive] {
                 if (alive.alive()) exitFlow();
               })});
}

void HeadlessV2Cubit::showNetworkPopup() {
  requestPopup(textConfig_.networkPopup.title, textConfig_.networkPopup.message, {okButton()});
}

// Texts fall back in steps: the title to "Error", the message to an empty one, while code
// "513_4041" takes the configured text over the server's. Without server buttons a single OK is
// added.
void HeadlessV2Cubit::showErrorPopup(const FormErrorModel& error) {
  const platform::Liveness::Watch alive = watch();
  QString title = QStringLiteral("Error");
  if (error.title) {
    if (auto text = error.title->getLocaleName()) title = *text;
  }
  QString message;
  if (error.errorCode == QStringLiteral("513_4041")) {
    message = textConfig_.deviceUnlinkedMessage;
  } else if (error.errorMessage) {
    message = error.errorMessage->getLocaleName().value_or(QString());
  }
  std::vector<PopupAction> actions;
  const bool forbidden = error.errorCode == QStringLiteral("403");
  for (const ButtonModel& button : error.buttons) {
    // The button is captured by value because the error it belongs to does not outlive the page
    // being read.
    actions.push_back(PopupAction{displayText(button.text), true, [this, alive, button, forbidden] {
                                    if (!alive.alive()) return;
                                    // For ok, retry and exit nothing is popped here; their handler
                                    // is given a callback for that.
                                    const bool closes = button.action != ButtonAction::ok &&
                                                        button.action != ButtonAction::retry &&
                                                        button.action != ButtonAction::exit;
                                    if (closes) runPopRoute();
                                    // A 403 ends in the logout whatever the button's own action
                                    // is, so that action is not run.
                                    if (forbidden) {
                                      runPopRoute();
                                      if (onLogout_) onLogout_();
                                      return;
                                    }
                                    auto handler = UiHelper::onTapForAction(
                                        button,
                                        [this, alive] {
                                          if (alive.alive()) runPopRoute();
                                        },
                                        this);
                                    if (handler) handler();
                                  }});
  }
  if (actions.empty()) {
    // A severe error during login makes OK restart the flow for the current scope; in removeDevice
    // or changePin, OK only closes.
    const bool restarts =
        error.severe && scope_ != JsonFormScope::removeDevice && scope_ != JsonFormScope::changePin;
    if (restarts) {
      actions.push_back(okButton([this, alive] {
        if (!alive.alive()) return;
        runPopRoute();
        // Checked again because popping the route can close the screen that owns the driver.
        if (alive.alive()) replaceWithFlowDetached(scope_);
      }));
    } else {
      actions.push_back(okButton());
    }
  }
  requestPopup(title, message, std::move(actions));
}

// Takes the message before the title, the reverse of requestPopup; both are optional strings, so
// the compiler does not notice a swap.
void HeadlessV2Cubit::showPopup(std::optional<QString> message, std::optional<QString> title,
                                bool showSubmit) {
  const platform::Liveness::Watch alive = watch();
  std::vector<PopupAction> actions;
  if (showSubmit) {
    actions.push_back(PopupAction{textConfig_.cancelText, false, [this, alive] {
                                    if (alive.alive()) runPopRoute();
                                  }});
    actions.push_back(okButton([this, alive] {
      if (!alive.alive()) return;
      runPopRoute();
      // The fields and controls are read at the press, not when the popup was built, and the press
      // sends nothing while another request is on its way.
      if (alive.alive()) validateAndSubmit(state().formFields, state().forms);
    }));
  } else {
    actions.push_back(okButton());
  }
  requestPopup(std::move(title), std::move(message), std::move(actions));
}

// Only clears the flag in the state; it does not pop the route.
void HeadlessV2Cubit::resetPopup() {
  emitCopy([](HeadlessV2State& s) { s.showingPopup = false; });
}

}  // namespace rododez::idp
