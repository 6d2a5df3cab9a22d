#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace rododez::framework {

// How a route's page comes in and goes out.
enum class Transition {
  Standard,         // the desktop's ordinary page change: shown at once
  None,             // shown and removed at once
  SlideFromRight,   // enters from the right over 200 ms, linearly
  SlideFromBottom,  // rises from the bottom over 200 ms, linearly
};

// The one stack of routes inside the main window. Pages, popups, bottom sheets and loading
// dialogs are all routes: a page covers the routes below it, an overlay (a dialog with its
// barrier) lies over them and leaves them visible. The navigator owns the route widgets; a route
// removed from the stack is deleted once its exit transition has finished.
//
// An overlay on top holds the keyboard, whatever kind it is: it takes the focus as it comes
// (unless a control inside took it as it was shown), Tab and Shift+Tab go round its own controls
// (an overlay without any keeps the focus itself), the focus never stays on a route it covers (a
// route below that takes it hands it back, and is where it returns to), and when the overlay goes
// the focus goes back to what held it when it came, when that is still shown.
class Navigator : public QWidget {
  Q_OBJECT

 public:
  struct Route {
    QString name;  // empty for routes that are not part of the route table
    QPointer<QWidget> widget;
    bool overlay = false;
  };
  using RoutePredicate = std::function<bool(const QString& routeName)>;

  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  void push(QWidget* widget, const QString& name, Transition transition = Transition::Standard,
            bool overlay = false);
  // Removes the top route; false when it is the only one left (the stack is never empty).
  bool maybePop();
  // Removes the top route whatever it is, also the last one.
  void pop();
  // Pops until the top route's name satisfies the test (or one route is left).
  void popUntil(const RoutePredicate& test);
  // Replaces the top route.
  void replaceTop(QWidget* widget, const QString& name, Transition transition);
  // Replaces the whole stack.
  void replaceAll(std::vector<Route> routes, Transition transition);
  // Pushes, then removes the routes below the new one while the test answers false for them.
  void pushAndRemoveUntil(QWidget* widget, const QString& name, Transition transition,
                          const RoutePredicate& keep);

  [[nodiscard]] QStringList routeNames() const;
  [[nodiscard]] QString currentName() const;
  [[nodiscard]] QWidget* currentWidget() const;
  [[nodiscard]] int depth() const { return static_cast<int>(stack_.size()); }
  [[nodiscard]] bool contains(const RoutePredicate& test) const;
  // The route widgets from the bottom of the stack to its top.
  [[nodiscard]] QList<QWidget*> routeWidgets() const;
  // Removes the route of `widget` wherever it lies in the stack (a dialog that closes itself
  // while something else is on top); false when it is not on the stack.
  bool remove(QWidget* widget);

  // Whether the application's Escape handling may close `route`. Routes whose own buttons decide
  // when they close (a mandatory update, a panel that leads on) say no; any other route may.
  static void setEscapeDismissible(QWidget* route, bool dismissible);
  [[nodiscard]] static bool isEscapeDismissible(const QWidget* route);

  // Transitions run at this duration; tests set 0 to see the end state at once.
  void setTransitionDuration(int milliseconds) { transitionMs_ = milliseconds; }

 Q_SIGNALS:
  void stackChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Tab and Shift+Tab from any control of the routes rise to here.
  bool focusNextPrevChild(bool next) override;
  // Tab and Shift+Tab sent to the window itself, while nothing holds the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach(QWidget* widget);
  void enter(QWidget* widget, Transition transition);
  void leave(QWidget* widget, Transition transition);
  void updateVisibility();
  // Moves the focus out of `left`, a route just taken off the top, when it holds it.
  void handFocusBack(QWidget* left);
  // The overlay on top while it is shown, which holds the keyboard; null under a page.
  [[nodiscard]] QWidget* keyboardHolder() const;
  // Gives the focus to the overlay on top unless it is inside it already.
  void focusIntoHolder();
  // The focus moved to `now`: when that lies on a route the top overlay covers, it goes back
  // into the overlay (to `old` when that was inside), and `now` is where it returns afterwards.
  void keepFocusOnHolder(QWidget* old, QWidget* now);
  void cycleInHolder(QWidget* holder, bool next);

  std::vector<Route> stack_;
  // What held the focus when each route was pushed.
  QHash<const QWidget*, QPointer<QWidget>> focusBefore_;
  // The window whose own Tab keys are watched.
  QPointer<QWidget> watchedWindow_;
  QMetaObject::Connection focusWatch_;
  // The stack is being changed: the focus moves of that change are its own.
  bool changing_ = false;
  int transitionMs_ = 200;
};

}  // namespace rododez::framework
