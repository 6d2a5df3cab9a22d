#pragma once

#include "events/event_error.h"

#include <concepts>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace rododez::events {

// Every enumeration of the event schema describes itself through this trait: its name, all its
// members in ascending order, and `isMember`, a constant-time test of an integer (ranges of
// consecutive members, so decoding does not search the member list). Specialisations come with
// each enumeration.
template <typename E>
struct EnumInfo;

template <typename E>
concept SchemaEnum = requires {
  { EnumInfo<E>::name } -> std::convertible_to<std::string_view>;
  { EnumInfo<E>::values() } -> std::convertible_to<std::span<const E>>;
  { EnumInfo<E>::isMember(std::int32_t{}) } -> std::same_as<bool>;
};

// The state error every enumeration reports for an integer that is not one of its members.
// ("bit flag" stands in that text for every enumeration, although none of them is a set of
// flags.) Built out of line: only a refused value pays for the text.
[[gnu::cold]] EventError invalidEnumValue(std::int32_t value, std::string_view enumName);

// The member whose integer is `value`, or `invalidEnumValue`'s error.
template <SchemaEnum E>
std::expected<E, EventError> fromValue(std::int32_t value) {
  if (EnumInfo<E>::isMember(value)) return static_cast<E>(value);
  return std::unexpected(invalidEnumValue(value, EnumInfo<E>::name));
}

// The integer of a member: what goes on the wire and into texts.
template <SchemaEnum E>
constexpr std::int32_t toValue(E member) {
  return static_cast<std::int32_t>(member);
}

}  // namespace rododez::events
