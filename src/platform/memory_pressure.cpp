#include "platform/memory_pressure.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace rododez::platform {

MemoryPressureNotifier& MemoryPressureNotifier::instance() {
  static MemoryPressureNotifier notifier;
  return notifier;
}

MemoryPressureNotifier::ObserverId MemoryPressureNotifier::addObserver(Observer observer) {
  const ObserverId id = nextId_++;
  observers_.emplace(id, std::move(observer));
  return id;
}

void MemoryPressureNotifier::removeObserver(ObserverId id) { observers_.erase(id); }

void MemoryPressureNotifier::notify() {
  const auto observers = observers_;
  for (const auto& [id, observer] : observers) observer();
}

namespace {

// The open trigger and the notifier that watches it; closed with the application object.
struct PressureWatch {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  ~PressureWatch() {
    notifier.reset();
    if (fd >= 0) ::close(fd);
  }
};

std::unique_ptr<PressureWatch>& currentWatch() {
  static std::unique_ptr<PressureWatch> watch;
  return watch;
}

}  // namespace

bool watchSystemMemoryPressure(const char* pressureFile, int stallMs, int windowMs) {
  currentWatch().reset();
  if (QCoreApplication::instance() == nullptr || stallMs <= 0 || windowMs <= 0) return false;
  auto watch = std::make_unique<PressureWatch>();
  watch->fd = ::open(pressureFile, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (watch->fd < 0) return false;
  // Only a pressure file reads "some avg10=..."; anything else cannot signal a stall.
  char head[5] = {};
  if (::pread(watch->fd, head, sizeof(head), 0) != static_cast<ssize_t>(sizeof(head)) ||
      std::memcmp(head, "some ", sizeof(head)) != 0) {
    return false;
  }
  // "some <stall> <window>" in microseconds, NUL included, as the kernel expects it.
  const std::string trigger =
      "some " + std::to_string(stallMs * 1000LL) + " " + std::to_string(windowMs * 1000LL);
  if (::write(watch->fd, trigger.c_str(), trigger.size() + 1) < 0) return false;
  // The kernel signals a crossed threshold as an urgent condition (POLLPRI) on the file.
  watch->notifier = std::make_unique<QSocketNotifier>(watch->fd, QSocketNotifier::Exception);
  QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, watch->notifier.get(),
                   [] { MemoryPressureNotifier::instance().notify(); });
  static bool closesWithTheApplication = false;
  if (!closesWithTheApplication) {
    closesWithTheApplication = true;
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                     [] { currentWatch().reset(); });
  }
  currentWatch() = std::move(watch);
  return true;
}

bool systemMemoryPressureWatched() { return currentWatch() != nullptr; }

}  // namespace rododez::platform
