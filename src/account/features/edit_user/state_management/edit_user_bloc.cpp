/*
 * Removes a user in two steps: one event puts up a confirmation popup, and its confirm button adds
 * a second event that has the engine remove the user and then shortens the login screen's list.
 * The state here keeps the ids it was made with; the current list belongs to the login state
 * machine, held weakly. The removal waits in a coroutine that may outlast this object, so what it
 * needs afterwards is copied to locals first.
 */
#include "account/features/edit_user/state_management/edit_user_bloc.h"

#include "l10n/generated/l10n.h"
#include "platform/overloaded.h"

#include <utility>

namespace rododez::account {

// Keeps the order and any null entries, and drops every match: a, b, null, a without "a" gives b,
// null.
QList<shell::UserDetailsPtr> withoutUser(const QList<shell::UserDetailsPtr>& users,
                                         const QString& userId) {
  QList<shell::UserDetailsPtr> left;
  for (const auto& user : users) {
    if (!user || user->userId != userId) left.append(user);
  }
  return left;
}

QStringList loginUserIds(const LoginBloc* loginBloc) {
  QStringList ids;
  if (loginBloc == nullptr) return ids;
  for (const auto& user : loginBloc->state().usersList) {
    if (user) ids.append(user->userId);
  }
  return ids;
}

// The ids are read from the parameter before it is moved into loginBloc_, because base classes are
// initialised before members.
EditUserBloc::EditUserBloc(PageContext context, std::shared_ptr<RemoveUser> removeUser,
                           QPointer<LoginBloc> loginBloc, QObject* parent)
    : QObject(parent),
      Bloc(edit_user::EditUserState{loginUserIds(loginBloc.data())}),
      context_(std::move(context)),
      removeUser_(std::move(removeUser)),
      loginBloc_(std::move(loginBloc)) {}

// The page closes it as well before it goes, so close() can run twice.
EditUserBloc::~EditUserBloc() { close(); }

QCoro::Task<void> EditUserBloc::handle(edit_user::EditUserEvent event) {
  auto handling = std::visit(
      platform::Overloaded{
          [this](const edit_user::ShowRemoveUserPopupEvent& confirm) {
            const l10n::S& s = l10n::S::current();
            if (context_.popupBloc != nullptr) {
              // Copied for the callback, which runs after this event has been handled.
              const bridge::UserIdModel user = confirm.user;
              context_.popupBloc->add(shell::ShowDoubleButtonPopupEvent{
                  s.deleteUser_titleRemoveAccount(), s.deleteUser_userDeletionConformationMsg(),
                  [this, alive = watch(), user] {
                    if (alive) add(edit_user::RemoveUserEvent{user});
                  },
                  s.deleteUser_labelRemove(), s.loginScreen_cancelLabel()});
            }
            // The answer is not waited for; a confirmation arrives later as an event of its own.
            return platform::finishedTask();
          },
          [this](edit_user::RemoveUserEvent& remove) { return removeUser(std::move(remove.user)); },
      },
      event);
  co_await handling;
}

QCoro::Task<void> EditUserBloc::removeUser(bridge::UserIdModel user) {
  const QString userId = user.userId.value_or(QString());
  // A confirmation for a user already gone from the list (a second popup of the same row) sends
  // nothing.
  if (loginBloc_ && !loginUserIds(loginBloc_.data()).contains(userId)) {
    // A removal counts as a submission, so this early way out has to reopen too, or the next
    // removal would not be taken.
    submission_.reopen();
    co_return;
  }
  const l10n::S& s = l10n::S::current();
  // Copied, with the locals below, for use after the wait: from then on a member may be touched
  // only behind the liveness check.
  const PageContext context = context_;
  if (context.loadingIndicatorBloc != nullptr) {
    context.loadingIndicatorBloc->add(shell::ShowLoadingIndicatorEvent{
        s.deleteUser_labelDeletion(), s.loadingStatus_labelInProgress()});
  }
  const std::shared_ptr<RemoveUser> useCase = removeUser_;
  const QPointer<LoginBloc> loginBloc = loginBloc_;
  const platform::Liveness::Watch alive = watch();
  auto task = useCase->call(
      RemoveUserParams{AuthUserIdentifier{user.tenantId.value_or(QString()), userId}});
  const RemoveUser::Result result = co_await task;
  if (alive) submission_.reopen();
  // The engine restarted while it waited: nothing to cancel, nothing to tell; the user stays
  // listed, as the engine still holds it.
  const bool endedByRestart = !result.has_value() && result.error().cancelled();
  if (!result.has_value() && !endedByRestart && context.repo) (void)context.repo->cancelEvent();
  // Closed on every way out, a restart's included: nothing else is sure to close it, and while it
  // is up the screen takes neither taps nor Escape.
  if (context.loadingIndicatorBloc != nullptr) {
    context.loadingIndicatorBloc->add(shell::HideLoadingIndicatorEvent{});
  }
  if (endedByRestart) co_return;
  if (!result.has_value()) {
    // Fetched again, as the language may have changed during the wait.
    const l10n::S& texts = l10n::S::current();
    if (context.popupBloc != nullptr) {
      context.popupBloc->add(shell::ShowSingleButtonPopupEvent{
          texts.activationMessages_labelError(),
          texts.activationMessages_somethingWentWrongRestart(), nullptr});
    }
    co_return;
  }
  if (loginBloc) {
    // The list is read now and not before the wait, so changes made meanwhile are kept and only
    // this user goes.
    loginBloc->add(login::UpdateUserListEvent{withoutUser(loginBloc->state().usersList, userId)});
  }
}

}  // namespace rododez::account
