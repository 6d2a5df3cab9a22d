// The shell's tests need an application object (for the executable's folder) but nothing of the
// engine bridge, so they keep a main() of their own instead of the shared test support.
#include "fakes/test_process.h"
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  rododez::testing::prepareTestProcess();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
