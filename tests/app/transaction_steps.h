#pragma once
// Steps of a pushed transaction on a logged-in dashboard of the running program, shared by the
// whole-program suites: push a banner through the stand-in engine, wait for its panel, wait for
// the result page, wait until the dashboard is alone and open for transactions again.

#include <QString>
#include <chrono>

#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "platform/clock.h"
#include "shell/features/root/my_widget.h"
#include "transactions/next_start.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

namespace rododez::testing {

// A payment in the newer transaction format.
inline constexpr const char* kPaymentText =
    R"({"transactionid":"P-1","introduction1_en":"Please confirm","authorizationHeader_en":"Payment",)"
    R"("authorizationData_en":[{"key":"Recipient","valueText":"Muster AG"}],)"
    R"("dataSummary_en":[{"key":"Amount","valueAmount":{"currency":"EUR","value":"4999","precision":2}}]})";

class TransactionSteps {
 public:
  TransactionSteps(shell::MyWidget& root, transactions::TransactionListener& listener,
                   platform::ManualClock& clock)
      : root_(root), listener_(listener), clock_(clock) {}

  // Pushes a transaction banner and gives its details panel once shown (null when none came).
  transactions::TransactionDetailsPanel* push(const QString& text, int timeout) {
    standinControl(
        {{"command", "postBanner"}, {"bannerType", 2}, {"text", text}, {"timeout", timeout}});
    transactions::TransactionDetailsPanel* panel = nullptr;
    const platform::Clock::TimePoint pushedAt = clock_.now();
    runUntil([&] {
      panel = dynamic_cast<transactions::TransactionDetailsPanel*>(listener_.currentPanel());
      if (panel != nullptr && panel->isVisible()) return true;
      moveToNextStart(clock_, listener_.tmsBloc(), pushedAt);
      return false;
    });
    return panel;
  }

  // The result page, shown 500 ms after the transaction's end: the engine's end is taken in first
  // (everything the stand-in holds answered and delivered), so the delay starts before the clock
  // passes it, however slowly the end arrives.
  transactions::TransactionStatusPage* resultPage() {
    for (int i = 0; i < 3; ++i) {
      standinControl({{"command", "engineState"}});
      settle();
    }
    clock_.advance(std::chrono::milliseconds(500));
    transactions::TransactionStatusPage* page = nullptr;
    // The delay starts only when the engine's end event arrives, which a loaded machine may
    // deliver after the first half second has passed: the clock keeps moving in small steps
    // until the page is there.
    runUntil([&] {
      page = dynamic_cast<transactions::TransactionStatusPage*>(listener_.currentPanel());
      if (page != nullptr && page->isVisible()) return true;
      clock_.advance(std::chrono::milliseconds(10));
      return false;
    });
    return page;
  }

  // The dashboard alone on the route stack and open for the next transaction.
  bool backOnDashboard() {
    return runUntil([&] {
      return root_.navigator().routeNames() == QStringList{"DashboardRoute"} &&
             listener_.tmsBloc().isOpen();
    });
  }

 private:
  shell::MyWidget& root_;
  transactions::TransactionListener& listener_;
  platform::ManualClock& clock_;
};

}  // namespace rododez::testing
