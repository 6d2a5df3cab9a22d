#pragma once

#include "events/event_error.h"

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace rododez::events {

// Limits for received buffers: deeper nesting or more tables than this is refused before any
// field is read, so a hostile buffer cannot make decoding recurse or allocate without bound.
inline constexpr flatbuffers::uoffset_t kMaxNestingDepth = 64;
inline constexpr flatbuffers::uoffset_t kMaxTables = 100000;

// The failures of `verifiedRoot`, built out of line: every event table instantiates the check,
// and only refused buffers pay for the message.
[[gnu::cold]] EventError bufferTooShort(std::size_t size, std::string_view tableName);
[[gnu::cold]] EventError malformedBuffer(std::string_view tableName);

// The root table of a received buffer after the whole buffer has passed the FlatBuffers verifier:
// every offset, length and count lies inside the bytes, strings are terminated, nesting and table
// count stay within the limits.
template <typename Table>
std::expected<const Table*, EventError> verifiedRoot(std::span<const std::uint8_t> bytes,
                                                     std::string_view tableName) {
  if (bytes.size() < sizeof(flatbuffers::uoffset_t) ||
      bytes.size() >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    return std::unexpected(bufferTooShort(bytes.size(), tableName));
  }
  flatbuffers::Verifier::Options options;
  options.max_depth = kMaxNestingDepth;
  options.max_tables = kMaxTables;
  flatbuffers::Verifier verifier(bytes.data(), bytes.size(), options);
  if (!verifier.VerifyBuffer<Table>(nullptr)) return std::unexpected(malformedBuffer(tableName));
  return flatbuffers::GetRoot<Table>(bytes.data());
}

}  // namespace rododez::events
