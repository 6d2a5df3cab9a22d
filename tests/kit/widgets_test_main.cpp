// The control kit's tests drive real widgets, so they need a QApplication rather than the shared
// test main's QCoreApplication. The application font is the one the program uses.
#include <gtest/gtest.h>
#include "fakes/test_process.h"

#include <QApplication>

#include "shell/core/services/app_font.h"

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  const rododez::testing::OwnTemporaryFolder temporaryFolder;
  QApplication app(argc, argv);
  rododez::shell::AppFont::install();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
