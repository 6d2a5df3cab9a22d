#pragma once

#include <string>
#include <utility>

namespace rododez::events {

// The kinds of failure the event layer reports. `Format` (text that is not valid UTF-8) and
// `NotImplemented` (an event id without a table) are not errors of the four basic kinds; the
// transport hands them on as argument errors carrying their text. `Cancelled` ends a request
// that an engine restart left without an answer: its caller has nothing to tell the user.
enum class ErrorKind { State, Argument, Range, Type, Format, NotImplemented, Cancelled };

struct EventError {
  ErrorKind kind = ErrorKind::State;
  std::string message;

  static EventError state(std::string text) { return {ErrorKind::State, std::move(text)}; }
  static EventError argument(std::string text) { return {ErrorKind::Argument, std::move(text)}; }
  static EventError range(std::string text) { return {ErrorKind::Range, std::move(text)}; }
  static EventError type(std::string text) { return {ErrorKind::Type, std::move(text)}; }
  static EventError format(std::string text) { return {ErrorKind::Format, std::move(text)}; }
  static EventError notImplemented(std::string text) {
    return {ErrorKind::NotImplemented, std::move(text)};
  }
  static EventError cancelled(std::string text) { return {ErrorKind::Cancelled, std::move(text)}; }

  // The message with the kind in front, for log lines ("Bad state: ...").
  [[nodiscard]] std::string describe() const;

  friend bool operator==(const EventError&, const EventError&) = default;
};

}  // namespace rododez::events
