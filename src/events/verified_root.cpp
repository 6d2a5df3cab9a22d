/*
 * Builds the range errors with which `verifiedRoot` refuses a buffer, each naming the table that
 * was expected.
 */
#include "events/verified_root.h"

#include <string>

namespace rododez::events {

EventError bufferTooShort(std::size_t size, std::string_view tableName) {
  return EventError::range("Buffer of " + std::to_string(size) + " bytes is too short for a " +
                           std::string(tableName));
}

// One text covers every verifier failure, because `VerifyBuffer` answers only true or false.
EventError malformedBuffer(std::string_view tableName) {
  return EventError::range("Malformed buffer for " + std::string(tableName) +
                           ": an offset, length or count lies outside the buffer, or the nesting "
                           "is too deep");
}

}  // namespace rododez::events
