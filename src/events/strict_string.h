#pragma once

#include "events/event_error.h"

#include <flatbuffers/flatbuffers.h>

#include <expected>
#include <string>
#include <string_view>

namespace rododez::events {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// A decoded copy of a received string; text that is not valid UTF-8 is a format error naming the
// field.
std::expected<std::string, EventError> readString(const flatbuffers::String& string,
                                                  std::string_view field);

}  // namespace rododez::events
