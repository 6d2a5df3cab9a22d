#pragma once

#include "account/authentication/auth_types.h"

#include <QString>
#include <QStringList>

namespace rododez::account {

// The parameter records of the use cases. PINs travel as lists of one-character texts in typing
// order, except for the activations, which take them joined into one text.

struct LoginWithPinParams {
  AuthUserIdentifier userIdentifier;
  QStringList pin;
  friend bool operator==(const LoginWithPinParams&, const LoginWithPinParams&) = default;
};

struct ActivateWithPinFlowCodeParams {
  AuthUserIdentifier userIdentifier;
  QString activationCode;
  QString pin;
  bool flag = true;
  friend bool operator==(const ActivateWithPinFlowCodeParams&,
                         const ActivateWithPinFlowCodeParams&) = default;
};

struct ActivateMultiUserWithPinFlowCodeParams {
  AuthUserIdentifier userIdentifier;
  QString activationCode;
  QString pin;
  bool flag = true;
  friend bool operator==(const ActivateMultiUserWithPinFlowCodeParams&,
                         const ActivateMultiUserWithPinFlowCodeParams&) = default;
};

struct ChangePinParams {
  QStringList currentPin;
  QStringList newPin;
  friend bool operator==(const ChangePinParams&, const ChangePinParams&) = default;
};

struct RemoveUserParams {
  AuthUserIdentifier userIdentifier;
  friend bool operator==(const RemoveUserParams&, const RemoveUserParams&) = default;
};

struct LogoutParams {
  AuthAppVersionConfig appVersionConfig;
  friend bool operator==(const LogoutParams&, const LogoutParams&) = default;
};

// The records of the registered use cases that carry no operation.
struct ActivateWithActivationCodeParams {
  friend bool operator==(const ActivateWithActivationCodeParams&,
                         const ActivateWithActivationCodeParams&) = default;
};
struct AddUserAndActivateWithActivationCodeParams {
  friend bool operator==(const AddUserAndActivateWithActivationCodeParams&,
                         const AddUserAndActivateWithActivationCodeParams&) = default;
};
struct LoginWithTokenParams {
  friend bool operator==(const LoginWithTokenParams&, const LoginWithTokenParams&) = default;
};
struct ActivateWithTokenParams {
  friend bool operator==(const ActivateWithTokenParams&, const ActivateWithTokenParams&) = default;
};

}  // namespace rododez::account
