#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace rododez::account {

// The SHA-256 digest (32 bytes) of a file, read in chunks; nothing when the file cannot be read
// to its end.
std::optional<QByteArray> getFileSha256(const QString& path);

// Compares two digests in time independent of where they differ; false unless both hold 32 bytes.
bool sha256DigestsMatch(const QByteArray& computed, const QByteArray& expected);

}  // namespace rododez::account
