#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <vector>

namespace rododez::bridge {

// Named checkpoints with the time since start and since the previous checkpoint. A disabled
// tracker records nothing and reads "disabled".
class TimeTracker {
 public:
  explicit TimeTracker(bool enabled);

  void track(const QString& name);

  // "disabled", "empty", or "{a: +12 μs, b: +3 μs}, total: 0 ms".
  [[nodiscard]] QString toString() const;

 private:
  struct TrackedEvent {
    QString name;
    std::int64_t elapsedNs;
    std::int64_t deltaNs;
  };

  bool disabled_;
  QElapsedTimer watch_;
  std::vector<TrackedEvent> durations_;
  std::int64_t lastElapsedNs_ = -1;
};

}  // namespace rododez::bridge
