/*
 * Runs a table of session hints through sessionBusReachable: an address, a runtime folder that
 * holds the socket, or an X display is enough by itself.
 */
#include "platform/session_bus.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rododez::platform {
namespace {

TEST(SessionBus, IsReachableOnlyWhereTheSessionNamesAWayToIt) {
  QTemporaryDir withSocket;
  QTemporaryDir withoutSocket;
  ASSERT_TRUE(withSocket.isValid() && withoutSocket.isValid());
  // An ordinary empty file stands in for the socket, so the third table row differs from the
  // second only in lacking it, apart from its display.
  QFile bus(withSocket.filePath(QStringLiteral("bus")));
  ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
  bus.close();

  struct Case {
    const char* name;
    SessionBusHints hints;
    bool reachable;
  };
  const Case cases[] = {
      {"an address", {QStringLiteral("unix:path=/run/user/1000/bus"), {}, {}}, true},
      {"the service manager's socket", {{}, withSocket.path(), {}}, true},
      {"an X display", {{}, withoutSocket.path(), QStringLiteral(":0")}, true},
      {"a runtime folder without the socket", {{}, withoutSocket.path(), {}}, false},
      {"nothing at all", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sessionBusReachable(c.hints), c.reachable) << c.name;
  }
}

}  // namespace
}  // namespace rododez::platform
