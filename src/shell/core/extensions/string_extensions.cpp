#include "shell/core/extensions/string_extensions.h"

#include <QDebug>
#include <QSet>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "config/color_config.h"
#include "kit/utils/wla_colors.h"
#include "shell/core/services/storage_service.h"

namespace rododez::shell {
namespace {

std::optional<int> digitValue(QChar c, int radix) {
  int value = -1;
  if (c >= u'0' && c <= u'9') {
    value = c.unicode() - u'0';
  } else if (c >= u'a' && c <= u'z') {
    value = c.unicode() - u'a' + 10;
  } else if (c >= u'A' && c <= u'Z') {
    value = c.unicode() - u'A' + 10;
  }
  if (value < 0 || value >= radix) return std::nullopt;
  return value;
}

// The 64-bit value of the literal, or nothing. Hexadecimal literals may use all 64 bits (they
// wrap into the sign); decimal ones must fit a signed 64-bit integer.
std::optional<std::uint64_t> parseIntegerLiteral(const QString& input) {
  const QString text = input.trimmed();
  qsizetype pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  int radix = 10;
  if (pos + 1 < text.size() && text[pos] == u'0' &&
      (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
    radix = 16;
    pos += 2;
  }
  if (pos >= text.size()) return std::nullopt;

  std::uint64_t magnitude = 0;
  const std::uint64_t limit =
      radix == 16 ? std::numeric_limits<std::uint64_t>::max()
                  : (negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1);
  const auto base = static_cast<std::uint64_t>(radix);
  for (; pos < text.size(); ++pos) {
    const auto digit = digitValue(text[pos], radix);
    if (!digit) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(*digit);
    if (magnitude > (limit - d) / base) return std::nullopt;
    magnitude = magnitude * base + d;
  }
  return negative ? ~magnitude + 1 : magnitude;
}

}  // namespace

std::expected<QColor, ColorFormatError> ColorExtension::getColor(const QString& text) {
  const auto value = parseIntegerLiteral(text);
  if (!value) {
    return std::unexpected(ColorFormatError{text, QStringLiteral("Invalid radix-10 number")});
  }
  return QColor::fromRgba(static_cast<QRgb>(*value & 0xFFFFFFFFu));
}

QColor themeColor(QString config::ColorConfig::*role) {
  const QColor fallback = kit::wla_colors::color(kit::wla_colors::kPrimaryGreen);
  try {
    return ColorExtension::getColor(config::ColorConfig::instance().*role).value_or(fallback);
  } catch (const std::logic_error&) {
    // No palette read yet (ColorConfig::instance() before the configuration service started).
    return fallback;
  }
}

std::expected<QString, AssetError> BundleExtension::getAssestFromBundle(const QString& path) {
  auto image = StorageService().getAssestFromBundle(path);
  if (!image) {
    // A missing or damaged image leaves a gap on screen: said once per image, not per repaint.
    static QSet<QString> reported;
    if (!reported.contains(path)) {
      reported.insert(path);
      qWarning().noquote() << "Cannot show the image" << path << ":" << image.error().message;
    }
  }
  return image;
}

}  // namespace rododez::shell
