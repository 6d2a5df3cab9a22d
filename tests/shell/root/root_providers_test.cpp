// What the root view provides to its pages on behalf of the modules above the shell: one value
// per type, made at its first lookup.
#include "shell/features/root/root_providers.h"

#include <gtest/gtest.h>

namespace rododez::shell {
namespace {

struct Counter {
  int id;
};

TEST(RootProviders, EachValueIsMadeOnceAtItsFirstLookup) {
  RootProviders providers;
  EXPECT_EQ(providers.read<Counter>(), nullptr);  // nothing provides it
  int made = 0;
  providers.provide<Counter>([&] { return std::make_shared<Counter>(Counter{++made}); });
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(providers.isCreated<Counter>());
  const auto first = providers.read<Counter>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(providers.read<Counter>(), first);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(providers.isCreated<Counter>());

  // Once made, the value stays: a later factory changes nothing.
  providers.provide<Counter>([] { return std::make_shared<Counter>(Counter{99}); });
  EXPECT_EQ(providers.read<Counter>(), first);

  providers.clear();
  EXPECT_EQ(providers.read<Counter>(), nullptr);
  EXPECT_EQ(first.use_count(), 1);  // the providers no longer hold it
}

TEST(RootProviders, ALaterFactoryReplacesAnUnusedOne) {
  RootProviders providers;
  providers.provide<Counter>([] { return std::make_shared<Counter>(Counter{1}); });
  providers.provide<Counter>([] { return std::make_shared<Counter>(Counter{2}); });
  EXPECT_EQ(providers.read<Counter>()->id, 2);
}

}  // namespace
}  // namespace rododez::shell
