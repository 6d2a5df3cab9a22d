#include "platform/memory_pressure.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rododez::platform {
namespace {

TEST(MemoryPressureWatch, WithoutAPressureFileNothingIsWatched) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray absent = (folder.path() + "/no-such-file").toLocal8Bit();
  EXPECT_FALSE(watchSystemMemoryPressure(absent.constData()));
  EXPECT_FALSE(systemMemoryPressureWatched());

  // A file that is not a pressure file cannot signal a stall either, and is left as it was.
  QFile other(folder.path() + "/memory");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("total 42\n");
  other.close();
  const QByteArray path = other.fileName().toLocal8Bit();
  EXPECT_FALSE(watchSystemMemoryPressure(path.constData()));
  EXPECT_FALSE(systemMemoryPressureWatched());
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), "total 42\n");
}

TEST(MemoryPressureWatch, ASystemWatchStaysUntilReplaced) {
  // Where the kernel offers pressure-stall triggers, the watch is in place; elsewhere the call
  // says so. Either way a later failed call leaves nothing behind.
  const bool watched = watchSystemMemoryPressure();
  EXPECT_EQ(systemMemoryPressureWatched(), watched);
  EXPECT_FALSE(watchSystemMemoryPressure("/nonexistent/pressure"));
  EXPECT_FALSE(systemMemoryPressureWatched());
}

}  // namespace
}  // namespace rododez::platform
