#include "platform/desktop_text_scale.h"

#include "fakes/event_loop.h"
#include "fakes/fake_settings_portal.h"

#include <QDBusVariant>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace rododez::platform {
namespace {

using testing::FakeSettingsPortal;
using testing::runUntil;
using testing::settle;

const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("text-scaling-factor");

TEST(DesktopTextScale, TakesTheDesktopsTextSizeAndFollowsItsChanges) {
  FakeSettingsPortal desktop;
  ASSERT_TRUE(desktop.isRunning()) << "dbus-daemon is part of the build's dependencies";
  desktop.setTextScalingFactor(1.75);

  DesktopTextScale scale(desktop.programConnection());
  QSignalSpy changes(&scale, &DesktopTextScale::changed);
  ASSERT_TRUE(runUntil([&] { return scale.factor() == 1.75; }));
  EXPECT_EQ(changes.size(), 1);
  EXPECT_EQ(desktop.reads(), 1);

  // The user makes the text larger while the program runs.
  desktop.announce(kGroup, kKey, 2.5);
  ASSERT_TRUE(runUntil([&] { return scale.factor() == 2.5; }));
  EXPECT_EQ(changes.size(), 2);

  // Other settings, and the same key of another group, leave it alone.
  desktop.announce(kGroup, QStringLiteral("cursor-size"), 48);
  desktop.announce(QStringLiteral("org.gnome.desktop.a11y"), kKey, 3.0);
  // A value that is no factor: the desktop says nothing usable, so the screen's figure holds (a
  // program without screens: 1.0).
  desktop.announce(kGroup, kKey, QStringLiteral("large"));
  ASSERT_TRUE(runUntil([&] { return scale.factor() == 1.0; }));
  EXPECT_EQ(changes.size(), 3);
}

TEST(DesktopTextScale, WithoutThePortalTheScreensFontResolutionHolds) {
  for (const bool withPortal : {false, true}) {
    FakeSettingsPortal desktop(withPortal);
    ASSERT_TRUE(desktop.isRunning());
    // With the portal present but the key unknown to it, the read fails the same way.
    desktop.setTextScalingFactor(std::nullopt);
    DesktopTextScale scale(desktop.programConnection());
    QSignalSpy changes(&scale, &DesktopTextScale::changed);
    if (withPortal) {
      ASSERT_TRUE(runUntil([&] { return desktop.reads() == 1; }));
    }
    settle();
    EXPECT_EQ(scale.factor(), 1.0) << withPortal;
    EXPECT_EQ(changes.size(), 0);
  }
  // Without any session bus: at once, never waiting.
  const DesktopTextScale scale(QDBusConnection(QStringLiteral("no such connection")));
  EXPECT_EQ(scale.factor(), 1.0);
}

TEST(DesktopTextScale, APortalValueIsAPositiveFiniteNumber) {
  struct Case {
    const char* name;
    QVariant value;
    std::optional<double> factor;
  };
  const QVariant nested =
      QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1.25))));
  const Case cases[] = {
      {"plain", 1.5, 1.5},
      {"in two variants", nested, 1.25},
      {"small", 0.5, 0.5},
      {"zero", 0.0, std::nullopt},
      {"negative", -1.0, std::nullopt},
      {"infinite", std::numeric_limits<double>::infinity(), std::nullopt},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {"text", QStringLiteral("1.5"), std::nullopt},
      {"nothing", QVariant(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopTextScale::factorFromPortalValue(c.value), c.factor) << c.name;
  }
}

}  // namespace
}  // namespace rododez::platform
