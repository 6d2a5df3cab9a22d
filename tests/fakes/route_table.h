#pragma once
// The route table of a router as the tests expect it: each route's name, transition and whether
// its record is required, in the table's order.

#include "shell/route/app_router.h"

#include <gtest/gtest.h>

#include <span>

namespace rododez::testing {

struct RouteRow {
  const char* name;
  shell::Transition transition;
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

}  // namespace rododez::testing
