#pragma once
// PINs are kept only as salted PBKDF2-HMAC-SHA256 hashes.

#include <QByteArray>

#include <string>

namespace standin {

// The PBKDF2 iterations of every PIN hash the stand-in makes. The sanitized builds, which only
// run the tests, set fewer (engine_standin/CMakeLists.txt).
#ifndef RODODEZ_STANDIN_PIN_HASH_ITERATIONS
#define RODODEZ_STANDIN_PIN_HASH_ITERATIONS 100000
#endif
inline constexpr int kPinHashIterations = RODODEZ_STANDIN_PIN_HASH_ITERATIONS;

struct PinHash {
  QByteArray salt;
  QByteArray hash;
  int iterations = 0;
};

// A fresh random salt and the hash of `pin` under it.
PinHash hashPin(const std::string& pin);

// True when `pin` hashes to `stored` (compared in constant time).
bool verifyPin(const std::string& pin, const PinHash& stored);

// Overwrites a secret before its memory is released.
void wipe(std::string& secret);
void wipe(QByteArray& secret);

}  // namespace standin
