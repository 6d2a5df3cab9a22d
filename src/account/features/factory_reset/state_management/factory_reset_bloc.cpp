#include "account/features/factory_reset/state_management/factory_reset_bloc.h"

#include "account/features/edit_user/state_management/edit_user_bloc.h"
#include "l10n/generated/l10n.h"

#include <utility>

namespace rododez::account {

using namespace factory_reset;

FactoryResetBloc::FactoryResetBloc(AccountContext context, std::shared_ptr<RemoveUser> removeUser,
                                   QPointer<LoginBloc> loginBloc, QObject* parent)
    : QObject(parent),
      Bloc(FactoryResetState{loginUserIds(loginBloc.data())}, shell::Ordering::Sequential),
      context_(std::move(context)),
      removeUser_(std::move(removeUser)),
      loginBloc_(std::move(loginBloc)) {}

FactoryResetBloc::~FactoryResetBloc() { close(); }

QCoro::Task<void> FactoryResetBloc::handle(FactoryResetEvent event) {
  if (std::holds_alternative<StartFactoryResetEvent>(event)) {
    start();
  } else if (auto* remove = std::get_if<RemoveUserEvent>(&event)) {
    auto task = removeUser(std::move(remove->user));
    co_await task;
  }
  co_return;
}

void FactoryResetBloc::start() {
  // One reset at a time: the button's tap lock may let a second start through.
  if (pending_ > 0 || !loginBloc_) return;
  const QList<shell::UserDetailsPtr> users = loginBloc_->state().usersList;
  if (users.isEmpty()) return;
  const l10n::S& s = l10n::S::current();
  if (context_.loadingIndicatorBloc != nullptr) {
    context_.loadingIndicatorBloc->add(
        shell::ShowLoadingIndicatorEvent{s.deleteUser_labelDeletion(), s.loadingStatus_labelInProgress()});
  }
  stopped_ = false;
  pending_ = static_cast<int>(users.size());
  // Queued behind this event, so each removal starts only when the one before has ended.
  for (const auto& user : users) {
    if (user) add(RemoveUserEvent{bridge::UserIdModel{user->userId, user->tenantId}});
  }
}

QCoro::Task<void> FactoryResetBloc::removeUser(bridge::UserIdModel user) {
  if (stopped_) co_return;
  const AccountContext context = context_;
  const std::shared_ptr<RemoveUser> useCase = removeUser_;
  const QPointer<LoginBloc> loginBloc = loginBloc_;
  const platform::Liveness::Watch alive = watch();
  // Whatever dialogue the engine still has open is ended before this removal's own.
  if (context.repo) (void)context.repo->cancelEvent();
  const QString userId = user.userId.value_or(QString());
  auto task = useCase->call(
      RemoveUserParams{AuthUserIdentifier{user.tenantId.value_or(QString()), userId}});
  const RemoveUser::Result result = co_await task;

  auto hideLoading = [&context] {
    if (context.loadingIndicatorBloc != nullptr) {
      context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
    }
  };
  if (!result.has_value()) {
    if (alive) {
      stopped_ = true;
      pending_ = 0;
    }
    if (context.repo) (void)context.repo->cancelEvent();
    hideLoading();
    const l10n::S& s = l10n::S::current();
    if (context.popupBloc != nullptr) {
      context.popupBloc->add(shell::ShowSingleButtonPopupEvent{
          s.activationMessages_labelError(), s.activationMessages_somethingWentWrongRestart(), nullptr});
    }
    co_return;
  }
  const bool last = !alive || --pending_ == 0;
  // The indicator closes before the last list change, which may replace every route.
  if (last) hideLoading();
  if (!loginBloc || loginBloc->state().usersList.isEmpty()) co_return;
  loginBloc->add(login::UpdateUserListEvent{withoutUser(loginBloc->state().usersList, userId)});
}

}  // namespace rododez::account
