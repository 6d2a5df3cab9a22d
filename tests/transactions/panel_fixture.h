#pragma once
// The panels' tests' root view: the stand-in engine's API and repository, the root view with the
// transaction listener as its layer, shown at the reference size over a dashboard placeholder.

#include "bridge/domain/corvex_repo.h"
#include "fakes/engine_settle.h"
#include "fakes/standin_client.h"
#include "platform/clock.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/root/my_widget.h"
#include "transactions/tms/data/transaction_json_parser.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panel_route.h"
#include "transactions/tms/ui/transaction_panel_texts.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace rododez::transactions {

// `Base` is the test's own gtest fixture (plain or parameterised).
template <typename Base>
class PanelFixture : public Base {
 protected:
  // Starts the root view with the listener in presentation `tmsType`; `adjust` changes the
  // listener's parameters before it is made (another repository for it, say).
  void startPanels(const QString& tmsType,
                   std::function<void(TransactionListener::Params&)> adjust = {}) {
    startEngine();
    if (api_ == nullptr) return;
    startRoot(tmsType, std::move(adjust));
  }

  // The stand-in engine's API and repository.
  void startEngine() {
    auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_shared<bridge::CorvexRepo>(*api_);
    rododez::testing::standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    // The engine's transactions run out on the test's time, not on real time: a panel laying out
    // a megabyte under the sanitizers on a loaded machine takes real minutes while the panels'
    // clock stands. A test moves the engine's clock with `advanceClock` where it means to.
    rododez::testing::standinControl({{"command", "freezeClock"}, {"enabled", true}});
  }

  // The root view with a new listener (and state machine) over the engine already started.
  void startRoot(const QString& tmsType,
                 std::function<void(TransactionListener::Params&)> adjust = {}) {
    shell::MyWidget::Options options;
    options.router = std::make_shared<shell::AppRouter>();
    options.appInitBloc = std::make_shared<shell::AppInitBloc>(shell::AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("vokas");
    options.pinLoginRegistered = [] { return false; };
    // The splash page's clock never moves: the engine is started by the tests themselves.
    options.clock = &splashClock_;
    options.timeOutClock = &clock_;
    options.api = api_.get();
    options.repo = repo_;
    options.transactionLayer = [this, tmsType, adjust = std::move(adjust)](
                                   QWidget* pages, shell::MyWidget& view) -> QWidget* {
      shell::MyWidget* rootView = &view;
      const auto toDashboard = [rootView] { rootView->navigateToDashboard(); };
      TransactionListener::Params params;
      params.api = api_.get();
      params.repo = repo_.get();
      params.tmsType = tmsType;
      params.child = pages;
      params.parser = &parser_;
      params.clock = &clock_;
      readPanelTexts(params, toDashboard);
      params.navigateToDashboard = toDashboard;
      params.showPanel = [rootView](QWidget* panel, bool sheet) {
        return showTransactionPanel(rootView->navigator(), panel, sheet);
      };
      params.bringWindowToFront = [] {};
      params.resumeIdleTimeOut = [] {};
      if (adjust) adjust(params);
      listener_ = new TransactionListener(std::move(params));
      return listener_;
    };
    root_ = std::make_unique<shell::MyWidget>(std::move(options));
    root_->navigator().setTransitionDuration(0);
    root_->resize(432, 750);
    root_->show();
    root_->navigator().replaceAll(
        {{"DashboardRoute", framework::placeholderPage("DashboardRoute"), false}},
        framework::Transition::None);
    listener_->setOpenForTransaction(true);
    rododez::testing::settleWithEngine();
  }

  void stopPanels() {
    stopRoot();
    repo_.reset();
    api_.reset();
  }

  void stopRoot() {
    root_.reset();
    listener_ = nullptr;
    rododez::testing::settleWithEngine();
  }

  platform::ManualClock clock_;
  platform::ManualClock splashClock_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> repo_;
  TransactionJsonParser parser_{[] { return QStringLiteral("en_US"); }};
  std::unique_ptr<shell::MyWidget> root_;
  TransactionListener* listener_ = nullptr;
};

}  // namespace rododez::transactions
