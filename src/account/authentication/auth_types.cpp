/*
 * Converts between engine numbers, the two enumerations and their printable names. Both
 * enumerations count from 0 without gaps, so a number becomes a value by a range check and a cast,
 * and a value becomes a name by indexing a table. The counts in the header bound both directions
 * and must change together with the enumeration and its table.
 */
#include "account/authentication/auth_types.h"

#include <array>
#include <string_view>

namespace rododez::account {
namespace {

// Indexed by the enumeration value, so the order must match AuthStatusType exactly. The array size
// rejects surplus names at compile time, but missing ones at the end would silently become empty
// texts.
constexpr std::array<std::string_view, kAuthStatusTypeCount> kStatusNames = {
    "ok",
    "updateAvailable",
    "appRegistered",
    "userCancel",
    "userConfirmationTimeout",
    "invalidPin",
    "unknownVersion",
    "unknownClientType",
    "updateNecessary",
    "wrongCredentials",
    "unknownCertificate",
    "internalError",
    "activationCodeExpired",
    "lockedCertificate",
    "lockedUser",
    "propertyNotExists",
    "invalidKeyLength",
    "notUnique",
    "textTooLong",
    "invalidState",
    "invalidParameter",
    "invalidUserId",
    "userIdAlreadyExists",
    "registerApp",
    "mismatchedUser",
    "negative",
    "readOnly",
    "temporaryLocked",
    "notSuspended",
    "invalidPassword",
    "passwordBlocked",
    "atcExpiresSoon",
    "atcExpired",
    "notReachable",
    "pinBlocked",
    "accessDenied",
    "propertyExists",
    "tenantIdAlreadySet",
    "uninitialized",
    "failed",
    "loginRequired",
    "alreadyInitialized",
    "globalPinSet",
    "updateAvailableGlobalPinSet",
    "invalidToken",
    "offlineNotActivated",
    "notSupported",
    "noTokenDataAvailable",
    "tokenDataIsOutdated",
    "cannotAcquireTokenData",
    "cannotAcquireAuthorizationCode",
    "cannotAcquireAccessTokenForAuthorizationCode",
    "serverCancel",
};

constexpr std::array<std::string_view, kAuthSdkStateCount> kSdkStateNames = {
    "activationRequired", "loginRequired", "uninitialised", "unidentified"};

QString name(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::optional<AuthStatusType> authStatusFromNumber(long long number) {
  // The check must come before the cast. 52 gives serverCancel, while 53 and -1 give nothing.
  if (number < 0 || number >= kAuthStatusTypeCount) return std::nullopt;
  return static_cast<AuthStatusType>(number);
}

QString toString(AuthStatusType status) {
  // invalidPin is value 5, so entry 5 of the table gives "StatusType.invalidPin". at() throws for
  // a value beyond the table.
  return QStringLiteral("StatusType.") + name(kStatusNames.at(static_cast<std::size_t>(status)));
}

std::optional<AuthSdkState> authSdkStateFromNumber(long long number) {
  if (number < 0 || number >= kAuthSdkStateCount) return std::nullopt;
  return static_cast<AuthSdkState>(number);
}

QString toString(AuthSdkState state) {
  return QStringLiteral("SdkState.") + name(kSdkStateNames.at(static_cast<std::size_t>(state)));
}

}  // namespace rododez::account
