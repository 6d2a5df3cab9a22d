#include "bridge/cx_event_builder/pin_texts.h"

#include <openssl/crypto.h>

#include <utility>

namespace rododez::bridge {
namespace {

// Every character is a text of its own, allocated for this list alone.
QStringList ownCopies(const QStringList& characters) {
  QStringList copies;
  copies.reserve(characters.size());
  for (const QString& character : characters)
    copies.append(QString(character.constData(), character.size()));
  return copies;
}

// Overwrites the characters where they lie, shared or not: they are this list's.
void overwriteAll(QStringList& characters) {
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
  wipe(utf8);
  return converted;
}

std::vector<std::string> pinTexts(const QStringList& pin) {
  std::vector<std::string> texts;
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

void overwrite(QString& text) {
  // Texts written into the program (literals) are not allocated and not ours to change.
  if (text.data_ptr().isMutable() && text.capacity() > 0) {
    OPENSSL_cleanse(const_cast<QChar*>(std::as_const(text).constData()),
                    static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
  }
  text.clear();
}

}  // namespace rododez::bridge
