#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace rododez::bridge {

// A PIN as the screens hold and hand it on: one text a character, in entry order. Each list owns
// its characters alone (a copy copies them, never shares them) and overwrites them when it lets
// them go, so no character outlives the list that held it. A list taken from `characters()`
// shares them and sees them overwritten when this list goes.
class SecretList {
 public:
  SecretList() = default;
  explicit SecretList(const QStringList& characters);
  SecretList(const SecretList& other);
  SecretList& operator=(const SecretList& other);
  SecretList(SecretList&& other) noexcept;
  SecretList& operator=(SecretList&& other) noexcept;
  ~SecretList();

  [[nodiscard]] const QStringList& characters() const { return characters_; }
  [[nodiscard]] bool isEmpty() const { return characters_.isEmpty(); }
  [[nodiscard]] qsizetype size() const { return characters_.size(); }
  void clear();

  friend bool operator==(const SecretList& a, const SecretList& b) {
    return a.characters_ == b.characters_;
  }

 private:
  QStringList characters_;
};

// A secret text as UTF-8 for an event, without leaving the converted copy behind.
std::string secretUtf8(const QString& text);

// A PIN as the events carry it: one UTF-8 text per character, in entry order.
std::vector<std::string> pinTexts(const QStringList& pin);

// Overwrites secret texts before their memory is released, then empties them. Used for PINs and
// activation codes once they have been handed to the engine.
void wipe(std::string& text);
void wipe(std::optional<std::string>& text);
void wipe(std::optional<std::vector<std::string>>& texts);
void wipe(QString& text);
void wipe(QStringList& texts);
// Only a copy that is ours alone is overwritten; one shared with another holder is released, and
// that holder's copy is its own to wipe.
void wipe(QByteArray& text);
// Overwrites the text where it lies, shared or not, then empties it: for a text that is ours, or
// whose every sharer is done with it.
void overwrite(QString& text);

// Clears the processor's vector registers. The C library's copying routines move text through
// them, so after a secret was copied they hold pieces of it until other copies reuse them; the
// loader's first call into a library (its symbols bound lazily) saves them all on the stack, where
// the pieces stay after the flow has ended.
void clearVectorRegisters();

}  // namespace rododez::bridge
