#pragma once

#include "events/event_base.h"
#include "events/verified_root.h"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

namespace rododez::events {

// Shared, as the transport hands every event on: the object and its reference count are made in
// one allocation.
using DecodeResult = std::expected<std::shared_ptr<EventT>, EventError>;
using Decoder = DecodeResult (*)(std::span<const std::uint8_t> bytes);

// Ids 0 to 278 have an entry in the decoding table.
inline constexpr std::size_t kDecodableIds = 279;

// The decoding table: entry k decodes an event whose id is k. Ids without a table have an entry
// that fails with "Event class for ID <name> is not implemented".
const std::array<Decoder, kDecodableIds>& unpackers();

// The echo event lies outside the decoding table; the codec falls back to it for id 10011.
DecodeResult decodeDevEcho(std::span<const std::uint8_t> bytes);

// The ids from 0 to 278 that have a table, ascending.
std::vector<std::int32_t> idsWithTable();

// Verifies the buffer, then copies the root table into its object form: the object is allocated
// once, with its reference count, and every field is read straight into it.
template <typename Reader, typename Object>
DecodeResult decodeTable(std::span<const std::uint8_t> bytes) {
  auto root = verifiedRoot<Reader>(bytes, Object::kTypeName);
  if (!root) return std::unexpected(std::move(root.error()));
  auto object = std::make_shared<Object>();
  if (auto read = Object::unpackInto(**root, *object); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return DecodeResult(std::in_place, std::move(object));
}

}  // namespace rododez::events
