#pragma once

#include <typeinfo>

#include "shell/route/navigator.h"
#include "shell/route/routes.h"

#include <QHash>
#include <QPointer>

#include <functional>

namespace rododez::shell {

// The application's one router: the route table (name, transition, page builder, whether the
// argument record is required) over the navigator of the main window. Modules built on top of
// the shell hand in the builders of their pages at start-up; until a page exists, its route
// shows a placeholder named after the route.
class AppRouter {
 public:
  using PageBuilder = std::function<QWidget*(const PageRouteInfo& route)>;

  struct RouteDefinition {
    QString name;
    Transition transition = Transition::Standard;
    bool argsRequired = false;
    PageBuilder builder;
    // The type of the route's argument record; null where any record is taken (a record that
    // the module behind the route defines).
    const std::type_info* argsType = nullptr;
  };

  AppRouter();

  // The route table in its order.
  [[nodiscard]] const QList<RouteDefinition>& routes() const { return routes_; }
  [[nodiscard]] const RouteDefinition* definition(const QString& name) const;

  // Replaces the builder of a route of the table (pages of later modules, the onboarding page).
  void setPageBuilder(const QString& name, PageBuilder builder);

  // The navigator the router drives; the root view makes it and shows the initial route on it.
  void attach(Navigator* navigator);
  [[nodiscard]] Navigator* navigator() const { return navigator_; }
  static PageRouteInfo initialRoute() { return SplashRoute(); }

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

  QList<RouteDefinition> routes_;
  QPointer<Navigator> navigator_;
};

// A page that stands in for a screen that is not built yet.
QWidget* placeholderPage(const QString& routeName);

}  // namespace rododez::shell
