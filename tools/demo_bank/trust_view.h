#pragma once
// The demo bank's certificate authority in the system's trust store, for the demo's program alone.
//
// The program trusts the system's certificate authorities and nothing else; the demo bank's
// authority is made on this machine. Instead of adding it to the machine's store (which needs root
// and changes every program's trust), the demo program runs in a mount namespace of its own in
// which the system's certificate folder shows a copy of itself with the demo authority added. The
// program's own trust rules are untouched: it still checks every certificate against the system
// store it sees.

#include <QByteArray>
#include <QString>
#include <expected>

namespace rododez::demo {

// Where the system keeps its trusted certificates, one file each and under their OpenSSL hash
// names (Debian's ca-certificates; Qt looks there first).
inline constexpr auto kSystemCertificates = "/etc/ssl/certs";

// Fills `folder` (made afresh, owner-only) with copies of the system's trusted certificates and
// `authorityPem`, the latter also under its OpenSSL hash name.
std::expected<void, QString> makeTrustFolder(const QString& folder, const QByteArray& authorityPem);

// Moves this process into a user and a mount namespace of its own, keeping its user and group ids,
// so that it may lay a folder over the system's certificates for itself and the programs it
// starts. Only while the process runs a single thread.
std::expected<void, QString> enterOwnMountNamespace();

// Lays `folder` over the system's certificate folder, for this process and what it starts; the
// rest of the machine keeps seeing its own. Needs `enterOwnMountNamespace` first.
std::expected<void, QString> showOverSystemCertificates(const QString& folder);

// Takes the folder laid over the system's certificates away again.
void restoreSystemCertificates();

}  // namespace rododez::demo
