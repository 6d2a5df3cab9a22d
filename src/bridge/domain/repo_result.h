#pragma once

#include "bridge/api/result.h"
#include "bridge/exception/sdk_event_exception.h"

namespace rododez::bridge {

// The result of a facade operation that can fail: its value, or the RepoFailure.
template <typename T>
using RepoResult = Result<T, RepoFailure>;

}  // namespace rododez::bridge
