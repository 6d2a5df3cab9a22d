#pragma once
// Searches the test process's own memory for a secret, to prove that a flow leaves no copy of a
// PIN behind. The secret is known to the test only masked (each byte XOR a constant, worked out
// at compile time), so the search never finds the test's own needle; it is typed one character
// at a time for the same reason.

#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace rododez::testing {

inline constexpr unsigned char kSecretMask = 0xA5;

template <std::size_t N>
struct MaskedSecret {
  std::array<unsigned char, N - 1> bytes{};

  [[nodiscard]] constexpr std::size_t size() const { return N - 1; }
  [[nodiscard]] char at(std::size_t i) const { return static_cast<char>(bytes[i] ^ kSecretMask); }
};

// `masked("...")` in a constant expression: the clear text never reaches the binary.
template <std::size_t N>
consteval MaskedSecret<N> masked(const char (&text)[N]) {
  MaskedSecret<N> secret;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    secret.bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ kSecretMask);
  }
  return secret;
}

// One place the secret was found: the mapping's line of /proc/self/maps, the offset in it and
// the bytes around it with the secret itself starred out.
struct MemoryFinding {
  std::string mapping;
  std::size_t offset = 0;
  bool utf16 = false;
  std::string context;
};

// Every readable mapping that is not backed by a file (the heap, anonymous mappings such as other
// threads' arenas and stacks, large allocations) is searched for the ASCII secret as UTF-8 and as
// UTF-16. The search's own buffer is left out, and so are mappings of more than 4 GiB, which are
// reservations (AddressSanitizer's shadow memory) rather than data.
std::vector<MemoryFinding> findInOwnMemory(const unsigned char* maskedBytes, std::size_t size);

template <std::size_t N>
std::vector<MemoryFinding> findInOwnMemory(const MaskedSecret<N>& secret) {
  return findInOwnMemory(secret.bytes.data(), secret.size());
}

std::string describe(const std::vector<MemoryFinding>& findings);

// Whether `text` holds the secret, compared without unmasking it.
bool containsSecret(QStringView text, const unsigned char* maskedBytes, std::size_t size);

template <std::size_t N>
bool containsSecret(QStringView text, const MaskedSecret<N>& secret) {
  return containsSecret(text, secret.bytes.data(), secret.size());
}

// Types the secret into `widget` one key at a time.
template <std::size_t N>
void typeSecret(QWidget* widget, const MaskedSecret<N>& secret);

}  // namespace rododez::testing

#include <QTest>

namespace rododez::testing {

template <std::size_t N>
void typeSecret(QWidget* widget, const MaskedSecret<N>& secret) {
  for (std::size_t i = 0; i < secret.size(); ++i) QTest::keyClick(widget, secret.at(i));
}

}  // namespace rododez::testing
