// The main() of the test programs that drive widgets and need nothing else set up: a QApplication
// in a prepared test process.
#include "fakes/parse_deadline.h"
#include "fakes/test_process.h"
#include "fakes/test_selection.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  const rododez::testing::OwnTemporaryFolder temporaryFolder;
  rododez::testing::scaleParseDeadline();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  rododez::testing::selectTestsOfSources();
  return RUN_ALL_TESTS();
}
