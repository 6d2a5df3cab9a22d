// Tests with real widgets: a QApplication, and the asset archive and configuration records of the
// identity-provider sample, opened once for the process.
#include "l10n/generated/l10n.h"
#include "shell/core/services/app_font.h"
#include "shell/core/services/configs_service.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  // Test discovery runs the program at build time, without the environment CTest sets.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  rododez::shell::AppFont::install();
  ::testing::InitGoogleTest(&argc, argv);
  using rododez::shell::StorageService;
  const auto opened =
      StorageService::initializeAssetsBundle(QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/zephon/localize"));
  if (!opened) {
    std::fputs("The sample asset archive cannot be opened\n", stderr);
    return 1;
  }
  if (!rododez::shell::ConfigsService::init(StorageService())) {
    std::fputs("The sample configuration cannot be read\n", stderr);
    return 1;
  }
  rododez::l10n::S::load(rododez::l10n::AppLocale(QStringLiteral("en")));
  return RUN_ALL_TESTS();
}
