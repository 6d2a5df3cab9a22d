#include "account/features/factory_reset/state_management/factory_reset_bloc.h"

#include "account/features/edit_user/state_management/edit_user_bloc.h"
#include "l10n/generated/l10n.h"
#include "platform/overloaded.h"

#include <algorithm>
#include <utility>

namespace rododez::account {

FactoryResetBloc::FactoryResetBloc(PageContext context, std::shared_ptr<RemoveUser> removeUser,
                                   QPointer<LoginBloc> loginBloc, QObject* parent)
    : QObject(parent),
      Bloc(factory_reset::FactoryResetState{loginUserIds(loginBloc.data())},
           framework::Ordering::Sequential),
      context_(std::move(context)),
      removeUser_(std::move(removeUser)),
      loginBloc_(std::move(loginBloc)) {}

FactoryResetBloc::~FactoryResetBloc() { close(); }

QCoro::Task<void> FactoryResetBloc::handle(factory_reset::FactoryResetEvent event) {
  auto handling = std::visit(platform::Overloaded{
                                 [this](const factory_reset::StartFactoryResetEvent&) {
                                   start();
                                   return platform::finishedTask();
                                 },
                                 [this](factory_reset::RemoveUserEvent& remove) {
                                   return removeUser(std::move(remove.user));
                                 },
                             },
                             event);
  co_await handling;
}

void FactoryResetBloc::start() {
  const QList<shell::UserDetailsPtr> users =
      loginBloc_ ? loginBloc_->state().usersList : QList<shell::UserDetailsPtr>();
  const auto removals = static_cast<int>(
      std::ranges::count_if(users, [](const auto& user) { return user != nullptr; }));
  if (removals == 0) {
    submission_.reopen();
    return;
  }
  const l10n::S& s = l10n::S::current();
  if (context_.loadingIndicatorBloc != nullptr) {
    context_.loadingIndicatorBloc->add(shell::ShowLoadingIndicatorEvent{
        s.deleteUser_labelDeletion(), s.loadingStatus_labelInProgress()});
  }
  endedByRestart_ = false;
  userLeft_ = false;
  pending_ = removals;
  // Queued behind this event, so each removal starts only when the one before has ended.
  for (const auto& user : users) {
    if (user)
      add(factory_reset::RemoveUserEvent{bridge::UserIdModel{user->userId, user->tenantId}});
  }
}

QCoro::Task<void> FactoryResetBloc::removeUser(bridge::UserIdModel user) {
  const PageContext context = context_;
  const std::shared_ptr<RemoveUser> useCase = removeUser_;
  const QPointer<LoginBloc> loginBloc = loginBloc_;
  const platform::Liveness::Watch alive = watch();
  if (endedByRestart_) {
    // The reset ended with the engine's restart; nobody asked the new engine to remove anyone.
    if (--pending_ <= 0) submission_.reopen();
    co_return;
  }
  // Whatever dialogue the engine still has open is ended before this removal's own.
  if (context.repo) (void)context.repo->cancelEvent();
  const QString userId = user.userId.value_or(QString());
  auto task = useCase->call(
      RemoveUserParams{AuthUserIdentifier{user.tenantId.value_or(QString()), userId}});
  const RemoveUser::Result result = co_await task;

  const bool removed = result.has_value();
  // A removal an engine restart ended leaves nothing to cancel and is not told as a failure; the
  // removals still queued are not started, and the loading indicator closes, as on every other
  // way out: nothing else is sure to close it, and while it is up the screen cannot be left.
  const bool endedByRestart = !removed && result.error().cancelled();
  bool last = true;
  if (alive) {
    if (endedByRestart) endedByRestart_ = true;
    if (!removed) userLeft_ = true;
    last = --pending_ <= 0;
    // A reset that removed everyone ends on the welcome page; one that left a user takes another.
    if (last && (userLeft_ || endedByRestart_)) submission_.reopen();
  }
  if (endedByRestart) {
    if (context.loadingIndicatorBloc != nullptr)
      context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
    co_return;
  }
  if (!removed) {
    // Told at once: the user knows which step went wrong while the others go on.
    if (context.repo) (void)context.repo->cancelEvent();
    if (context.loadingIndicatorBloc != nullptr)
      context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
    if (context.popupBloc != nullptr) {
      const l10n::S& s = l10n::S::current();
      context.popupBloc->add(shell::ShowSingleButtonPopupEvent{
          s.activationMessages_labelError(), s.activationMessages_somethingWentWrongRestart(),
          nullptr});
    }
    co_return;
  }
  // The indicator closes before the last list change, which may replace every route.
  if (last && context.loadingIndicatorBloc != nullptr) {
    context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
  }
  if (loginBloc && !loginBloc->state().usersList.isEmpty()) {
    loginBloc->add(login::UpdateUserListEvent{withoutUser(loginBloc->state().usersList, userId)});
  }
}

}  // namespace rododez::account
