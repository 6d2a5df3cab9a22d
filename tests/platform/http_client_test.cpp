/*
 * Loads the network library in two ways: from an explicit path, where a failure must come back as
 * an error text, and through the shared accessor, which must give the same client on a second
 * call.
 */
#include "platform/http_client.h"

#include "platform/native_library.h"

#include <gtest/gtest.h>

namespace rododez::platform {
namespace {

TEST(HttpClient, AMissingOrForeignNetworkLibraryIsAnErrorNotACrash) {
  const auto missing =
      loadHttpClient(executableDirectory().value() / "no_such_dir" / kNetworkLibraryName);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().contains(QLatin1String("no_such_dir")))
      << missing.error().toStdString();

  // A library that is there but exports no network client.
  const auto foreign = loadHttpClient(executableDirectory().value() / "testengines" /
                                      "libengine_without_factory.so");
  ASSERT_FALSE(foreign.has_value());
  EXPECT_TRUE(foreign.error().contains(QLatin1String(kNetworkEntryPoint)))
      << foreign.error().toStdString();
}

TEST(HttpClient, TheNetworkLibraryIsFoundBesideTheExecutableAndKept) {
  const auto first = httpClient();
  // Stops the test on failure, because dereferencing a result without a value below would be
  // undefined.
  ASSERT_TRUE(first.has_value()) << first.error().toStdString();
  ASSERT_NE(*first, nullptr);
  const auto again = httpClient();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *first);
}

}  // namespace
}  // namespace rododez::platform
