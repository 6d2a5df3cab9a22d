// The tests' waits for real work: as long again as the tree's programs take for it.
#include "fakes/event_loop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace rododez::testing {
namespace {

using namespace std::chrono_literals;

// A sanitized program does the same work several times slower: a 15 s wait for a page read to
// its cap, or a first page on a loaded machine, ended such tests while they were still working.
TEST(WaitLimit, GrowsWithTheTreesFactor) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  EXPECT_GE(kWaitLimit, 60s);
#else
  EXPECT_EQ(kWaitLimit, 15s);
#endif
  EXPECT_EQ(kWaitLimit, 15s * RODODEZ_TEST_TIME_FACTOR);
}

}  // namespace
}  // namespace rododez::testing
