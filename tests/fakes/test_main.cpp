/*
 * Runs the registered tests under a QCoreApplication; the process environment and temporary folder
 * are set up first, so Qt starts with them in place.
 */
#include "fakes/parse_deadline.h"
#include "fakes/test_process.h"
#include "fakes/test_selection.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  const rododez::testing::OwnTemporaryFolder temporaryFolder;
  rododez::testing::scaleParseDeadline();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  rododez::testing::selectTestsOfSources();
  return RUN_ALL_TESTS();
}
