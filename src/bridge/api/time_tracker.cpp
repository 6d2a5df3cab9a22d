/*
 * Measures the time between named checkpoints and formats it as one line. The constructor starts
 * the clock, track() adds entries, and toString() reads them without changing anything.
 */
#include "bridge/api/time_tracker.h"

#include <QStringList>

#include <algorithm>

namespace rododez::bridge {

TimeTracker::TimeTracker(bool enabled) : disabled_(!enabled) {
  if (!disabled_) watch_.start();
}

void TimeTracker::track(const QString& name) {
  if (disabled_) return;
  const std::int64_t elapsed = watch_.nsecsElapsed();
  // The first checkpoint has no predecessor, so its delta is the time since start. A repeated name
  // adds no entry but still moves the reference point: a at 10 μs, a at 15, b at 18 gives b +3.
  const std::int64_t delta = lastElapsedNs_ < 0 ? elapsed : elapsed - lastElapsedNs_;
  // A checkpoint name is recorded once, like an entry of an insertion-ordered set.
  const bool known = std::ranges::any_of(
      durations_, [&name](const TrackedEvent& event) { return event.name == name; });
  if (!known) durations_.push_back({name, elapsed, delta});
  lastElapsedNs_ = elapsed;
}

QString TimeTracker::toString() const {
  if (disabled_) return QStringLiteral("disabled");
  if (durations_.empty()) return QStringLiteral("empty");
  QStringList entries;
  for (const TrackedEvent& event : durations_) {
    entries << event.name + QStringLiteral(": +") + QString::number(event.deltaNs / 1000) +
                   QStringLiteral(" \u03bcs");
  }
  return QStringLiteral("{") + entries.join(QStringLiteral(", ")) + QStringLiteral("}, total: ") +
         QString::number(durations_.back().elapsedNs / 1000000) + QStringLiteral(" ms");
}

}  // namespace rododez::bridge
