// The main() of the test programs that run the whole program in-process: the program's own
// application object (with its handling of stray exceptions) in a prepared test process.
#include "app/stray_exceptions.h"
#include "fakes/parse_deadline.h"
#include "fakes/test_process.h"
#include "fakes/test_selection.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  const rododez::testing::OwnTemporaryFolder temporaryFolder;
  rododez::testing::scaleParseDeadline();
  rododez::app::RododezApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  rododez::testing::selectTestsOfSources();
  return RUN_ALL_TESTS();
}
