#pragma once

#include "fakes/event_loop.h"

namespace rododez::shell::testing {

using rododez::testing::await;
using rododez::testing::runUntil;
using rododez::testing::settle;

}  // namespace rododez::shell::testing
