#pragma once

#include "account/authentication/use_cases.h"
#include "account/core/page_context.h"
#include "account/features/login/state_management/login_bloc.h"
#include "bridge/model/sdk_init_response_model.h"
#include "framework/bloc/bloc.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <variant>

namespace rododez::account {

// The factory-reset screen's events and state.
namespace factory_reset {

struct StartFactoryResetEvent {};
struct RemoveUserEvent {
  bridge::UserIdModel user;
};
using FactoryResetEvent = std::variant<StartFactoryResetEvent, RemoveUserEvent>;

// The user ids of the login list when the state machine was made; never changes.
struct FactoryResetState {
  QStringList userIds;
  friend bool operator==(const FactoryResetState&, const FactoryResetState&) = default;
};

}  // namespace factory_reset

// Removes every enrolled user, one after the other in list order: the engine's removal dialogue
// of one user ends before the next begins, since overlapping dialogues could take each other's
// replies. Each removal succeeds or fails on its own: a failed one leaves its user listed, closes
// the loading indicator and is told in a popup of its own, and the reset goes on with the next.
class FactoryResetBloc final
    : public QObject,
      public framework::Bloc<factory_reset::FactoryResetEvent, factory_reset::FactoryResetState> {
  Q_OBJECT

 public:
  FactoryResetBloc(PageContext context, std::shared_ptr<RemoveUser> removeUser,
                   QPointer<LoginBloc> loginBloc, QObject* parent = nullptr);
  ~FactoryResetBloc() override;

 protected:
  QCoro::Task<void> handle(factory_reset::FactoryResetEvent event) override;
  // One reset at a time: a press while it runs starts none behind it. Open again once a reset
  // ended with a user left.
  [[nodiscard]] bool isSubmission(const factory_reset::FactoryResetEvent& event) const override {
    return std::holds_alternative<factory_reset::StartFactoryResetEvent>(event);
  }

 private:
  void start();
  QCoro::Task<void> removeUser(bridge::UserIdModel user);

  PageContext context_;
  std::shared_ptr<RemoveUser> removeUser_;
  QPointer<LoginBloc> loginBloc_;
  int pending_ = 0;  // removals of the running reset not yet answered
  // An engine restart ended one of the running reset's removals: the ones still queued are not
  // started against the restarted engine.
  bool endedByRestart_ = false;
  // A removal of the running reset failed: its user is still enrolled.
  bool userLeft_ = false;
};

}  // namespace rododez::account
