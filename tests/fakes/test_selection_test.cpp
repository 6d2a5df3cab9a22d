// Which tests a shared test program runs for one CTest test: gtest's filter rule, and a test's
// source file against the sources CTest names.
#include "fakes/test_selection.h"

#include <gtest/gtest.h>

namespace rododez::testing {
namespace {

TEST(TestSelection, FiltersFollowGtestsRule) {
  struct Case {
    const char* filter;
    const char* name;
    bool runs;
  };
  for (const auto& c : {
           Case{"", "Suite.Case", true},
           Case{"*", "Suite.Case", true},
           Case{"Suite.Case", "Suite.Case", true},
           Case{"Suite.Case", "Suite.CaseTwo", false},
           Case{"Suite.*", "Suite.Case", true},
           Case{"Other.*:Suite.C?se", "Suite.Case", true},
           Case{"S*e.*e", "Suite.Case", true},
           Case{"S*e.*x", "Suite.Case", false},
           Case{"-WakeLock.*:DesktopTextScale.*", "WakeLock.Taken", false},
           Case{"-WakeLock.*:DesktopTextScale.*", "Transport.Round", true},
           Case{"Transport.*-Transport.Slow", "Transport.Slow", false},
           Case{"Transport.*-Transport.Slow", "Transport.Fast", true},
           Case{"Inst/Suite.*", "Inst/Suite.Case/0", true},
       }) {
    EXPECT_EQ(passesFilter(c.filter, c.name), c.runs) << c.filter << " on " << c.name;
  }
}

TEST(TestSelection, ATestBelongsToASourceByItsWholePathEnd) {
  const std::vector<std::string_view> sources{"tests/account/pin_memory_test.cpp",
                                              "tests/bridge/transport_fixture.cpp"};
  EXPECT_TRUE(definedIn("/work/x/tests/account/pin_memory_test.cpp", sources));
  EXPECT_TRUE(definedIn("/work/x/tests/bridge/transport_fixture.cpp", sources));
  // The same file name in another module, or a name that merely ends alike, is another source.
  EXPECT_FALSE(definedIn("/work/x/tests/idp/pin_memory_test.cpp", sources));
  EXPECT_FALSE(definedIn("/work/x/tests/account/old_pin_memory_test.cpp", sources));
  EXPECT_FALSE(definedIn("/work/x/mytests/account/pin_memory_test.cpp", sources));
  EXPECT_FALSE(definedIn("", sources));
}

}  // namespace
}  // namespace rododez::testing
