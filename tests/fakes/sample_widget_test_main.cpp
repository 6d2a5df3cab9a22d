// The main() of the test programs whose widgets need the sample assets: a QApplication in a
// prepared test process, the bundled font, and the asset archive, configuration records and
// message tables of one sample variant, opened once for the whole program. The library that
// builds this file names the variant and the language.
#include "fakes/parse_deadline.h"
#include "fakes/test_process.h"
#include "fakes/test_selection.h"

#include "l10n/generated/l10n.h"
#include "shell/core/services/app_font.h"
#include "shell/core/services/configs_service.h"
#include "shell/core/services/storage_service.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  const rododez::testing::OwnTemporaryFolder temporaryFolder;
  rododez::testing::scaleParseDeadline();
  QApplication app(argc, argv);
  rododez::shell::AppFont::install();
  ::testing::InitGoogleTest(&argc, argv);
  rododez::testing::selectTestsOfSources();
  using rododez::shell::StorageService;
  const auto opened = StorageService::initializeAssetsBundle(
      QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/" RODODEZ_TEST_SAMPLE_VARIANT "/localize"));
  if (!opened) {
    std::fputs("The sample asset archive cannot be opened\n", stderr);
    return 1;
  }
  if (!rododez::shell::ConfigsService::init(StorageService())) {
    std::fputs("The sample configuration cannot be read\n", stderr);
    return 1;
  }
  rododez::l10n::S::load(rododez::l10n::AppLocale(QStringLiteral(RODODEZ_TEST_LANGUAGE)));
  return RUN_ALL_TESTS();
}
