/*
 * Turns a PIN into a salted PBKDF2 hash, and checks a later PIN by deriving again with the stored
 * salt and iteration count. Hashing and checking share derive(), so the same inputs give the same
 * bytes. The wipe overloads overwrite secrets the caller has finished with.
 */
#include "standin_pin.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace standin {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const std::string& pin, const QByteArray& salt, int iterations) {
  QByteArray out(kHashBytes, '\0');
  const int ok = PKCS5_PBKDF2_HMAC(pin.data(), static_cast<int>(pin.size()),
                                   reinterpret_cast<const unsigned char*>(salt.constData()),
                                   static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                   kHashBytes, reinterpret_cast<unsigned char*>(out.data()));
  // OpenSSL reports success as 1. Without the throw, the zero-filled buffer would pass for a hash.
  if (ok != 1) throw std::runtime_error("PBKDF2 failed");
  return out;
}

}  // namespace

PinHash hashPin(const std::string& pin) {
  PinHash result;
  result.salt = QByteArray(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(result.salt.data()), kSaltBytes) != 1) {
    throw std::runtime_error("no random bytes for a salt");
  }
  result.iterations = kPinHashIterations;
  result.hash = derive(pin, result.salt, result.iterations);
  return result;
}

bool verifyPin(const std::string& pin, const PinHash& stored) {
  // A default-made record (iterations 0, nothing else) matches no PIN. The exact size also matters
  // because the comparison below reads kHashBytes from both sides.
  if (stored.iterations <= 0 || stored.salt.isEmpty() || stored.hash.size() != kHashBytes) {
    return false;
  }
  const QByteArray candidate = derive(pin, stored.salt, stored.iterations);
  return CRYPTO_memcmp(candidate.constData(), stored.hash.constData(),
                       static_cast<std::size_t>(kHashBytes)) == 0;
}

void wipe(std::string& secret) {
  if (secret.capacity() > 0) OPENSSL_cleanse(secret.data(), secret.capacity());
  secret.clear();
}

void wipe(QByteArray& secret) {
  // data() on a shared array would first make a copy and wipe that, so a shared one is released
  // without being overwritten.
  if (!secret.isEmpty() && secret.isDetached()) {
    OPENSSL_cleanse(secret.data(), static_cast<std::size_t>(secret.size()));
  }
  // Let go by assignment rather than clear(): a request's bytes may still be shared with its
  // record on the control thread, and the inline release is one the thread sanitizer can see.
  secret = QByteArray();
}

}  // namespace standin
