// The update prompt drives real widgets offscreen: a QApplication, the sample asset archive and
// the configuration records of the "vokas" variant, opened once for the whole program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>

#include "l10n/generated/l10n.h"
#include "shell/core/services/app_font.h"
#include "shell/core/services/configs_service.h"
#include "shell/features/home/services/storage_service.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  rododez::shell::AppFont::install();
  ::testing::InitGoogleTest(&argc, argv);
  using rododez::shell::StorageService;
  if (!StorageService::initializeAssetsBundle(
          QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/vokas/localize"))) {
    std::fputs("The sample asset archive cannot be opened\n", stderr);
    return 1;
  }
  if (!rododez::shell::ConfigsService::init(StorageService())) {
    std::fputs("The sample configuration cannot be read\n", stderr);
    return 1;
  }
  rododez::l10n::S::load(rododez::l10n::AppLocale(QStringLiteral("de")));
  return RUN_ALL_TESTS();
}
