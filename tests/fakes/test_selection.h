#pragma once

#include <string_view>
#include <vector>

namespace rododez::testing {

// Several test sources of the same kind are linked into one test program, so their common headers
// and templates are compiled once; CTest still runs each source's tests in a process of its own.
// It names them in RODODEZ_TEST_SOURCES: paths relative to the checkout, separated by commas
// ("tests/account/login_test.cpp,tests/bridge/transport_fixture.cpp"). Called after
// InitGoogleTest, this narrows gtest's filter to the tests those sources define, within whatever
// filter was given (--gtest_filter or GTEST_FILTER); without the variable every test runs.
void selectTestsOfSources();

// Whether gtest's filter ("positive patterns[-negative patterns]", each list separated by ':',
// '*' and '?' as wildcards; no positive pattern means all) lets the test named `name` run.
bool passesFilter(std::string_view filter, std::string_view name);

// Whether a test defined in `file` (its __FILE__) belongs to one of `sources` (paths relative to
// the checkout).
bool definedIn(std::string_view file, const std::vector<std::string_view>& sources);

}  // namespace rododez::testing
