/*
 * Checks that a watch is alive only while its owner exists and has not been renewed since, and
 * that a default-constructed watch is not alive.
 */
#include "platform/liveness.h"

#include <gtest/gtest.h>

#include <memory>

namespace rododez::platform {
namespace {

TEST(Liveness, AWatchEndsWithItsOwner) {
  auto owner = std::make_unique<Liveness>();
  const Liveness::Watch watch = owner->watch();
  EXPECT_TRUE(watch.alive());
  // The watch outlives its owner here, so the next question is asked after the owner's
  // destruction.
  owner.reset();
  EXPECT_FALSE(watch.alive());
  EXPECT_FALSE(Liveness::Watch{}.alive());
}

TEST(Liveness, RenewEndsOnlyTheWatchesHandedOutBefore) {
  Liveness owner;
  const Liveness::Watch before = owner.watch();
  owner.renew();
  const Liveness::Watch after = owner.watch();
  EXPECT_FALSE(before.alive());
  EXPECT_TRUE(after.alive());
}

}  // namespace
}  // namespace rododez::platform
