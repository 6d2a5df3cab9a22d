#pragma once
// Where the keyboard focus is after each change of the navigator's stack, as the change leaves it:
// on the view on top (the view covering the navigator, else the route on top) or inside it, and
// never on a header's icon (whose press leaves the screen, opens the settings or logs out), which
// focus handed on without the customer must not reach: only an icon the customer put the focus
// on themselves (by Tab or Shift+Tab) may have it back.

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "fakes/overlay_walk.h"
#include "framework/route/navigator.h"

namespace rododez::testing {

class RouteFocusWatch {
 public:
  // `isHeaderIcon`: whether a control is an icon of a screen's header.
  RouteFocusWatch(framework::Navigator& navigator, std::function<bool(const QWidget*)> isHeaderIcon)
      : navigator_(navigator), isHeaderIcon_(std::move(isHeaderIcon)) {
    connection_ = QObject::connect(&navigator, &framework::Navigator::stackChanged, &navigator,
                                   [this] { look(); });
    QApplication::instance()->installEventFilter(&chosen_);
  }
  ~RouteFocusWatch() {
    QObject::disconnect(connection_);
    QApplication::instance()->removeEventFilter(&chosen_);
  }
  RouteFocusWatch(const RouteFocusWatch&) = delete;
  RouteFocusWatch& operator=(const RouteFocusWatch&) = delete;

  // One line per change that left the focus elsewhere, with the stack it left.
  [[nodiscard]] const QStringList& findings() const { return findings_; }
  // The names of the routes that came on top, each once.
  [[nodiscard]] const QSet<QString>& routesOnTop() const { return onTop_; }
  [[nodiscard]] int changes() const { return changes_; }

 private:
  void look() {
    ++changes_;
    const QString stack = navigator_.routeNames().join(QStringLiteral(", "));
    if (!navigator_.currentName().isEmpty()) onTop_.insert(navigator_.currentName());
    QWidget* top = navigator_.coveringView() != nullptr ? navigator_.coveringView()
                                                        : navigator_.currentWidget();
    QWidget* focused = QApplication::focusWidget();
    if (top == nullptr) return;
    if (focused == nullptr || (focused != top && !top->isAncestorOf(focused))) {
      findings_ << QStringLiteral("[%1] the focus is on %2, outside %3")
                       .arg(stack, focusName(focused), focusName(top));
    } else if (isHeaderIcon_(focused) && !chosen_.contains(focused)) {
      findings_ << QStringLiteral("[%1] the focus is on a header's icon, %2")
                       .arg(stack, focusName(focused));
    }
  }

  // The controls the customer moved the focus to.
  struct Chosen : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
          widgets.append(static_cast<QWidget*>(watched));
        }
      }
      return false;
    }
    bool contains(const QWidget* widget) const {
      return std::any_of(widgets.begin(), widgets.end(),
                         [widget](const QPointer<QWidget>& chosen) { return chosen == widget; });
    }
    QList<QPointer<QWidget>> widgets;
  };

  framework::Navigator& navigator_;
  Chosen chosen_;
  std::function<bool(const QWidget*)> isHeaderIcon_;
  QMetaObject::Connection connection_;
  QStringList findings_;
  QSet<QString> onTop_;
  int changes_ = 0;
};

}  // namespace rododez::testing
