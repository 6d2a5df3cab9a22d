#include "bridge/domain/corvex_api.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <string>

namespace {

// Debug lines of the transport and the dispatch are never shown; warnings still are.
void dropDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg) return;
  std::fputs((message + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

QCoro::Task<int> start() {
  // No configuration is read yet, so the engine gets no folder names.
  auto api = co_await rododez::bridge::CorvexApi::create(std::nullopt, std::nullopt);
  if (!api) {
    const std::string line = "Cannot start the security engine: " + api.error().describe() + "\n";
    std::fputs(line.c_str(), stderr);
    co_return 1;
  }
  co_return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("rododez"));
  qInstallMessageHandler(&dropDebugLines);

  QTimer::singleShot(0, &app, [&app] {
    QCoro::connect(start(), &app, [](int code) { QCoreApplication::exit(code); });
  });
  return QCoreApplication::exec();
}
