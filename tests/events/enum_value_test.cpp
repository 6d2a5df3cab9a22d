/*
 * Checks the conversion between raw integers and EventId in both directions, and the text carried
 * by EventError. A value from the enumeration must survive fromValue followed by toValue, while
 * one outside it must come back as a state error that quotes the number.
 */
#include "events/event_id.h"

#include <gtest/gtest.h>

#include <climits>

namespace rododez::events {
namespace {

TEST(EventIdFromValue, AcceptsEveryMemberRange) {
  for (const std::int32_t value : {-1, 0, 1, 122, 146, 215, 218, 276, 278, 10000, 10008, 10009,
                                   10010, 10011, 10012, 10013, 10014}) {
    const auto member = fromValue<EventId>(value);
    // The ASSERT ends the test here, since the next check dereferences the result, which needs a
    // value.
    ASSERT_TRUE(member.has_value()) << value;
    EXPECT_EQ(toValue(*member), value);
  }
}

TEST(EventIdFromValue, RejectsNonMembersWithTheEnumerationsText) {
  // The first four values sit just outside the runs of defined ids: -2 below -1, 279 after 278,
  // and 9999 and 10015 around 10000 to 10014.
  for (const std::int32_t value : {-2, 279, 9999, 10015, INT_MIN, INT_MAX}) {
    const auto member = fromValue<EventId>(value);
    ASSERT_FALSE(member.has_value()) << value;
    EXPECT_EQ(member.error(), EventError::state("Invalid value " + std::to_string(value) +
                                                " for bit flag enum EventId"));
  }
}

TEST(EventIdFromValue, CoversExactlyTheDefinedIds) {
  // -1, 0 to 278 and 10000 to 10014.
  const auto members = EnumInfo<EventId>::values();
  // Both ends of each run count, so 0 to 278 gives 279 ids and the total is 295.
  EXPECT_EQ(members.size(), 1u + 279u + 15u);
  EXPECT_TRUE(std::ranges::is_sorted(members));
  EXPECT_EQ(EventId::kLoginResult, EventId{53});
  EXPECT_EQ(EventId::kSetReplyPort, EventId{10009});
}

TEST(EventError, DescribesEachKind) {
  EXPECT_EQ(EventError::state("x").describe(), "Bad state: x");
  EXPECT_EQ(EventError::argument("x").describe(), "Invalid argument(s): x");
  EXPECT_EQ(EventError::range("x").describe(), "RangeError: x");
}

}  // namespace
}  // namespace rododez::events
