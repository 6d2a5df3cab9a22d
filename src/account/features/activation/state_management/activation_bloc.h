#pragma once

#include "framework/bloc/bloc.h"

#include <QObject>
#include <QString>

#include <optional>
#include <variant>

namespace rododez::account {

namespace activation {

// Events of the activation screen.
struct UpdateUsernameEvent {
  QString username;  // the field's text, trimmed
};
struct UpdateActivationCodeEvent {
  QString activationCode;  // the field's text, trimmed
};
// Sent by the set-new-PIN page when the user goes back to this screen.
struct ClearActivationCodeEvent {};
// Sent by the page once it has emptied the code field.
struct ResetActivationCodeStateEvent {};
using ActivationEvent = std::variant<UpdateUsernameEvent, UpdateActivationCodeEvent,
                                     ClearActivationCodeEvent, ResetActivationCodeStateEvent>;

struct ActivationState {
  QString username;
  QString activationCode;
  // One-shot request to the page: empty the code field and put the focus into it.
  bool clearActivationCode = false;

  [[nodiscard]] ActivationState copyWith(
      std::optional<QString> newUsername = std::nullopt,
      std::optional<QString> newActivationCode = std::nullopt,
      std::optional<bool> newClearActivationCode = std::nullopt) const {
    return {newUsername.value_or(username), newActivationCode.value_or(activationCode),
            newClearActivationCode.value_or(clearActivationCode)};
  }
  friend bool operator==(const ActivationState&, const ActivationState&) = default;
};

}  // namespace activation

// The input of the activation screen. It is a QObject so that the set-new-PIN route can hold it
// weakly: the screen owns it and the next page reads user name and code from its state.
class ActivationBloc final
    : public QObject,
      public framework::Bloc<activation::ActivationEvent, activation::ActivationState> {
 public:
  explicit ActivationBloc(QObject* parent = nullptr);

 protected:
  QCoro::Task<void> handle(activation::ActivationEvent event) override;

 private:
  void _updateUsername(activation::UpdateUsernameEvent event);
  void _updateActivationCode(activation::UpdateActivationCodeEvent event);
  void _clearActivationCode();
  void _resetActivationCodeState();
};

}  // namespace rododez::account
