#pragma once

#include "account/authentication/use_cases.h"
#include "account/core/page_context.h"
#include "bridge/cx_event_builder/pin_texts.h"
#include "framework/bloc/bloc.h"
#include "shell/route/routes.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <variant>

namespace rododez::account {

// The login screen's events and state. Other account screens have events of the same names in
// namespaces of their own.
namespace login {

struct UpdateUsernameEvent {
  QString userId;
  QString tenantId;
};
struct UpdatePinEvent {
  bridge::SecretList pin;
};
struct LoginWithPinEvent {
  bridge::SecretList pin;
  shell::UserDetails user;
};
struct ClearPinEvent {
  bool updateNecessary = false;
};
struct ResetPinStateEvent {};
// Sent by the user-removal screens with the list they shortened.
struct UpdateUserListEvent {
  QList<shell::UserDetailsPtr> users;
};
using LoginBlocEvent = std::variant<UpdateUsernameEvent, UpdatePinEvent, LoginWithPinEvent,
                                    ClearPinEvent, ResetPinStateEvent, UpdateUserListEvent>;

struct LoginState {
  QList<shell::UserDetailsPtr> usersList;
  shell::UserDetails selectedUser;
  bridge::SecretList safePin;
  bool clearPin = false;
  bool updateNecessary = false;

  // Every state reaches the page, even one that repeats the last.
  friend bool operator==(const LoginState&, const LoginState&) { return false; }
};

}  // namespace login

// The login screen's state machine: runs the PIN login and routes its outcome to the dashboard,
// the update prompt or an error popup. A QObject so that the routes of the screens it opens can
// hold it weakly.
class LoginBloc final : public QObject,
                        public framework::Bloc<login::LoginBlocEvent, login::LoginState> {
  Q_OBJECT

 public:
  // `usersList` must not be empty; its first user is selected.
  LoginBloc(PageContext context, std::shared_ptr<LoginWithPin> loginWithPin,
            QList<shell::UserDetailsPtr> usersList, QObject* parent = nullptr);
  ~LoginBloc() override;

  // The message of the login error table for a refused login, in the current language.
  static QString loginErrorMessage(const LoginResultEntity& result);
  // The application version as the servers know it: major, Windows minor and build, joined by ".".
  static QString versionText();

  [[nodiscard]] const PageContext& context() const { return context_; }

 protected:
  QCoro::Task<void> handle(login::LoginBlocEvent event) override;
  // The login is sent once; done once the engine let the user in, open again when the emptied
  // PIN field takes the next attempt.
  [[nodiscard]] bool isSubmission(const login::LoginBlocEvent& event) const override {
    return std::holds_alternative<login::LoginWithPinEvent>(event);
  }
  [[nodiscard]] bool readyForAnotherAttempt(const login::LoginState& state) const override {
    return state.clearPin;
  }

 private:
  QCoro::Task<void> loginWithPin(bridge::SecretList pin, shell::UserDetails user);
  void updateUserList(QList<shell::UserDetailsPtr> users);

  PageContext context_;
  std::shared_ptr<LoginWithPin> loginWithPin_;
};

}  // namespace rododez::account
