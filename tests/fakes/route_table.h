#pragma once
// The router as the routing tests drive it: on a navigator of its own, noting the errors it
// reports, and its route table as the tests expect it (each route's name, transition and whether
// its record is required, in the table's order).

#include "platform/unhandled_error.h"
#include "shell/route/app_router.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace rododez::testing {

struct RouteRow {
  const char* name;
  framework::Transition transition;
  bool required;
};

inline void expectRouteTable(const shell::AppRouter& router, std::span<const RouteRow> rows) {
  ASSERT_EQ(router.routes().size(), static_cast<qsizetype>(rows.size()));
  for (qsizetype i = 0; i < router.routes().size(); ++i) {
    const auto& route = router.routes()[i];
    const RouteRow& row = rows[static_cast<size_t>(i)];
    EXPECT_EQ(route.name, QString::fromLatin1(row.name));
    EXPECT_EQ(route.transition, row.transition) << row.name;
    EXPECT_EQ(route.argsRequired, row.required) << row.name;
  }
}

// A router on a navigator at the reference size, transitions at once, starting on its initial
// route. A module's test registers its routes in `registerRoutes`, before the first route.
class RouterFixture : public ::testing::Test {
 protected:
  struct RecordCase {
    framework::PageRouteInfo route;
    bool taken;
  };

  void SetUp() override {
    navigator.resize(432, 750);
    navigator.setTransitionDuration(0);
    registerRoutes();
    router.attach(&navigator);
    ASSERT_TRUE(router.replaceAll({shell::AppRouter::initialRoute()}));
    previous = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { errors.emplace_back(text); });
  }
  void TearDown() override { platform::setUnhandledErrorHandler(previous); }
  virtual void registerRoutes() {}

  QStringList names() const { return router.stackNames(); }

  // Each route is pushed: taken, or refused with the router's "Wrong parameters" error.
  void expectRecordsChecked(std::span<const RecordCase> cases) {
    for (const RecordCase& c : cases) {
      const std::string name = c.route.routeName.toStdString();
      errors.clear();
      EXPECT_EQ(router.push(c.route), c.taken) << name;
      EXPECT_EQ(errors.size(), c.taken ? 0u : 1u) << name;
      if (!c.taken && !errors.empty()) {
        EXPECT_EQ(errors.front().rfind("Wrong parameters for " + name, 0), 0u);
      }
    }
  }

  framework::Navigator navigator;
  shell::AppRouter router;
  std::vector<std::string> errors;
  platform::UnhandledErrorHandler previous;
};

}  // namespace rododez::testing
