#include "events/event_error.h"

namespace rododez::events {

std::string EventError::describe() const {
  switch (kind) {
    case ErrorKind::State: return "Bad state: " + message;
    case ErrorKind::Argument: return "Invalid argument(s): " + message;
    case ErrorKind::Range: return "RangeError: " + message;
    case ErrorKind::Type: return "TypeError: " + message;
    case ErrorKind::Format: return "FormatException: " + message;
    case ErrorKind::NotImplemented: return "Exception: " + message;
  }
  return message;
}

}  // namespace rododez::events
