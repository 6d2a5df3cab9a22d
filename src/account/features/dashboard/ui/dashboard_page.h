#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "account/features/dashboard/state_management/dashboard_bloc.h"
#include "bridge/domain/corvex_repo.h"
#include "kit/utils/wla_scaled.h"
#include "platform/clock.h"
#include "platform/liveness.h"
#include "shell/features/root/transaction_confirmation.h"
#include "shell/features/time_out/time_out_bloc.h"

namespace rododez::shell {
class WlaHeader;
class WlaIconTextButton;
class WlaOutlineButton;
class WlaPinCodeField;
class WlaPrimaryButton;
}  // namespace rododez::shell

class QVBoxLayout;

namespace rododez::account {

// The home of a logged-in user (the screen of DashboardRoute): four instructions, the six-character
// login transaction number (typed or pasted) handed to the engine, logout and the settings.
// 500 ms after it opens it opens transaction confirmation, and withdraws it when it goes away; it
// restarts the idle time-out when it opens and stops it when it goes away.
class DashboardPage : public shell::WlaScaled<QWidget> {
 public:
  struct Dependencies {
    DashboardBloc::Dependencies bloc;
    shell::TimeOutBloc* timeOutBloc = nullptr;
    const platform::Clock* clock = nullptr;    // the 500 ms delay; absent: the system clock
    std::function<QString()> readClipboard;    // absent: the desktop's clipboard (plain text)
    std::function<void()> openTransactionUrl;  // absent: the configured "transactionUrl"
  };

  // The delay after which the dashboard opens transaction confirmation.
  static constexpr std::chrono::milliseconds kOpenDelay{500};
  static constexpr int kCodeLength = 6;

  DashboardPage(bridge::UserIdModel userIdModel, Dependencies dependencies,
                QWidget* parent = nullptr);
  ~DashboardPage() override;

  [[nodiscard]] DashboardBloc& bloc() { return *bloc_; }
  [[nodiscard]] shell::WlaHeader* header() const { return header_; }
  [[nodiscard]] shell::WlaPinCodeField* codeField() const { return codeField_; }
  [[nodiscard]] shell::WlaIconTextButton* pasteButton() const { return paste_; }
  [[nodiscard]] shell::WlaPrimaryButton* sendButton() const { return send_; }
  [[nodiscard]] shell::WlaOutlineButton* linkButton() const { return link_; }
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

  Dependencies deps_;
  QString userId_;
  std::unique_ptr<DashboardBloc> bloc_;
  platform::Subscription states_;
  shell::WlaHeader* header_ = nullptr;
  shell::WlaPinCodeField* codeField_ = nullptr;
  shell::WlaIconTextButton* paste_ = nullptr;
  shell::WlaPrimaryButton* send_ = nullptr;
  shell::WlaOutlineButton* link_ = nullptr;
  shell::TransactionConfirmation* confirmation_ = nullptr;
  platform::Liveness liveness_;
};

// The confirmation that the engine accepted a transaction number (SendTransactionStatusRoute).
class SendTransactionStatusPage : public shell::WlaScaled<QWidget> {
 public:
  SendTransactionStatusPage(QString userId, QString message, QPointer<DashboardBloc> dashboardBloc,
                            shell::AppRouter* router, QWidget* parent = nullptr);

  [[nodiscard]] shell::WlaHeader* header() const { return header_; }
  [[nodiscard]] shell::WlaPrimaryButton* button() const { return button_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QString userId_;
  shell::WlaHeader* header_ = nullptr;
  shell::WlaPrimaryButton* button_ = nullptr;
};

}  // namespace rododez::account
