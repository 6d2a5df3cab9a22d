#pragma once

#include "l10n/app_locale.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace rododez::l10n {

// The message getters: one per message key, named exactly like the key. Each returns the key's
// text in the current language, or the getter's default text (the English text) when the current
// language's table lacks the key. Texts may hold printf-style placeholders ("%s", "%d"); they are
// returned untouched and filled by the caller (see message_format.h).
//
// Loaded with fallback languages, a getter whose current text is no word for a customer (absent,
// the key itself, or a blank where a word is needed, see message_words.h) gives instead the text
// of the first fallback language whose table words it; with none, the text it would give without
// fallbacks. A text is always one language's own string, so MessageSnapshot still knows it.
//
// S has no state of its own: every getter reads the current language at the moment it is called,
// so callers read texts through S::current() when they need them and never keep them.
class S {
 public:
  // The instance installed by the last load. Reading it before the first load is a start-up
  // ordering fault; the getters then give their default texts.
  static const S& current();
  [[nodiscard]] static bool hasCurrent();

  // Makes the locale's name current (registering its table when one fits) and installs a new S
  // as the current instance. Completes at once. `fallbackLanguages` ("de", "en", "fr", "it";
  // others are passed over) replace those of the previous load.
  static std::shared_ptr<const S> load(const AppLocale& locale,
                                       const QStringList& fallbackLanguages = {});

  QString activationMessages_errorActivationCodeExpired() const;
  QString activationMessages_errorIncorrectUserId() const;
  QString activationMessages_errorIncorrectUseridOrActivationCode() const;
  QString activationMessages_errorInvalidActivationCode() const;
  QString activationMessages_errorUserAlreadyRegistered() const;
  QString activationMessages_errorVersionNotApproved() const;
  QString activationMessages_labelError() const;
  QString activationMessages_msgAppRegistrationSuccess() const;
  QString activationMessages_somethingWentWrongRestart() const;
  QString activationMessages_titleActivationFailed() const;

  QString activationScreen_contactSupport() const;
  QString activationScreen_enterActivationCode() const;
  QString activationScreen_enterUsername() const;
  QString activationScreen_getActivationCode() const;
  QString activationScreen_labelActivation() const;
  QString activationScreen_labelActivationCode() const;
  QString activationScreen_labelContinue() const;
  QString activationScreen_labelUsername() const;

  QString activationSuccessView_getStartedRightAway() const;
  QString activationSuccessView_labelSuccess() const;
  QString activationSuccessView_msgActivationSuccess() const;

  QString changePinScreen_changePinButtonText() const;
  QString changePinScreen_changePinConfirmPinFieldLabel() const;
  QString changePinScreen_changePinConfirmPinFieldPlaceholder() const;
  QString changePinScreen_changePinCurrentPinFieldLabel() const;
  QString changePinScreen_changePinCurrentPinFieldPlaceholder() const;
  QString changePinScreen_changePinErrorIncorrectPinTitle() const;
  QString changePinScreen_changePinErrorPinMatchTitle() const;
  QString changePinScreen_changePinErrorWeakPinMessage() const;
  QString changePinScreen_changePinErrorWeakPinTitle() const;
  QString changePinScreen_changePinHeaderText() const;
  QString changePinScreen_changePinNewPinFieldLabel() const;
  QString changePinScreen_changePinNewPinFieldPlaceholder() const;
  QString changePinScreen_changePinSuccessMessage() const;
  QString changePinScreen_changePinSuccessTitle() const;
  QString changePinScreen_changePinerrorPinMatchMessage() const;
  QString changePinScreen_dialogProgessTextChanging() const;

  QString confirmStatusView_doneButtonText() const;

  QString createNewPinScreen_confirmPin() const;
  QString createNewPinScreen_confirmPinLabel() const;
  QString createNewPinScreen_createNewPin() const;
  QString createNewPinScreen_createPinErrorPinMatchMessage() const;
  QString createNewPinScreen_createPinErrorPinMatchTitle() const;
  QString createNewPinScreen_createPinErrorWeakPinMessage() const;
  QString createNewPinScreen_createPinErrorWeakPinTitle() const;
  QString createNewPinScreen_eightDigits() const;
  QString createNewPinScreen_enterNewPin() const;
  QString createNewPinScreen_labelActivate() const;
  QString createNewPinScreen_labelPin() const;
  QString createNewPinScreen_threeDifferentDigits() const;
  QString createNewPinScreen_withMinimumOf() const;
  QString createNewPinScreen_yourPinMustBeAtLeast() const;

  QString dashboardScreen_pasteBtn() const;

  QString deleteUser_labelDeletion() const;
  QString deleteUser_labelRemove() const;
  QString deleteUser_msgConfirmationResetToDefaultSettings() const;
  QString deleteUser_titleRemoveAccount() const;
  QString deleteUser_userDeletionConformationMsg() const;

  QString errorRuntimeEventMessages_errorRuntimeCertificateLocked() const;
  QString errorRuntimeEventMessages_errorRuntimeDeviceLocked() const;
  QString errorRuntimeEventMessages_errorRuntimeUserLocked() const;

  QString loadingStatus_labelInProgress() const;

  QString loginError_errorAppDisabledContactSupport() const;
  QString loginError_errorAppUninitialized() const;
  QString loginError_errorCertificateLocked() const;
  QString loginError_errorConnectionNotEstablished() const;
  QString loginError_errorInvalidPinLastAttempt() const;
  QString loginError_errorInvalidPinLeftAttempts() const;
  QString loginError_errorInvalidUseridAttemptsLeft() const;
  QString loginError_errorInvalidUseridLastAttempt() const;
  QString loginError_errorLoginLockedMinsSec() const;
  QString loginError_errorLoginLockedSec() const;
  QString loginError_errorLoginUnknownCertificate() const;
  QString loginError_errorOccurredContactSupport() const;
  QString loginError_errorTitleLoginFailed() const;
  QString loginError_errorUnknownClientType() const;
  QString loginError_errorUserLocked() const;
  QString loginError_errorWrongCredentialsAttempsLeft() const;
  QString loginError_errorWrongCredentialsLastAttempt() const;

  QString loginScreen_cancelLabel() const;
  QString loginScreen_enterYourPin() const;
  QString loginScreen_forgotPin() const;
  QString loginScreen_labelLogin() const;
  QString loginScreen_loaderLabel() const;

  QString menu_button_logout() const;
  QString menu_item_help() const;
  QString menu_item_remove_device() const;
  QString menu_title_settings() const;

  QString multipleAccountScreen_btnText() const;

  QString multipleAccountView_Header() const;
  QString multipleAccountView_edit() const;
  QString multipleAccountView_labelCreateNewAccount() const;

  QString provideTransactionPin_accept() const;
  QString provideTransactionPin_decline() const;

  QString sendTransactionId_labelSuccess() const;
  QString sendTransactionId_verificationCodeLabel() const;

  QString sendTransactionScreen_description() const;
  QString sendTransactionScreen_description2() const;
  QString sendTransactionScreen_description3() const;
  QString sendTransactionScreen_description4() const;
  QString sendTransactionScreen_labelSendTransactionId() const;
  QString sendTransactionScreen_linkLabel() const;

  QString sendTransactionStatusScreen_btnText() const;

  QString sessionTimeoutBottomSheet_buttonText() const;
  QString sessionTimeoutBottomSheet_timeoutMessage() const;
  QString sessionTimeoutBottomSheet_title() const;

  QString settingsScreen_allAccountsWillDeleted() const;
  QString settingsScreen_factoryReset() const;
  QString settingsScreen_legalEntity() const;
  QString settingsScreen_licences() const;
  QString settingsScreen_msgConfirmationProceedToReset() const;
  QString settingsScreen_settingsChangePin() const;
  QString settingsScreen_settingsHelp() const;
  QString settingsScreen_settingsLogout() const;
  QString settingsScreen_settingsTitle() const;
  QString settingsScreen_termsOfUse() const;

  QString splashScreen_allRightsReservedToQuorvan() const;
  QString splashScreen_retry() const;
  QString splashScreen_terms1() const;
  QString splashScreen_terms2() const;
  QString splashScreen_terms3() const;
  QString splashScreen_terms4() const;
  QString splashScreen_terms5() const;

  QString supportScreen_contactSupport() const;

  QString token_login_error_credit_card_empty() const;
  QString token_login_error_credit_card_not_valid() const;

  QString tokenLoginError_UsernameEmpty() const;
  QString tokenLoginError_tokenLoginErrorDataEmpty() const;

  QString transaction_screen_text_too_long() const;
  QString transaction_screen_timer_expiring_in() const;
  QString transaction_screen_timer_seconds() const;
  QString transaction_screen_tms_accept() const;
  QString transaction_screen_tms_accept_content() const;
  QString transaction_screen_tms_connection_lost_content() const;
  QString transaction_screen_tms_connection_lost_retry() const;
  QString transaction_screen_tms_connection_lost_title() const;
  QString transaction_screen_tms_decline() const;
  QString transaction_screen_tms_declined_content() const;
  QString transaction_screen_tms_declined_title() const;
  QString transaction_screen_tms_popup_ok() const;
  QString transaction_screen_tms_success_title() const;
  QString transaction_screen_tms_timeout_content() const;
  QString transaction_screen_tms_timeout_title() const;

  QString transactionScreen_confirmPaymentLabel() const;
  QString transactionScreen_paymentAborted() const;
  QString transactionScreen_paymentSuccess() const;
  QString transactionScreen_secondsRemainingLabel() const;

  QString transactionSupportScreen_dialogProgessTextTransactionId() const;
  QString transactionSupportScreen_msgTransactionIdSentSuccess() const;
  QString transactionSupportScreen_msgWrongTransactionId() const;

  QString update_available_content() const;
  QString update_available_title() const;
  QString update_close() const;
  QString update_error_content() const;
  QString update_error_title() const;
  QString update_information() const;
  QString update_later() const;
  QString update_necessary_content() const;
  QString update_necessary_title() const;
  QString update_necessary_warning() const;
  QString update_now() const;
  QString update_popup_button_ok() const;

  QString welcome_screen_button() const;
  QString welcome_screen_content() const;
  QString welcome_screen_title() const;

  QString welcomeScreen_getStarted() const;
  QString welcomeScreen_welcome() const;

  QString app_update_warning_content() const;
  QString cancel() const;
  QString dashboard_screen_content() const;
  QString device_unlinked_error_message() const;
  QString downloading() const;
  QString no_internet_message() const;
  QString nonce_screen_close_button() const;
  QString nonce_screen_text_too_long() const;
  QString titlebar_displayName() const;
};

}  // namespace rododez::l10n
