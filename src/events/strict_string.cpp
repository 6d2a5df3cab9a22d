/*
 * Checks received text strictly as UTF-8 and copies it out, or returns a format error naming the
 * field; the header's inline ASCII scan hands over here at the first word or byte with a high bit.
 */
#include "events/strict_string.h"

#include <cstdint>

namespace rododez::events {

bool isValidUtf8Tail(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t size = bytes.size();
  while (i < size) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      codePoint = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      codePoint = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      codePoint = lead & 0x07u;
    } else {
      return false;
    }
    // Checked before the loop below, which would otherwise read past the end when the text stops
    // mid-character.
    if (i + length > size) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each step appends six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // Indexed by sequence length: C0 80 decodes to 0, below the 0x80 for two bytes, so this
    // overlong form is refused.
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::expected<std::string, EventError> readString(const flatbuffers::String& string,
                                                  std::string_view field) {
  const std::string_view bytes(string.c_str(), string.size());
  if (!isValidUtf8(bytes)) return std::unexpected(invalidUtf8(field));
  return std::string(bytes);
}

EventError invalidUtf8(std::string_view field) {
  return EventError::format("Invalid UTF-8 in string field " + std::string(field));
}

}  // namespace rododez::events
