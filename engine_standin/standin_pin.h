#pragma once
// PINs are kept only as salted PBKDF2-HMAC-SHA256 hashes.

#include <QByteArray>

#include <string>

namespace standin {

// The PBKDF2 iterations of every PIN hash the stand-in makes.
inline constexpr int kPinHashIterations = 100000;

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
