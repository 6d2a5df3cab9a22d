#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "account/core/page_context.h"
#include "account/features/dashboard/dashboard_route.h"
#include "account/features/dashboard/state_management/dashboard_bloc.h"
#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "shell/features/root/transaction_confirmation.h"

namespace rododez::kit {
class WlaHeader;
class WlaIconTextButton;
class WlaOutlineButton;
class WlaPinCodeField;
class WlaPrimaryButton;
}  // namespace rododez::kit

class QVBoxLayout;

namespace rododez::account {

// The home of a logged-in user (the screen of DashboardRoute): four instructions, the six-character
// login transaction number (typed or pasted) handed to the engine, logout and the settings.
// 500 ms after it opens it opens transaction confirmation, and withdraws it when it goes away; it
// restarts the idle time-out when it opens and stops it when it goes away.
class DashboardPage : public kit::WlaScaled<QWidget> {
 public:
  // What the page reaches of the desktop.
  struct Desktop {
    std::function<QString()> readClipboard;    // absent: the desktop's clipboard (plain text)
    std::function<void()> openTransactionUrl;  // absent: the configured "transactionUrl"
  };

  // The delay after which the dashboard opens transaction confirmation.
  static constexpr std::chrono::milliseconds kOpenDelay{500};
  static constexpr int kCodeLength = 6;

  // The logout and the authentication repository are the context registry's; the context's clock
  // runs the 500 ms delay and the tap locks.
  DashboardPage(PageContext context, bridge::UserIdModel userIdModel, Desktop desktop = {},
                QWidget* parent = nullptr);
  ~DashboardPage() override;

  [[nodiscard]] DashboardBloc& bloc() { return *bloc_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] kit::WlaPinCodeField* codeField() const { return codeField_; }
  [[nodiscard]] kit::WlaIconTextButton* pasteButton() const { return paste_; }
  [[nodiscard]] kit::WlaPrimaryButton* sendButton() const { return send_; }
  [[nodiscard]] kit::WlaOutlineButton* linkButton() const { return link_; }
  // Whether this page has opened transaction confirmation (and not yet withdrawn it).
  [[nodiscard]] bool confirmationOpened() const { return confirmation_ != nullptr; }

  // The paste button's action.
  void paste();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void addHeader(QVBoxLayout* layout);
  void addBody(QVBoxLayout* layout);
  void onState(const dashboard::DashboardState& state);
  void submit();
  void openConfirmation();

  PageContext context_;
  Desktop desktop_;
  const platform::Clock* clock_;  // never null
  QString userId_;
  std::unique_ptr<DashboardBloc> bloc_;
  platform::Subscription states_;
  kit::WlaHeader* header_ = nullptr;
  kit::WlaPinCodeField* codeField_ = nullptr;
  kit::WlaIconTextButton* paste_ = nullptr;
  kit::WlaPrimaryButton* send_ = nullptr;
  kit::WlaOutlineButton* link_ = nullptr;
  shell::TransactionConfirmation* confirmation_ = nullptr;
  platform::Liveness liveness_;
};

// The confirmation that the engine accepted a transaction number (SendTransactionStatusRoute),
// headed with the user of the route's dashboard state machine.
class SendTransactionStatusPage : public kit::WlaScaled<QWidget> {
 public:
  SendTransactionStatusPage(PageContext context, SendTransactionStatusRouteArgs args,
                            QWidget* parent = nullptr);

  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] kit::WlaPrimaryButton* button() const { return button_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void addHeader(QVBoxLayout* layout, QPointer<DashboardBloc> dashboardBloc);
  void addBody(QVBoxLayout* layout, const QString& message);
  void goBack();

  PageContext context_;
  QString userId_;
  kit::WlaHeader* header_ = nullptr;
  kit::WlaPrimaryButton* button_ = nullptr;
};

}  // namespace rododez::account
