#include "app/application.h"
#include "app/stray_exceptions.h"
#include "shell/core/diagnostics/startup_marks.h"
#include "shell/core/services/app_font.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

// Debug lines of the transport and the dispatch are never shown; warnings still are.
void dropDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg) return;
  std::fputs((message + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

// A start-up failure is written out and, where there is a screen, shown to the user.
void reportStartupFailure(const std::string& text) {
  std::fputs(("Rododez cannot start: " + text + "\n").c_str(), stderr);
  if (QGuiApplication::platformName() != QLatin1String("offscreen") &&
      QGuiApplication::platformName() != QLatin1String("minimal")) {
    QMessageBox::critical(nullptr, QStringLiteral("Skelmar Bank Rododez"),
                          QString::fromStdString(text));
  }
}

std::unique_ptr<rododez::shell::MyWidget> window;
rododez::shell::StderrErrorReporter errorReporter;

QCoro::Task<int> start() {
  rododez::shell::markStartup("event-loop-started");
  try {
    rododez::shell::LocatorOptions options;
    options.hooks = rododez::app::moduleHooks();
    auto starting = rododez::app::startApplication(rododez::framework::ServiceRegistry::instance(),
                                                   std::move(options));
    window = co_await starting;
    rododez::app::showStrayExceptionsOn(*window);
    // Started after the registry is filled, so it never sees start-up failures.
    rododez::app::startErrorReporting(errorReporter);
    co_return 0;
  } catch (const std::exception& error) {
    reportStartupFailure(error.what());
    co_return 1;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
#if RODODEZ_STARTUP_MARKS_HOOK
  // Benchmark builds only: the start-up benchmark names the file to write the marks to.
  rododez::shell::setStartupMarksFile(std::getenv("RODODEZ_STARTUP_MARKS"));
#endif
  rododez::shell::markStartup("main-entered");
  // The font is needed by the splash screen's first frame; it loads while the application object
  // is made and start-up reads the archive and the configuration.
  rododez::shell::AppFont::prepare();
  rododez::app::RododezApplication app(argc, argv);
  rododez::shell::AppFont::applicationReady();
  rododez::shell::markStartup("application-created");
  QApplication::setApplicationName(QStringLiteral("rododez"));
  qInstallMessageHandler(&dropDebugLines);
  // Categorised debug lines would be dropped anyway: switched off, they are never formatted.
  QLoggingCategory::setFilterRules(QStringLiteral("rododez.*.debug=false"));

  QTimer::singleShot(0, &app, [&app] {
    QCoro::connect(start(), &app, [](int code) {
      if (code != 0) QCoreApplication::exit(code);
    });
  });
  const int code = QApplication::exec();
  window.reset();
  rododez::shell::AppFont::waitForPreparation();
  return code;
}
