#include "account/features/update/services/file_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>
#include <memory>
#include <vector>

namespace rododez::account {

namespace {
constexpr qint64 kChunkSize = 1 << 20;
constexpr int kSha256Size = 32;
}  // namespace

std::optional<QByteArray> getFileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> chunk(static_cast<std::size_t>(kChunkSize));
  for (;;) {
    const qint64 read = file.read(chunk.data(), kChunkSize);
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(read)) != 1) {
      return std::nullopt;
    }
  }
  if (!file.atEnd()) return std::nullopt;
  QByteArray digest(kSha256Size, '\0');
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length) !=
          1 ||
      length != kSha256Size) {
    return std::nullopt;
  }
  return digest;
}

bool sha256DigestsMatch(const QByteArray& computed, const QByteArray& expected) {
  if (computed.size() != kSha256Size || expected.size() != kSha256Size) return false;
  return CRYPTO_memcmp(computed.constData(), expected.constData(), kSha256Size) == 0;
}

}  // namespace rododez::account
