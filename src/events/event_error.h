#pragma once

#include <string>
#include <utility>

namespace rododez::events {

// The kinds of failure the event layer reports. `Exception` is a failure that is not one of the
// four error kinds (for example an id whose table is not implemented); the transport turns it
// into an argument error carrying its text.
enum class ErrorKind { State, Argument, Range, Type, Exception };

struct EventError {
  ErrorKind kind = ErrorKind::State;
  std::string message;

  static EventError state(std::string text) { return {ErrorKind::State, std::move(text)}; }
  static EventError argument(std::string text) { return {ErrorKind::Argument, std::move(text)}; }
  static EventError range(std::string text) { return {ErrorKind::Range, std::move(text)}; }
  static EventError type(std::string text) { return {ErrorKind::Type, std::move(text)}; }
  static EventError exception(std::string text) { return {ErrorKind::Exception, std::move(text)}; }

  // The message with the kind in front, for log lines ("Bad state: ...").
  [[nodiscard]] std::string describe() const;

  friend bool operator==(const EventError&, const EventError&) = default;
};

}  // namespace rododez::events
