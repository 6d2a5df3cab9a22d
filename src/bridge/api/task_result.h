#pragma once

#include "bridge/api/result.h"
#include "events/event_error.h"

namespace rododez::bridge {

// The result of an engine operation: its value, or the EventError that ended it.
template <typename T>
using TaskResult = Result<T, events::EventError>;

}  // namespace rododez::bridge
