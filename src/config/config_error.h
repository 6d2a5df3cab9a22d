#pragma once

#include <QString>

namespace rododez::config {

// Why a configuration file could not be read. Every failure names the file (once known) and, for
// a key that breaks the reading rules, the key's path inside the file ("servers[0].tenants").
struct ConfigError {
  enum class Kind {
    FileSystem,  // the archive entry is missing or unreadable
    Encoding,    // the entry is not UTF-8 text
    Format,      // the text is not JSON
    Type,        // a key is missing or has the wrong kind of value, or the top level is no object
    NoElement,   // a list that must have a first element is empty
    State,       // the configuration was already read
  };

  Kind kind = Kind::Type;
  QString file;
  QString key;
  QString detail;

  // One line for the user or the log: file, key and what is wrong.
  [[nodiscard]] QString message() const;

  // The same error seen from one level further out: `outer` goes in front of the key path.
  [[nodiscard]] ConfigError nestedIn(const QString& outer) const;

  friend bool operator==(const ConfigError&, const ConfigError&) = default;
};

}  // namespace rododez::config
