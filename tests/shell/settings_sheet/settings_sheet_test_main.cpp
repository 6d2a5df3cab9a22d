// The settings sheet is made of real widgets: these tests need a QApplication. Its colours come
// from the configuration records, which are process-wide, so the sample configuration of the
// identity-provider variant is read once here.
#include "fakes/test_process.h"
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "l10n/generated/l10n.h"
#include "shell/core/services/app_font.h"
#include "shell/core/services/configs_service.h"
#include "shell/core/services/storage_service.h"

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  QApplication app(argc, argv);
  rododez::shell::AppFont::install();
  ::testing::InitGoogleTest(&argc, argv);
  using rododez::shell::StorageService;
  const auto opened = StorageService::initializeAssetsBundle(
      QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/zephon/localize"));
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
