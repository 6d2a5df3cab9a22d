/*
 * Registers ready instances, creators and factories by type, then checks what get() and getAsync()
 * hand back, with the event loop run wherever a creation has to wait. The order of calls inside a
 * test matters, since one registry is asked both before and after a creation ends. The exception
 * type tells failures apart: std::logic_error for what the registry refuses, std::runtime_error
 * for what a creator threw.
 */
#include "framework/di/service_registry.h"
#include "fakes/event_loop.h"

#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QCoroTimer>

#include <optional>
#include <string>

namespace rododez::framework {
namespace {

struct Service {
  int number = 0;
};
struct Other {};

TEST(ServiceRegistry, EachKindGivesItsInstances) {
  ServiceRegistry registry;
  int lazyRuns = 0;
  int factoryRuns = 0;
  registry.registerSingleton<Service>(std::make_shared<Service>(Service{1}));
  registry.registerLazySingleton<Other>([&] {
    ++lazyRuns;
    return std::make_shared<Other>();
  });
  // The counter is also the value made, so the two lookups below must give 1 and then 2; an
  // instance kept from the first would give 1 again.
  registry.registerFactory<int>([&] { return std::make_shared<int>(++factoryRuns); });

  EXPECT_EQ(registry.get<Service>(), registry.get<Service>());
  EXPECT_EQ(lazyRuns, 0);  // made at the first lookup only
  EXPECT_EQ(registry.get<Other>(), registry.get<Other>());
  EXPECT_EQ(lazyRuns, 1);
  EXPECT_EQ(*registry.get<int>(), 1);
  EXPECT_EQ(*registry.get<int>(), 2);
  EXPECT_TRUE(registry.isRegistered<Service>());
  EXPECT_FALSE(registry.isRegistered<double>());
  EXPECT_THROW((void)registry.get<double>(), std::logic_error);
  EXPECT_THROW(registry.registerSingleton<Service>(std::make_shared<Service>()), std::logic_error);
}

TEST(ServiceRegistry, AsynchronousRegistrationsAreAwaited) {
  ServiceRegistry registry;
  int factoryRuns = 0;
  // The 20 ms timer can fire only while the event loop runs, so the creation is still unfinished
  // at the get() after the registrations.
  registry.registerSingletonAsync<Service>([]() -> QCoro::Task<std::shared_ptr<Service>> {
    QTimer timer;
    timer.start(20);
    co_await timer;
    co_return std::make_shared<Service>(Service{7});
  });
  registry.registerFactoryAsync<Other>([&]() -> QCoro::Task<std::shared_ptr<Other>> {
    ++factoryRuns;
    co_return std::make_shared<Other>();
  });

  // Not ready yet: only the asynchronous lookup may be used.
  EXPECT_THROW((void)registry.get<Service>(), std::logic_error);
  const auto first = testing::await(registry.getAsync<Service>());
  EXPECT_EQ(first->number, 7);
  EXPECT_EQ(registry.get<Service>(), first);
  EXPECT_EQ(testing::await(registry.getAsync<Service>()), first);

  EXPECT_THROW((void)registry.get<Other>(), std::logic_error);
  // Both pointers live until the end of this statement, so the second object can't merely reuse
  // the first one's address.
  EXPECT_NE(testing::await(registry.getAsync<Other>()), testing::await(registry.getAsync<Other>()));
  EXPECT_EQ(factoryRuns, 2);
}

TEST(ServiceRegistry, AFailingCreatorFailsItsLookups) {
  ServiceRegistry registry;
  registry.registerSingletonAsync<Service>([]() -> QCoro::Task<std::shared_ptr<Service>> {
    throw std::runtime_error("cannot read idp_config.json");
    // Never reached, but it makes the lambda a coroutine: the exception then ends up in the task
    // instead of leaving the creator's call directly.
    co_return std::shared_ptr<Service>();
  });
  testing::settle();
  EXPECT_THROW((void)registry.get<Service>(), std::runtime_error);
  registry.registerLazySingleton<Other>(
      []() -> std::shared_ptr<Other> { throw std::runtime_error("broken"); });
  EXPECT_THROW((void)registry.get<Other>(), std::runtime_error);
}

// The text of the failure a lookup ends with, or "no failure".
template <typename T>
std::string lookupFailure(ServiceRegistry& registry) {
  std::optional<std::string> failure;
  auto lookup = [&]() -> QCoro::Task<void> {
    try {
      auto looking = registry.getAsync<T>();
      (void)co_await looking;
      failure = "no failure";
    } catch (const std::exception& error) {
      failure = error.what();
    }
  };
  auto running = lookup();
  testing::runUntil([&] { return failure.has_value(); });
  // A lookup that has not ended shows up as this text, not as an exception from an empty optional.
  return failure.value_or("still waiting");
}

TEST(ServiceRegistry, AnAsynchronousCreatorThatYieldsNothingFailsItsLookups) {
  ServiceRegistry registry;
  registry.registerSingletonAsync<Service>([]() -> QCoro::Task<std::shared_ptr<Service>> {
    QTimer timer;
    timer.start(5);
    co_await timer;
    co_return std::shared_ptr<Service>();
  });
  registry.registerFactoryAsync<Other>(
      []() -> QCoro::Task<std::shared_ptr<Other>> { co_return std::shared_ptr<Other>(); });
  // The list is evaluated from left to right: the first Service lookup starts before the 5 ms
  // timer can have fired, the second comes after that creation has ended.
  for (const std::string& failure :
       {lookupFailure<Service>(registry), lookupFailure<Service>(registry),
        lookupFailure<Other>(registry)}) {
    EXPECT_THAT(failure, ::testing::HasSubstr("its asynchronous creator yielded nothing"));
  }
  EXPECT_THROW((void)registry.get<Service>(), std::logic_error);
}

}  // namespace
}  // namespace rododez::framework
