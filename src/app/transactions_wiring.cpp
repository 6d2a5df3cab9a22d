#include "app/transactions_wiring.h"

#include "config/feature_config.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"

#include <functional>

namespace rododez::app {
namespace {

QString svg(const QString& path) {
  return shell::BundleExtension::getAssestFromBundle(path).value_or(QString());
}

bool dashboardOnStack(shell::Navigator& navigator) {
  return navigator.contains([](const QString& name) {
    return name == QLatin1String("DashboardRoute") || name == QLatin1String("HomeRoute");
  });
}

// Shows the window again when it was hidden to the tray or minimised, and brings it to the front.
void bringToFront(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  if (!window.isVisible()) window.show();
  window.raise();
  window.activateWindow();
}

// The panels' texts in the current language (read again when the language changes), with their
// icons; the result pages return to the dashboard.
void readPanelTexts(transactions::TransactionListener::Params& params,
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

}  // namespace

void wireTransactions(shell::MyWidget::Options& root, shell::ServiceRegistry& registry,
                      const platform::Clock* clock) {
  auto* api = registry.get<bridge::CorvexApi>().get();
  std::shared_ptr<bridge::SdkHandlerRepo> repo = registry.get<bridge::SdkHandlerRepo>();
  root.transactionLayer = [api, repo, clock](QWidget* pages, shell::MyWidget& view) -> QWidget* {
    transactions::TransactionListener::Params params;
    params.api = api;
    params.repo = repo.get();
    params.tmsType = shell::FeatureConfig::instance().tmsType;
    params.child = pages;
    params.clock = clock;
    shell::MyWidget* rootView = &view;
    const auto navigateToDashboard = [rootView] {
      // Without a dashboard on the stack (a display message on another screen) nothing is popped.
      if (dashboardOnStack(rootView->navigator())) rootView->navigateToDashboard();
    };
    params.readTexts = [navigateToDashboard](transactions::TransactionListener::Params& texts) {
      readPanelTexts(texts, navigateToDashboard);
    };
    params.readTexts(params);
    params.navigateToDashboard = navigateToDashboard;
    params.showPanel = [rootView](QWidget* panel, bool bottomSheet) {
      return transactions::showTransactionPanel(rootView->navigator(), panel, bottomSheet);
    };
    params.bringWindowToFront = [rootView] { bringToFront(*rootView); };
    params.resumeIdleTimeOut = [rootView] { rootView->timeOutBloc().add(shell::StartTimer{}); };
    return new transactions::TransactionListener(std::move(params));
  };
}

}  // namespace rododez::app
