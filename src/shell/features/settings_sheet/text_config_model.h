#pragma once

#include <QString>

namespace rododez::l10n {
class S;
}

namespace rododez::shell {

// The settings sheet's texts, handed in by the page that opens it.
struct TextConfigModel {
  QString help;          // label of the help entry
  QString logout;        // label of the logout bar
  QString title;         // the sheet's title
  QString removeDevice;  // label of the remove-device entry

  // The texts both opening pages use, from the current message table.
  static TextConfigModel fromMessages(const l10n::S& messages);

  friend bool operator==(const TextConfigModel&, const TextConfigModel&) = default;
};

}  // namespace rododez::shell
