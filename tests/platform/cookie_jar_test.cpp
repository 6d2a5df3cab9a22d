// The bounded cookie jar both web flows keep their server's cookies in.

#include "platform/cookie_jar.h"

#include <gtest/gtest.h>

namespace rododez::platform {
namespace {

using Cookie = std::pair<QString, QString>;

TEST(CookieJar, KeepsOneValuePerNameInTheOrderFirstSeen) {
  CookieJar jar;
  EXPECT_TRUE(jar.set(QStringLiteral("a"), QStringLiteral("1")));
  EXPECT_TRUE(jar.set(QStringLiteral("b"), QStringLiteral("2")));
  EXPECT_TRUE(jar.set(QStringLiteral("a"), QStringLiteral("3")));
  EXPECT_EQ(jar.cookies(), (std::vector<Cookie>{{"a", "3"}, {"b", "2"}}));
  jar.clear();
  EXPECT_TRUE(jar.isEmpty());
  EXPECT_TRUE(jar.set(QStringLiteral("b"), QString()));
  EXPECT_EQ(jar.cookies(), (std::vector<Cookie>{{"b", ""}}));
}

// A server that sets cookies by the ten thousand fills the jar to its bound and no further: the
// cookies it set first stay and still take new values, every later new name is dropped.
TEST(CookieJar, AFloodOfCookiesFillsTheJarToItsBound) {
  CookieJar jar;
  EXPECT_TRUE(jar.set(QStringLiteral("SESSION"), QStringLiteral("s1")));
  for (int i = 0; i < 80000; ++i) (void)jar.set(QStringLiteral("f%1").arg(i), QStringLiteral("v"));
  ASSERT_EQ(jar.size(), CookieJar::kMaxCookies);
  EXPECT_EQ(jar.cookies().front(), (Cookie{"SESSION", "s1"}));
  EXPECT_EQ(jar.cookies().back().first, QStringLiteral("f%1").arg(CookieJar::kMaxCookies - 2));
  EXPECT_FALSE(jar.set(QStringLiteral("late"), QStringLiteral("x")));
  EXPECT_TRUE(jar.set(QStringLiteral("SESSION"), QStringLiteral("s2")));
  EXPECT_EQ(jar.cookies().front(), (Cookie{"SESSION", "s2"}));
  EXPECT_EQ(jar.size(), CookieJar::kMaxCookies);
}

TEST(CookieJar, ACookieLargerThanTheBoundIsDropped) {
  const QString name = QStringLiteral("big");
  const QString fits(CookieJar::kMaxCookieSize - name.size(), QLatin1Char('x'));
  CookieJar jar;
  EXPECT_TRUE(jar.set(name, fits));
  // Too large for a new name, and for a known one: the value it had stays.
  EXPECT_FALSE(jar.set(name, fits + QLatin1Char('x')));
  EXPECT_FALSE(jar.set(QStringLiteral("other"), fits + fits));
  EXPECT_EQ(jar.cookies(), (std::vector<Cookie>{{name, fits}}));
}

}  // namespace
}  // namespace rododez::platform
