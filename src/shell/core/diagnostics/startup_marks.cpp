#include "shell/core/diagnostics/startup_marks.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace rododez::shell {
namespace {

// Read at each call: the marks are few, and only at start-up.
const char* marksFile() {
  const char* value = std::getenv("RODODEZ_STARTUP_MARKS");
  return value != nullptr && *value != '\0' ? value : nullptr;
}

class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget* widget, const char* mark) : QObject(widget), mark_(mark) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      markStartup(mark_);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  const char* mark_;
};

}  // namespace

bool startupMarksWanted() { return marksFile() != nullptr; }

void markStartup(const char* mark) {
  const char* path = marksFile();
  if (path == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s %lld\n", mark,
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(file);
  }
}

void markFirstPaint(QWidget* widget, const char* mark) {
  if (!startupMarksWanted() || widget == nullptr) return;
  new FirstPaintWatch(widget, mark);
}

}  // namespace rododez::shell
