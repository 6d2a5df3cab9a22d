/*
 * Keeps PIN characters and other secret texts from lingering in memory after use. SecretList holds
 * private copies and overwrites them when it is cleared, assigned to or destroyed, while the
 * wipe() overloads clean the ordinary strings and lists used on the way to an event. Qt texts
 * share their buffers between copies, so the code distinguishes buffers held alone, shared buffers
 * and literals. The last function clears the vector registers, where copying routines can leave
 * pieces of a text.
 */
#include "bridge/cx_event_builder/pin_texts.h"

#include <openssl/crypto.h>

#include <utility>

namespace rododez::bridge {
namespace {

// Every character is a text of its own, allocated for this list alone.
QStringList ownCopies(const QStringList& characters) {
  // Copying a QString only shares its buffer, so each text is rebuilt from its raw characters.
  // This is what lets overwriteAll() write over them without changing the caller's texts.
  QStringList copies;
  copies.reserve(characters.size());
  for (const QString& character : characters)
    copies.append(QString(character.constData(), character.size()));
  return copies;
}

// Overwrites the characters where they lie, shared or not: they are this list's.
void overwriteAll(QStringList& characters) {
  // Const access matters here: a non-const one could detach a shared text, and the zeros would
  // land in a fresh copy while the old buffer kept the characters.
  for (const QString& character : std::as_const(characters)) {
    const QChar* data = character.constData();
    if (!character.isEmpty() && character.data_ptr().isMutable()) {
      OPENSSL_cleanse(const_cast<QChar*>(data),
                      static_cast<std::size_t>(character.size()) * sizeof(QChar));
    }
  }
  characters.clear();
}

}  // namespace

SecretList::SecretList(const QStringList& characters) : characters_(ownCopies(characters)) {}
SecretList::SecretList(const SecretList& other) : characters_(ownCopies(other.characters_)) {}
SecretList& SecretList::operator=(const SecretList& other) {
  // Without this check, self-assignment would erase the characters before copying them.
  if (this != &other) {
    overwriteAll(characters_);
    characters_ = ownCopies(other.characters_);
  }
  return *this;
}
SecretList::SecretList(SecretList&& other) noexcept
    : characters_(std::exchange(other.characters_, {})) {}
SecretList& SecretList::operator=(SecretList&& other) noexcept {
  if (this != &other) {
    overwriteAll(characters_);
    characters_ = std::exchange(other.characters_, {});
  }
  return *this;
}
SecretList::~SecretList() { overwriteAll(characters_); }
void SecretList::clear() { overwriteAll(characters_); }

std::string secretUtf8(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string converted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  // The intermediate UTF-8 buffer is cleaned here; the returned string is the caller's to wipe.
  wipe(utf8);
  return converted;
}

std::vector<std::string> pinTexts(const QStringList& pin) {
  std::vector<std::string> texts;
  // Reserving up front keeps the vector from growing, which would move short texts and leave their
  // characters behind in the freed storage.
  texts.reserve(static_cast<std::size_t>(pin.size()));
  for (const QString& character : pin) texts.push_back(character.toStdString());
  return texts;
}

void wipe(std::string& text) {
  // Short texts live inside the string object itself; capacity() covers both cases.
  if (text.capacity() > 0) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

void wipe(std::optional<std::string>& text) {
  // Cleaned before the reset, because destroying a string releases its memory without overwriting
  // it.
  if (text) wipe(*text);
  text.reset();
}

void wipe(std::optional<std::vector<std::string>>& texts) {
  if (texts) {
    for (std::string& text : *texts) wipe(text);
  }
  texts.reset();
}

void wipe(QString& text) {
  // Only a copy that is ours alone can be overwritten; a shared one is merely released. The whole
  // buffer goes: characters removed from a text stay behind its end until overwritten.
  if (text.isDetached() && text.capacity() > 0) {
    // Capacity counts 16-bit characters, so it is doubled to get bytes: room for 10 means 20
    // bytes. On a detached text data() makes no copy, so the real buffer is hit.
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
  }
  text.clear();
}

void wipe(QStringList& texts) {
  for (QString& text : texts) wipe(text);
  texts.clear();
}

}  // namespace rododez::bridge

namespace rododez::bridge {

void wipe(QByteArray& text) {
  if (text.isDetached() && text.capacity() > 0) {
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.capacity()));
  }
  text.clear();
}

}  // namespace rododez::bridge

namespace rododez::bridge {

// Unlike wipe(), this also overwrites a buffer that other QStrings share, and those copies then
// read as zeros. Call it only when no other holder still needs the text.
void overwrite(QString& text) {
  // Texts written into the program (literals) are not allocated and not ours to change.
  if (text.data_ptr().isMutable() && text.capacity() > 0) {
    OPENSSL_cleanse(const_cast<QChar*>(std::as_const(text).constData()),
                    static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
  }
  text.clear();
}

#if defined(__x86_64__)
namespace {

// The target attribute allows these instructions in this function alone, so it may run only after
// the processor check in clearVectorRegisters(). The registers are listed as clobbered so that the
// compiler keeps no live value in them.
[[gnu::target("avx512f")]] void clearAvx512Registers() {
  // vzeroall clears the first sixteen registers whole; the library's copying routines also use
  // the upper sixteen.
  asm volatile(
      "vzeroall\n"
      "vpxord %%zmm16, %%zmm16, %%zmm16\n vpxord %%zmm17, %%zmm17, %%zmm17\n"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n vpxord %%zmm19, %%zmm19, %%zmm19\n"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n vpxord %%zmm21, %%zmm21, %%zmm21\n"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n vpxord %%zmm23, %%zmm23, %%zmm23\n"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n vpxord %%zmm25, %%zmm25, %%zmm25\n"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n vpxord %%zmm27, %%zmm27, %%zmm27\n"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n vpxord %%zmm29, %%zmm29, %%zmm29\n"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n vpxord %%zmm31, %%zmm31, %%zmm31\n" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
            "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18", "xmm19",
            "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27", "xmm28",
            "xmm29", "xmm30", "xmm31");
}

[[gnu::target("avx")]] void clearAvxRegisters() {
  asm volatile("vzeroall" ::
                   : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                     "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

void clearSseRegisters() {
  asm volatile(
      "pxor %%xmm0, %%xmm0\n pxor %%xmm1, %%xmm1\n pxor %%xmm2, %%xmm2\n pxor %%xmm3, %%xmm3\n"
      "pxor %%xmm4, %%xmm4\n pxor %%xmm5, %%xmm5\n pxor %%xmm6, %%xmm6\n pxor %%xmm7, %%xmm7\n"
      "pxor %%xmm8, %%xmm8\n pxor %%xmm9, %%xmm9\n pxor %%xmm10, %%xmm10\n"
      "pxor %%xmm11, %%xmm11\n pxor %%xmm12, %%xmm12\n pxor %%xmm13, %%xmm13\n"
      "pxor %%xmm14, %%xmm14\n pxor %%xmm15, %%xmm15\n" ::
          : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
            "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

}  // namespace
#endif

void clearVectorRegisters() {
#if defined(__x86_64__)
  // The widest set is tested first, since a processor with AVX-512 also reports AVX and the
  // narrower branch would leave registers 16 to 31 untouched. On other architectures the function
  // does nothing.
  if (__builtin_cpu_supports("avx512f")) {
    clearAvx512Registers();
  } else if (__builtin_cpu_supports("avx")) {
    clearAvxRegisters();
  } else {
    clearSseRegisters();
  }
#endif
}

}  // namespace rododez::bridge
