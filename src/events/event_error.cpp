/*
 * Puts event-layer failures into words: one function sets the kind in front of a message for logs,
 * the other builds the state error for a number an enum does not accept.
 */
#include "events/event_error.h"

#include "events/enum_value.h"

namespace rododez::events {

std::string EventError::describe() const {
  switch (kind) {
    case ErrorKind::State: return "Bad state: " + message;
    case ErrorKind::Argument: return "Invalid argument(s): " + message;
    case ErrorKind::Range: return "RangeError: " + message;
    case ErrorKind::Type: return "TypeError: " + message;
    case ErrorKind::Format: return "FormatException: " + message;
    case ErrorKind::NotImplemented: return "Exception: " + message;
    case ErrorKind::Cancelled: return "Cancelled: " + message;
  }
  // Reached only if `kind` holds none of the enumerators; the message then goes out bare.
  return message;
}

EventError invalidEnumValue(std::int32_t value, std::string_view enumName) {
  return EventError::state("Invalid value " + std::to_string(value) + " for bit flag enum " +
                           std::string(enumName));
}

}  // namespace rododez::events
