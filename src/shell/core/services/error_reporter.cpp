#include "shell/core/services/error_reporter.h"

#include <cstdio>

namespace rododez::shell {

void StderrErrorReporter::start(const QString&, double, const QString&) {
  // The address is configuration, not for the log.
  started_ = true;
}

void StderrErrorReporter::captureError(const QString& text) {
  if (!started_) return;
  std::fputs(("Error report: " + text + "\n").toLocal8Bit().constData(), stderr);
}

}  // namespace rododez::shell
