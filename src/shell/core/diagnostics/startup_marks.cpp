/*
 * Appends named monotonic times to a file once a path has been set; while the path is empty,
 * nothing is written. First paints are caught by an event filter that writes its mark and then
 * removes itself.
 */
#include "shell/core/diagnostics/startup_marks.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <string>

namespace rododez::shell {
namespace {

// Named once, before the first mark, on the main thread.
std::string& marksPath() {
  static std::string path;
  return path;
}

const char* marksFile() { return marksPath().empty() ? nullptr : marksPath().c_str(); }

class FirstPaintWatch : public QObject {
 public:
  // The widget becomes the parent, so a watch whose widget is never painted is deleted with it.
  FirstPaintWatch(QWidget* widget, const char* mark) : QObject(widget), mark_(mark) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      markStartup(mark_);
      watched->removeEventFilter(this);
      // Deletion is deferred because this object's own eventFilter is still running.
      deleteLater();
    }
    // False lets the paint event go on to the widget; true would swallow it.
    return false;
  }

 private:
  // Only the pointer is kept, so the text must live until the first paint, as a string literal
  // does.
  const char* mark_;
};

}  // namespace

void setStartupMarksFile(const char* path) { marksPath() = path != nullptr ? path : ""; }

bool startupMarksWanted() { return marksFile() != nullptr; }

void markStartup(const char* mark) {
  const char* path = marksFile();
  if (path == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* file = std::fopen(path, "a")) {
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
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
