#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace rododez::account {

// The engine's result status as the use cases see it: value n stands for engine status n. The
// engine's enumeration has one value more (53), which has no counterpart here.
enum class AuthStatusType {
  ok,
  updateAvailable,
  appRegistered,
  userCancel,
  userConfirmationTimeout,
  invalidPin,
  unknownVersion,
  unknownClientType,
  updateNecessary,
  wrongCredentials,
  unknownCertificate,
  internalError,
  activationCodeExpired,
  lockedCertificate,
  lockedUser,
  propertyNotExists,
  invalidKeyLength,
  notUnique,
  textTooLong,
  invalidState,
  invalidParameter,
  invalidUserId,
  userIdAlreadyExists,
  registerApp,
  mismatchedUser,
  negative,
  readOnly,
  temporaryLocked,
  notSuspended,
  invalidPassword,
  passwordBlocked,
  atcExpiresSoon,
  atcExpired,
  notReachable,
  pinBlocked,
  accessDenied,
  propertyExists,
  tenantIdAlreadySet,
  uninitialized,
  failed,
  loginRequired,
  alreadyInitialized,
  globalPinSet,
  updateAvailableGlobalPinSet,
  invalidToken,
  offlineNotActivated,
  notSupported,
  noTokenDataAvailable,
  tokenDataIsOutdated,
  cannotAcquireTokenData,
  cannotAcquireAuthorizationCode,
  cannotAcquireAccessTokenForAuthorizationCode,
  serverCancel,
};
inline constexpr int kAuthStatusTypeCount = 53;

// The status for engine status number n; nothing outside 0 to 52.
std::optional<AuthStatusType> authStatusFromNumber(long long number);
// "StatusType." followed by the value name.
QString toString(AuthStatusType status);

// The engine state reported after a restart: value n stands for engine state n.
enum class AuthSdkState { activationRequired, loginRequired, uninitialised, unidentified };
inline constexpr int kAuthSdkStateCount = 4;

// The state for engine state number n; nothing outside 0 to 3.
std::optional<AuthSdkState> authSdkStateFromNumber(long long number);
// "SdkState." followed by the value name.
QString toString(AuthSdkState state);

// An enrolled user as the engine names it: the tenant used at activation and the user name.
struct AuthUserIdentifier {
  QString tenantId;
  QString userId;

  friend bool operator==(const AuthUserIdentifier&, const AuthUserIdentifier&) = default;
};

// The version values the logout hands to the engine's restart.
struct AuthAppVersionConfig {
  QString appName;
  QString locale;
  int majorVersion = 0;
  int minorVersion = 0;
  int buildNumber = 0;

  friend bool operator==(const AuthAppVersionConfig&, const AuthAppVersionConfig&) = default;
};

}  // namespace rododez::account
