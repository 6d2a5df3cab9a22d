#pragma once

#include "framework/route/navigator.h"
#include "framework/route/page_route_info.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QPointer>

#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace rododez::framework {

namespace internal {
template <typename Args>
struct PageFor {
  using type = std::function<QWidget*(const Args& args)>;
};
template <>
struct PageFor<void> {
  using type = std::function<QWidget*()>;
};
}  // namespace internal

// A route table (name, transition, page builder, whether the argument record is required and of
// which type) over a navigator. It starts empty: every module registers its own routes and page
// builders from its wiring (`addRoute`, `setPage`). A route without a page builder yet shows a
// placeholder named after the route.
class Router {
 public:
  using PageBuilder = std::function<QWidget*(const PageRouteInfo& route)>;
  // The page builder of a route value type (`Route::kName`, `Route::Args`): it is handed the
  // route's record, the defaults where an optional one was not given, or nothing for a route
  // without one.
  template <typename Route>
  using PageFor = typename internal::PageFor<typename Route::Args>::type;

  struct RouteDefinition {
    QString name;
    Transition transition = Transition::Standard;
    bool argsRequired = false;
    PageBuilder builder;  // empty: the placeholder page
    // The type of the route's argument record; null where any record is taken (a route without
    // a record of its own, or one whose page tells the records it is handed apart itself).
    const std::type_info* argsType = nullptr;
  };

  // Adds a route to the end of the table, or replaces the definition of the route of that name
  // where it stands.
  void addRoute(RouteDefinition route);
  template <typename Route>
  void addRoute(Transition transition, bool argsRequired, PageFor<Route> page = {}) {
    addRoute(RouteDefinition{QString::fromLatin1(Route::kName), transition, argsRequired,
                             pageBuilder<Route>(std::move(page)), argsTypeOf<Route>()});
  }

  // The route table in its order.
  [[nodiscard]] const QList<RouteDefinition>& routes() const { return routes_; }
  [[nodiscard]] const RouteDefinition* definition(const QString& name) const;

  // Replaces the page builder of a route of the table: typed by the route value type, or as it
  // stands (a builder that wraps the one before it).
  template <typename Route>
  void setPage(PageFor<Route> page) {
    setPageBuilder(QString::fromLatin1(Route::kName), pageBuilder<Route>(std::move(page)));
  }
  void setPageBuilder(const QString& name, PageBuilder builder);

  // The navigator the router drives; the root view makes it and shows the initial route on it.
  void attach(Navigator* navigator);
  [[nodiscard]] Navigator* navigator() const { return navigator_; }

  // Navigation by route values. A route that cannot be built (unknown name, missing required
  // record) is reported and nothing changes.
  bool push(const PageRouteInfo& route);
  bool replace(const PageRouteInfo& route);
  bool replaceAll(const QList<PageRouteInfo>& routes);
  bool pushAndPopUntil(const PageRouteInfo& route, const Navigator::RoutePredicate& keep);
  void popUntil(const Navigator::RoutePredicate& test);
  void popUntilRouteWithName(const QString& name);
  bool maybePop();
  [[nodiscard]] QString currentName() const;
  [[nodiscard]] QStringList stackNames() const;

 private:
  QWidget* build(const PageRouteInfo& route, Transition* transition) const;

  template <typename Route>
  static PageBuilder pageBuilder(PageFor<Route> page) {
    if (!page) return {};
    if constexpr (std::is_void_v<typename Route::Args>) {
      return [page = std::move(page)](const PageRouteInfo&) { return page(); };
    } else {
      return [page = std::move(page)](const PageRouteInfo& route) {
        return page(argsOr<typename Route::Args>(route));
      };
    }
  }
  template <typename Route>
  static const std::type_info* argsTypeOf() {
    if constexpr (std::is_void_v<typename Route::Args>) {
      return nullptr;
    } else {
      return &typeid(typename Route::Args);
    }
  }

  QList<RouteDefinition> routes_;
  QPointer<Navigator> navigator_;
};

// A page that stands in for a screen that is not built yet.
QWidget* placeholderPage(const QString& routeName);

}  // namespace rododez::framework
