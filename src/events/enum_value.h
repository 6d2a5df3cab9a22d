#pragma once

#include "events/event_error.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace rododez::events {

// Every enumeration of the event schema describes itself through this trait: its name and all
// its members in ascending order. Specialisations come with each enumeration.
template <typename E>
struct EnumInfo;

template <typename E>
concept SchemaEnum = requires {
  { EnumInfo<E>::name } -> std::convertible_to<std::string_view>;
  { EnumInfo<E>::values() } -> std::convertible_to<std::span<const E>>;
};

// The member whose integer is `value`, or the state error every enumeration reports for an
// integer that is not one of its members. ("bit flag" stands in that text for every enumeration,
// although none of them is a set of flags.)
template <SchemaEnum E>
std::expected<E, EventError> fromValue(std::int32_t value) {
  const std::span<const E> members = EnumInfo<E>::values();
  const auto found = std::ranges::lower_bound(members, value, {},
                                              [](E member) { return static_cast<std::int32_t>(member); });
  if (found != members.end() && static_cast<std::int32_t>(*found) == value) return *found;
  return std::unexpected(EventError::state("Invalid value " + std::to_string(value) +
                                           " for bit flag enum " +
                                           std::string(EnumInfo<E>::name)));
}

// The integer of a member: what goes on the wire and into texts.
template <SchemaEnum E>
constexpr std::int32_t toValue(E member) {
  return static_cast<std::int32_t>(member);
}

}  // namespace rododez::events
