/*
 * Fills the root view's transactionLayer option with a function that wraps the routed pages in a
 * TransactionListener. The engine API and repository are fetched at wiring time, while the
 * presentation type and texts are read when the layer is built. The listener reaches the window,
 * navigator and idle timer only through callbacks that hold a plain pointer to the root view, so
 * the view must outlive them.
 */
#include "app/transactions_wiring.h"

#include "config/feature_config.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/features/time_out/time_out_bloc.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"
#include "transactions/tms/ui/transaction_panel_texts.h"

#include <functional>

namespace rododez::app {
namespace {

bool dashboardOnStack(framework::Navigator& navigator) {
  return navigator.contains([](const QString& name) {
    return name == QLatin1String("DashboardRoute") || name == QLatin1String("HomeRoute");
  });
}

// Shows the window again when it was hidden to the tray or minimised, and brings it to the front.
void bringToFront(QWidget& window) {
  // Qt counts a minimised window as visible, so the isVisible check alone would not restore it.
  if (window.isMinimized()) window.showNormal();
  if (!window.isVisible()) window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

void wireTransactions(shell::MyWidget::Options& root, framework::ServiceRegistry& registry,
                      const platform::Clock* clock) {
  // This plain pointer doesn't keep the API alive, so its owner must outlive the listener. The
  // repository is kept by the shared pointer captured below.
  auto* api = registry.get<bridge::CorvexApi>().get();
  std::shared_ptr<bridge::SdkHandlerRepo> repo = registry.get<bridge::SdkHandlerRepo>();
  root.transactionLayer = [api, repo, clock](QWidget* pages, shell::MyWidget& view) -> QWidget* {
    transactions::TransactionListener::Params params;
    params.api = api;
    params.repo = repo.get();
    params.tmsType = config::FeatureConfig::instance().tmsType;
    params.child = pages;
    params.clock = clock;
    shell::MyWidget* rootView = &view;
    const auto navigateToDashboard = [rootView] {
      // Without a dashboard on the stack (a display message on another screen) nothing is popped.
      if (dashboardOnStack(rootView->navigator())) rootView->navigateToDashboard();
    };
    params.readTexts = [navigateToDashboard](transactions::TransactionListener::Params& texts) {
      transactions::readPanelTexts(texts, navigateToDashboard);
    };
    // Fills the texts now, and the stored function can fill them again later. It carries its own
    // navigateToDashboard, so it doesn't matter that the params field is set afterwards.
    params.readTexts(params);
    params.navigateToDashboard = navigateToDashboard;
    params.showPanel = [rootView](QWidget* panel, bool bottomSheet) {
      return transactions::showTransactionPanel(rootView->navigator(), panel, bottomSheet);
    };
    params.bringWindowToFront = [rootView] { bringToFront(*rootView); };
    params.pauseIdleTimeOut = [rootView] {
      rootView->timeOutBloc().add(shell::StopTimerIfActive{});
    };
    params.resumeIdleTimeOut = [rootView] {
      rootView->timeOutBloc().add(shell::StartFreshTimer{});
    };
    return new transactions::TransactionListener(std::move(params));
  };
}

}  // namespace rododez::app
