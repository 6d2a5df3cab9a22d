/*
 * Turns numeric codes into translated texts: three have their own, the connection codes share one,
 * and other codes yield nullopt.
 */
#include "account/utils/error_message_provider.h"

#include "l10n/generated/l10n.h"

namespace rododez::account {

std::optional<QString> ErrorMessageProvider::getErrorMessageByErrorCode(qint64 code) {
  const l10n::S& s = l10n::S::current();
  switch (code) {
    case 500000029: return s.errorRuntimeEventMessages_errorRuntimeCertificateLocked();
    case 500000030: return s.errorRuntimeEventMessages_errorRuntimeDeviceLocked();
    case 500000031: return s.errorRuntimeEventMessages_errorRuntimeUserLocked();
    default: break;
  }
  // Reached only by codes the switch doesn't name: 601000254 gets the connection text, 42 falls
  // through to nullopt.
  if (connectionErrorCode().contains(code)) return s.loginError_errorConnectionNotEstablished();
  return std::nullopt;
}

QList<qint64> ErrorMessageProvider::connectionErrorCode() {
  return {201000255, 201000254, 201000256, 601000255, 601000254, 601000256};
}

}  // namespace rododez::account
