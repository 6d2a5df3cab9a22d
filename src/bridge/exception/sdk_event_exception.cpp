/*
 * Gets the failure's text from whichever exception the variant holds, through its toString().
 */
#include "bridge/exception/sdk_event_exception.h"

namespace rododez::bridge {

QString failureText(const RepoFailure& failure) {
  return std::visit([](const auto& exception) { return exception.toString(); }, failure);
}

}  // namespace rododez::bridge
