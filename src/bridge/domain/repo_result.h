#pragma once

#include "bridge/api/result.h"
#include "bridge/exception/sdk_event_exception.h"

namespace rododez::bridge {

// The result of a facade operation that can fail: its value, or the RepoFailure. The layers above
// the facade (the account use cases) carry their own failure types in the same wrapper.
template <typename T, typename Failure = RepoFailure>
using RepoResult = Result<T, Failure>;

}  // namespace rododez::bridge
