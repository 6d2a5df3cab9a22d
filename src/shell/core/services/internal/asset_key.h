#pragma once

#include <QByteArray>

namespace rododez::shell::internal {

// The archive's AES-128 key (the UTF-8 bytes of the 16-character key text) and its 16-byte IV,
// both build settings. Never log them.
QByteArray assetArchiveKey();
QByteArray assetArchiveIv();

}  // namespace rododez::shell::internal
