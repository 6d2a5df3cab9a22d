#pragma once

#include "events/enum_value.h"

#include "event_id_generated.h"

namespace rododez::events {

using EventId = rododez::schema::EventId;

template <>
struct EnumInfo<EventId> {
  static constexpr std::string_view name = "EventId";
  static std::span<const EventId> values() {
    return {rododez::schema::EnumValuesEventId(), std::size(rododez::schema::EnumValuesEventId())};
  }
};

}  // namespace rododez::events
