#pragma once

#include <QString>

#include <any>
#include <utility>

namespace rododez::framework {

// A route value: the route's name (its class name) and at most one argument record. The record
// is held type-erased; the module that owns a route declares the record's type with the route
// (`Router::addRoute`), and the router refuses a record of any other type. The optional view
// key of each record is never set by this application and is left out.
struct PageRouteInfo {
  QString routeName;
  std::any args;
};

// The argument record of a route value, or the defaults when an optional record was not given.
template <typename Args>
Args argsOr(const PageRouteInfo& route) {
  if (const auto* args = std::any_cast<Args>(&route.args)) return *args;
  return Args{};
}

// A route value of a route opened by name only, with the record the page behind it reads.
inline PageRouteInfo routeNamed(const char* name, std::any record = {}) {
  return PageRouteInfo{QString::fromLatin1(name), std::move(record)};
}

}  // namespace rododez::framework
