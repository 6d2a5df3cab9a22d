/*
 * Computes SHA-256 through OpenSSL, piece by piece or over a whole file, and compares two digests.
 * One flag carries the state of a digest: a failed step or a call to finish sets it, and from then
 * on add and finish refuse.
 */
#include "account/features/update/services/file_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QFile>
#include <memory>
#include <vector>

namespace rododez::account {

namespace {
constexpr qint64 kChunkSize = 1 << 20;
}  // namespace

struct Sha256Digest::Context {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256Digest::Sha256Digest() : context_(std::make_unique<Context>()) {
  // When no context could be allocated, the short circuit skips the init call and failed_ is set
  // from the start.
  failed_ = !context_->md || EVP_DigestInit_ex(context_->md.get(), EVP_sha256(), nullptr) != 1;
}

Sha256Digest::~Sha256Digest() = default;

bool Sha256Digest::add(const char* data, qint64 size) {
  if (failed_) return false;
  if (size > 0 && EVP_DigestUpdate(context_->md.get(), data, static_cast<std::size_t>(size)) != 1) {
    failed_ = true;
  }
  return !failed_;
}

std::optional<QByteArray> Sha256Digest::finish() {
  if (failed_) return std::nullopt;
  failed_ = true;  // a context gives its digest once
  QByteArray digest(kSha256Size, '\0');
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->md.get(), reinterpret_cast<unsigned char*>(digest.data()),
                         &length) != 1 ||
      length != kSha256Size) {
    return std::nullopt;
  }
  return digest;
}

std::optional<QByteArray> getFileSha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  Sha256Digest digest;
  std::vector<char> chunk(static_cast<std::size_t>(kChunkSize));
  // A file of 2.5 MiB gives chunks of 1, 1 and 0.5 MiB, then a read of 0 that ends the loop.
  for (;;) {
    const qint64 read = file.read(chunk.data(), kChunkSize);
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    if (!digest.add(chunk.data(), read)) return std::nullopt;
  }
  if (!file.atEnd()) return std::nullopt;
  return digest.finish();
}

bool sha256DigestsMatch(const QByteArray& computed, const QByteArray& expected) {
  // The comparison reads 32 bytes from each side, so both lengths must be checked first.
  if (computed.size() != kSha256Size || expected.size() != kSha256Size) return false;
  return CRYPTO_memcmp(computed.constData(), expected.constData(), kSha256Size) == 0;
}

}  // namespace rododez::account
