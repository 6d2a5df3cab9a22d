#include "bridge/cx_event_builder/pin_texts.h"

#include <openssl/crypto.h>

namespace rododez::bridge {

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
  // Only a copy that is ours alone can be overwritten; a shared one is merely released.
  if (text.isDetached() && !text.isEmpty()) {
    OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  }
  text.clear();
}

void wipe(QStringList& texts) {
  for (QString& text : texts) wipe(text);
  texts.clear();
}

}  // namespace rododez::bridge
