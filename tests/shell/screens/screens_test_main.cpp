// The screens are real widgets: these tests need a QApplication. The asset archive and the
// configuration records are process-wide, so they are opened once here, from the sample assets
// of the "vokas" variant.
#include "fakes/test_process.h"
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "l10n/generated/l10n.h"
#include "shell/core/services/app_font.h"
#include "shell/core/services/configs_service.h"

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  QApplication app(argc, argv);
  rododez::shell::AppFont::install();
  ::testing::InitGoogleTest(&argc, argv);
  using rododez::shell::StorageService;
  const auto opened =
      StorageService::initializeAssetsBundle(QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/vokas/localize"));
  if (!opened) {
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
