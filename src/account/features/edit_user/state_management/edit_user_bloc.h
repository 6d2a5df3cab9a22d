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

// The edit-users screen's events and state.
namespace edit_user {

struct ShowRemoveUserPopupEvent {
  bridge::UserIdModel user;
};
struct RemoveUserEvent {
  bridge::UserIdModel user;
};
using EditUserEvent = std::variant<ShowRemoveUserPopupEvent, RemoveUserEvent>;

// The user ids of the login list when the state machine was made; never changes.
struct EditUserState {
  QStringList userIds;
  friend bool operator==(const EditUserState&, const EditUserState&) = default;
};

}  // namespace edit_user

// Removes one user after the customer confirmed it, and shortens the login screen's list.
class EditUserBloc final
    : public QObject,
      public framework::Bloc<edit_user::EditUserEvent, edit_user::EditUserState> {
  Q_OBJECT

 public:
  EditUserBloc(PageContext context, std::shared_ptr<RemoveUser> removeUser,
               QPointer<LoginBloc> loginBloc, QObject* parent = nullptr);
  ~EditUserBloc() override;

 protected:
  QCoro::Task<void> handle(edit_user::EditUserEvent event) override;
  // One removal at a time; the next user can be removed once it has been answered.
  [[nodiscard]] bool isSubmission(const edit_user::EditUserEvent& event) const override {
    return std::holds_alternative<edit_user::RemoveUserEvent>(event);
  }

 private:
  QCoro::Task<void> removeUser(bridge::UserIdModel user);

  PageContext context_;
  std::shared_ptr<RemoveUser> removeUser_;
  QPointer<LoginBloc> loginBloc_;
};

// The login list without every user of that id.
QList<shell::UserDetailsPtr> withoutUser(const QList<shell::UserDetailsPtr>& users,
                                         const QString& userId);

// The user ids of the login screen's list (empty without a login screen).
QStringList loginUserIds(const LoginBloc* loginBloc);

}  // namespace rododez::account
