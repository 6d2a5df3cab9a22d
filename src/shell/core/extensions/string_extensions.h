#pragma once

#include <QColor>
#include <QString>
#include <expected>

#include "shell/core/services/asset_error.h"

namespace rododez::config {
struct ColorConfig;
}  // namespace rododez::config

namespace rododez::shell {

// A colour text that is not an integer literal.
struct ColorFormatError {
  QString text;
  QString message;
};

class ColorExtension {
 public:
  // The text read as an integer the way a radix-less integer parser reads it (surrounding white
  // space, an optional sign, decimal digits or 0x/0X and hexadecimal digits, 64 bits at most);
  // its low 32 bits are alpha, red, green and blue. "0xFF144B3C" is opaque green.
  [[nodiscard]] static std::expected<QColor, ColorFormatError> getColor(const QString& text);
};

// The colour the palette configures for `role` (`&ColorConfig::primaryColor`). Where the palette
// gives none that can be read (a text that is not a colour, or a page built before the
// configuration was read), the kit's primary green: a screen keeps its look of the product rather
// than failing over a colour.
[[nodiscard]] QColor themeColor(QString config::ColorConfig::*role);

class BundleExtension {
 public:
  // The archive file at `path` ("assets/commons/eye.svg") as text, through the process-wide
  // asset archive; "Asset not found" when the archive does not hold it.
  [[nodiscard]] static std::expected<QString, AssetError> getAssestFromBundle(const QString& path);
};

}  // namespace rododez::shell
