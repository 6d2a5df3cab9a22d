#pragma once

#include "account/authentication/auth_types.h"

namespace rododez::account {

// The failure side of the authentication use cases: the engine gave no usable reply. A refusal
// the engine explains with a status is a result, not a failure, so every failure made here
// carries `failed`. A failure may be a cancellation: an engine restart ended the request, which
// is nothing to tell the user about. Only the subclasses are made; two failures of one class are
// equal when their statuses and cancellations are.
class AuthFailure {
 public:
  [[nodiscard]] AuthStatusType status() const { return status_; }
  [[nodiscard]] bool cancelled() const { return cancelled_; }

 protected:
  AuthFailure(AuthStatusType status, bool cancelled) : status_(status), cancelled_(cancelled) {}
  ~AuthFailure() = default;
  AuthFailure(const AuthFailure&) = default;
  AuthFailure& operator=(const AuthFailure&) = default;

 private:
  AuthStatusType status_;
  bool cancelled_;
};

#define RODODEZ_AUTH_FAILURE(Name)                                                                \
  class Name final : public AuthFailure {                                                         \
   public:                                                                                        \
    explicit Name(AuthStatusType status = AuthStatusType::failed) : AuthFailure(status, false) {} \
    static Name cancelledByRestart() { return Name(AuthStatusType::failed, true); }               \
    friend bool operator==(const Name& a, const Name& b) {                                        \
      return a.status() == b.status() && a.cancelled() == b.cancelled();                          \
    }                                                                                             \
                                                                                                  \
   private:                                                                                       \
    Name(AuthStatusType status, bool cancelled) : AuthFailure(status, cancelled) {}               \
  };

RODODEZ_AUTH_FAILURE(LoginFailure)
RODODEZ_AUTH_FAILURE(ActivationFailure)
RODODEZ_AUTH_FAILURE(AddUserFailure)
RODODEZ_AUTH_FAILURE(ChangePinFailure)
RODODEZ_AUTH_FAILURE(RemoveUserFailure)
RODODEZ_AUTH_FAILURE(LogoutFailure)

#undef RODODEZ_AUTH_FAILURE

}  // namespace rododez::account
