/*
 * Gathers the words and icons of the transaction panels from the current language and the asset
 * bundle and writes them into the listener's parameters. Each content struct is assigned whole, so
 * another run after a change of language replaces the earlier texts together with the button
 * actions, and no field keeps a value from the run before. Parameters other than these contents
 * are left alone.
 */
#include "transactions/tms/ui/transaction_panel_texts.h"

#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"

namespace rododez::transactions {
namespace {

// When the bundle yields nothing for the path, the icon becomes an empty string, so a missing
// asset does not keep the texts from being filled in.
QString svg(const QString& path) {
  return shell::BundleExtension::getAssestFromBundle(path).value_or(QString());
}

}  // namespace

void readPanelTexts(TransactionListener::Params& params,
                    const std::function<void()>& navigateToDashboard) {
  const l10n::S& s = l10n::S::current();
  params.screenContent = {.title = s.transactionScreen_confirmPaymentLabel(),
                          .acceptLabel = s.provideTransactionPin_accept(),
                          .declineLabel = s.provideTransactionPin_decline(),
                          .secondsRemainingLabel = s.transactionScreen_secondsRemainingLabel(),
                          .clockIcon = svg(QStringLiteral("assets/main_screen/clock_icon.svg")),
                          .closeLabel = s.nonce_screen_close_button(),
                          .unreadableMessageTitle = s.activationMessages_labelError(),
                          .unreadableMessageText = s.update_error_content(),
                          .tooLongText = s.transaction_screen_text_too_long(),
                          .messageTooLongText = s.nonce_screen_text_too_long()};
  // Without a title TransactionStatusPage leaves the heading out and shows just icon, status and
  // button. The action is stored as a copy in each result content, so whatever it captures must
  // stay valid for as long as these contents are used.
  params.successContent = {.title = std::nullopt,
                           .status = s.transactionScreen_paymentSuccess(),
                           .icon = svg(QStringLiteral("assets/commons/success_icon.svg")),
                           .buttonText = s.confirmStatusView_doneButtonText(),
                           .onButtonPressed = navigateToDashboard};
  params.failureContent = {.title = std::nullopt,
                           .status = s.transactionScreen_paymentAborted(),
                           .icon = svg(QStringLiteral("assets/commons/decline_icon.svg")),
                           .buttonText = s.confirmStatusView_doneButtonText(),
                           .onButtonPressed = navigateToDashboard};
  params.timeoutContent = {
      .title = s.sessionTimeoutBottomSheet_title(),
      .status = s.sessionTimeoutBottomSheet_timeoutMessage(),
      .icon = svg(QStringLiteral("assets/transaction_screen/timeout_icon.svg")),
      .buttonText = s.sessionTimeoutBottomSheet_buttonText(),
      .onButtonPressed = navigateToDashboard};
  // Uses the same icon as the time-out page; its title, message and button label are the same
  // strings that the token panel gets below for a lost connection.
  params.connectionLostContent = {
      .title = s.transaction_screen_tms_connection_lost_title(),
      .status = s.transaction_screen_tms_connection_lost_content(),
      .icon = svg(QStringLiteral("assets/transaction_screen/timeout_icon.svg")),
      .buttonText = s.transaction_screen_tms_popup_ok(),
      .onButtonPressed = navigateToDashboard};
  // No action is set here, unlike in the result contents: the token panel's OK button closes its
  // own dialog route and posts TransactionCompleted itself.
  params.tokenPanelContent = {
      .successTitle = s.transaction_screen_tms_success_title(),
      .declinedTitle = s.transaction_screen_tms_declined_title(),
      .timeoutTitle = s.transaction_screen_tms_timeout_title(),
      .connectionLostTitle = s.transaction_screen_tms_connection_lost_title(),
      .declineLabel = s.transaction_screen_tms_decline(),
      .acceptLabel = s.transaction_screen_tms_accept(),
      .successMessage = s.transaction_screen_tms_accept_content(),
      .declinedMessage = s.transaction_screen_tms_declined_content(),
      .timeoutMessage = s.transaction_screen_tms_timeout_content(),
      .connectionLostMessage = s.transaction_screen_tms_connection_lost_content(),
      .okLabel = s.transaction_screen_tms_popup_ok(),
      .secondsLabel = s.transaction_screen_timer_seconds(),
      .expiringInLabel = s.transaction_screen_timer_expiring_in(),
      .tooLongText = s.transaction_screen_text_too_long()};
}

}  // namespace rododez::transactions
