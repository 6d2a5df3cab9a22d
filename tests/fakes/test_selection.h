#pragma once

namespace rododez::testing {

// Several test sources of the same kind are linked into one test program, so their common headers
// and templates are compiled once; CTest still runs each source's tests in a process of its own.
// It names them in RODODEZ_TEST_SOURCES: paths relative to the checkout, separated by commas
// ("tests/account/login_test.cpp,tests/bridge/transport_fixture.cpp"). Called after
// InitGoogleTest, this narrows gtest's filter to the tests those sources define, within whatever
// filter was given (--gtest_filter or GTEST_FILTER); without the variable every test runs.
void selectTestsOfSources();

}  // namespace rododez::testing
