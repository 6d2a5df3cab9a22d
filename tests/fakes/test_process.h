#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace rododez::testing {

// Sets what every test program depends on, before its application object exists: the offscreen
// platform (test discovery runs the programs at build time, without the environment CTest sets)
// and the system language. The program shows the language the system prefers when it supports
// it, so a French or Italian system would change the texts the tests expect; under the neutral C
// locale it shows the configured default language, which is what the tests are written for.
inline void prepareTestProcess() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "C.UTF-8");
  qputenv("LANG", "C.UTF-8");
  qunsetenv("LANGUAGE");
  qunsetenv("LC_MESSAGES");
}

}  // namespace rododez::testing
