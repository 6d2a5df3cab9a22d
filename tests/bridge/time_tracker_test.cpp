/*
 * Pins the texts a TimeTracker renders: one fixed word when disabled, another when enabled with no
 * checkpoints, and otherwise a braced list of named deltas followed by a total.
 */
#include "bridge/api/time_tracker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rododez::bridge {
namespace {

TEST(TimeTrackerTest, DisabledTrackerReadsDisabledWhateverWasTracked) {
  TimeTracker tracker(false);
  tracker.track("serialized");
  tracker.track("sent");
  EXPECT_EQ(tracker.toString(), "disabled");
}

TEST(TimeTrackerTest, EnabledTrackerWithoutCheckpointsReadsEmpty) {
  EXPECT_EQ(TimeTracker(true).toString(), "empty");
}

TEST(TimeTrackerTest, CheckpointsReadInOrderWithDeltasAndTotal) {
  TimeTracker tracker(true);
  tracker.track("created");
  tracker.track("initialized");
  tracker.track("producers");
  // Only digits are matched, since timings differ per run; deltas are in microseconds, the total
  // in milliseconds.
  EXPECT_THAT(tracker.toString().toStdString(),
              ::testing::MatchesRegex("\\{created: \\+[0-9]+ μs, initialized: \\+[0-9]+ μs, "
                                      "producers: \\+[0-9]+ μs\\}, total: [0-9]+ ms"));
}

}  // namespace
}  // namespace rododez::bridge
