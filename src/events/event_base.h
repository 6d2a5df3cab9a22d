#pragma once

#include "events/boxed.h"
#include "events/enum_value.h"
#include "events/event_error.h"
#include "events/slot_builder.h"
#include "events/strict_string.h"

#include "event_id_generated.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <string_view>

namespace rododez::events {

using EventId = rododez::schema::EventId;

// For the generated unpack code, which reads verified tables: where a slot's value lies in the
// table (0 when the slot is absent), and the scalar there. One vtable look-up per slot, where a
// presence check followed by the reader's accessor would take two.
inline flatbuffers::voffset_t slotPosition(const void* table, flatbuffers::voffset_t field) {
  return static_cast<const flatbuffers::Table*>(table)->GetOptionalFieldOffset(field);
}
template <typename T>
T slotValue(const void* table, flatbuffers::voffset_t position) {
  return flatbuffers::ReadScalar<T>(static_cast<const std::uint8_t*>(table) + position);
}

// Base of every event object form. The transport handles events only through this type: it packs
// them into a builder and reads their event id. Each object form also carries `eventid` and
// `traceContext` as its first two fields, like every event table.
class EventT {
 public:
  EventT() = default;
  EventT(const EventT&) = default;
  EventT& operator=(const EventT&) = default;
  virtual ~EventT() = default;

  // The event id the object form carries (its slot 0).
  [[nodiscard]] virtual EventId id() const = 0;
  // The object form's type name, e.g. "LoginResultEventT".
  [[nodiscard]] virtual std::string_view typeName() const = 0;
  // Writes the table and everything it refers to; returns the table's offset.
  virtual flatbuffers::Offset<void> pack(SlotBuilder& builder) const = 0;
  // Value equality with another event object form of any type.
  [[nodiscard]] virtual bool equals(const EventT& other) const = 0;

  // Whether a scalar slot was present in the received table. Only a decoded event knows this; an
  // absent scalar reads as its default, which for a status means success, so callers that act on
  // a status check its presence first.
  [[nodiscard]] bool hasField(std::uint16_t slot) const {
    return slot < 64 && ((presentSlots_ >> slot) & 1u) != 0;
  }
  void markPresent(std::uint16_t slot) {
    if (slot < 64) presentSlots_ |= std::uint64_t{1} << slot;
  }

  // "Instance of 'LoginResultEventT'": how an event object form reads in log lines.
  [[nodiscard]] std::string describe() const {
    return "Instance of '" + std::string(typeName()) + "'";
  }

 private:
  std::uint64_t presentSlots_ = 0;
};

}  // namespace rododez::events
