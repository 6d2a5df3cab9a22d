#include "bridge/api/native_corvex.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("rododez"));

  auto engine = rododez::bridge::NativeCorvex::create(QString(), QString());
  if (!engine) {
    const std::string line = "Cannot start the security engine: " + engine.error().describe() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  const auto level = (*engine)->getLogSeverity();
  std::printf("Security engine loaded and bound (log level %d).\n", level.value_or(-1));
  return 0;
}
