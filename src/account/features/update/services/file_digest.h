#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace rododez::account {

// The length of a SHA-256 digest in bytes.
inline constexpr int kSha256Size = 32;

// A SHA-256 digest computed from bytes as they come.
class Sha256Digest {
 public:
  Sha256Digest();
  ~Sha256Digest();
  Sha256Digest(const Sha256Digest&) = delete;
  Sha256Digest& operator=(const Sha256Digest&) = delete;

  // False when the digest can no longer be computed.
  bool add(const char* data, qint64 size);
  // The 32 digest bytes of everything added; nothing after a failure.
  std::optional<QByteArray> finish();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

// The SHA-256 digest (32 bytes) of a file, read in chunks; nothing when the file cannot be read
// to its end.
std::optional<QByteArray> getFileSha256(const QString& path);

// Compares two digests in time independent of where they differ; false unless both hold 32 bytes.
bool sha256DigestsMatch(const QByteArray& computed, const QByteArray& expected);

}  // namespace rododez::account
