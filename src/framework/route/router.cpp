/*
 * Turns route values into page widgets and hands them to the attached navigator. Each opening call
 * first checks that a navigator exists, then has `build` look the route up in the table, check its
 * record and make the page, and touches the stack only once that has succeeded. A false result
 * therefore means that the stack was not changed by the call. The table must hold a route before
 * it is opened, while its page builder may come later.
 */
#include "framework/route/router.h"

#include "platform/unhandled_error.h"

#include <QLabel>
#include <QVBoxLayout>

namespace rododez::framework {

QWidget* placeholderPage(const QString& routeName) {
  auto* page = new QWidget;
  page->setObjectName(routeName);
  page->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(routeName, page);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return page;
}

void Router::addRoute(RouteDefinition route) {
  for (RouteDefinition& known : routes_) {
    if (known.name == route.name) {
      known = std::move(route);
      return;
    }
  }
  routes_.append(std::move(route));
}

// The pointer leads into the table itself, so use it at once and don't keep it across `addRoute`,
// which may move the entries.
const Router::RouteDefinition* Router::definition(const QString& name) const {
  for (const RouteDefinition& route : routes_) {
    if (route.name == name) return &route;
  }
  return nullptr;
}

// An unknown name changes nothing. `addRoute` keeps names unique, so at most one entry matches and
// the builder is moved from only once.
void Router::setPageBuilder(const QString& name, PageBuilder builder) {
  for (RouteDefinition& route : routes_) {
    if (route.name == name) route.builder = std::move(builder);
  }
}

void Router::attach(Navigator* navigator) { navigator_ = navigator; }

// `transition` is written only after the checks have passed. The page comes back to the caller,
// which passes it to the navigator or deletes it.
QWidget* Router::build(const PageRouteInfo& route, Transition* transition) const {
  const RouteDefinition* found = definition(route.routeName);
  if (found == nullptr) {
    platform::reportUnhandledError(("No route named " + route.routeName).toStdString());
    return nullptr;
  }
  if (found->argsRequired && !route.args.has_value()) {
    platform::reportUnhandledError(
        ("Missing required parameters for " + route.routeName).toStdString());
    return nullptr;
  }
  // A record of another type would reach a page that reads it as its own: refused like a
  // missing one. (Routes without a record of their own take none.)
  if (found->argsType != nullptr && route.args.has_value() &&
      route.args.type() != *found->argsType) {
    // The types must match exactly, as `std::any_cast` needs: a record of a derived type is
    // refused too.
    platform::reportUnhandledError(("Wrong parameters for " + route.routeName + ": expected " +
                                    QString::fromLatin1(found->argsType->name()) + ", got " +
                                    QString::fromLatin1(route.args.type().name()))
                                       .toStdString());
    return nullptr;
  }
  *transition = found->transition;
  QWidget* page = found->builder ? found->builder(route) : placeholderPage(route.routeName);
  // A name the builder gave the page itself is kept.
  if (page != nullptr && page->objectName().isEmpty()) page->setObjectName(route.routeName);
  return page;
}

bool Router::push(const PageRouteInfo& route) {
  Transition transition{};
  // Tested before building, so that no page is made that nobody would take over.
  if (!navigator_) return false;
  QWidget* page = build(route, &transition);
  if (page == nullptr) return false;
  navigator_->push(page, route.routeName, transition);
  return true;
}

bool Router::replace(const PageRouteInfo& route) {
  Transition transition{};
  if (!navigator_) return false;
  QWidget* page = build(route, &transition);
  if (page == nullptr) return false;
  navigator_->replaceTop(page, route.routeName, transition);
  return true;
}

// Builds in list order, bottom route first. Each `build` overwrites `transition`, so the last
// route, the new top, decides it. With A, B and an unknown C, the pages of A and B are deleted and
// the old stack stays.
bool Router::replaceAll(const QList<PageRouteInfo>& routes) {
  if (!navigator_ || routes.isEmpty()) return false;
  std::vector<Navigator::Route> built;
  Transition transition{};
  for (const PageRouteInfo& route : routes) {
    QWidget* page = build(route, &transition);
    if (page == nullptr) {
      for (auto& done : built) delete done.widget;
      return false;
    }
    built.push_back(Navigator::Route{route.routeName, page, false});
  }
  navigator_->replaceAll(std::move(built), transition);
  return true;
}

bool Router::pushAndPopUntil(const PageRouteInfo& route, const Navigator::RoutePredicate& keep) {
  Transition transition{};
  if (!navigator_) return false;
  QWidget* page = build(route, &transition);
  if (page == nullptr) return false;
  navigator_->pushAndRemoveUntil(page, route.routeName, transition, keep);
  return true;
}

void Router::popUntil(const Navigator::RoutePredicate& test) {
  if (navigator_) navigator_->popUntil(test);
}

void Router::popUntilRouteWithName(const QString& name) {
  popUntil([name](const QString& routeName) { return routeName == name; });
}

bool Router::maybePop() { return navigator_ && navigator_->maybePop(); }

// Routes may have an empty name, so an empty result doesn't prove that no navigator is attached.
QString Router::currentName() const { return navigator_ ? navigator_->currentName() : QString(); }

QStringList Router::stackNames() const {
  return navigator_ ? navigator_->routeNames() : QStringList();
}

}  // namespace rododez::framework
