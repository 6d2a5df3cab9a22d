#pragma once

#include "events/event_error.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>

namespace rododez::events {

// The validation of text from the first byte that is not plain ASCII on.
bool isValidUtf8Tail(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). Most received text is plain ASCII, which passes eight bytes at a time.
inline bool isValidUtf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & kHighBits) != 0) return isValidUtf8Tail(bytes.substr(i));
  }
  for (; i < bytes.size(); ++i) {
    if ((static_cast<std::uint8_t>(bytes[i]) & 0x80u) != 0) return isValidUtf8Tail(bytes.substr(i));
  }
  return true;
}

// The format error for text that is not valid UTF-8, naming the field ("Table.field"). Built out
// of line: only refused text pays for it.
[[gnu::cold]] EventError invalidUtf8(std::string_view field);

// A decoded copy of a received string; text that is not valid UTF-8 is a format error naming the
// field.
std::expected<std::string, EventError> readString(const flatbuffers::String& string,
                                                  std::string_view field);

}  // namespace rododez::events
