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
// A view that covers the routes holds the keyboard, whatever kind it is: an overlay on top, or a
// view laid over the whole navigator from outside the stack (`cover`). It takes the focus as it
// comes (unless a control inside took it as it was shown), Tab and Shift+Tab go round its own
// controls (one without any keeps the focus itself), the focus never stays on a route it covers
// (a route below that takes it hands it back, and is where it returns to), and when the view
// goes the focus goes back to what held it when it came, when that is still shown.
//
// A route that a change of the stack brings on top starts with the focus where it puts it itself:
// on the control that took it as the route was first shown (a field it opens for typing), else on
// the route itself, never on whatever control happens to come first (a header's icons). A route
// shown again once the routes over it went gets the focus back where it was when they came, when
// that is still shown, else where it started. A route below the page on top, or one leaving the
// stack, that takes the focus gives it straight back. A route may name the control it starts on
// (`setStartsOn`: a dialog's default button, a sheet's first entry), which then takes the focus as
// the route comes and shows its ring at once, however the route was opened.
//
// A control that is hidden or greyed out while it holds the focus gives it up to what its route
// or overlay names, else to the route or overlay itself: never to the next control in the window
// (a header's icon), and never kept, where keys would still reach a control nobody sees.
//
// Key presses and releases the window had queued before a change of the stack were meant for what
// was on screen then: they are dropped as they arrive, not handed to the route now on top.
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

  // `view`, shown over the whole navigator while the navigator is out of sight (the offline view
  // in its place), holds the keyboard from `cover` until `uncover`, as an overlay on top does.
  // Show the view before `cover`; show the navigator again before `uncover`, which hands the focus
  // back, and hide the view after it.
  void cover(QWidget* view);
  void uncover(QWidget* view);
  [[nodiscard]] QWidget* coveringView() const { return cover_.data(); }

  // Whether the application's Escape handling may close `route`. Routes whose own buttons decide
  // when they close (a mandatory update, a panel that leads on) say no; any other route may.
  static void setEscapeDismissible(QWidget* route, bool dismissible);
  [[nodiscard]] static bool isEscapeDismissible(const QWidget* route);

  // `control`, inside a route, is where that route starts; the route shows its focus ring there.
  static void setStartsOn(QWidget* control);

  // Transitions run at this duration; tests set 0 to see the end state at once.
  void setTransitionDuration(int milliseconds) { transitionMs_ = milliseconds; }

 Q_SIGNALS:
  void stackChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Tab and Shift+Tab from any control of the routes rise to here.
  bool focusNextPrevChild(bool next) override;
  // Tab and Shift+Tab sent to the window itself, while nothing holds the focus; keys the window
  // had queued before a change of the stack.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach(QWidget* widget);
  void enter(QWidget* widget, Transition transition);
  void leave(QWidget* widget, Transition transition);
  void updateVisibility();
  // Puts `widget` on top as a new route, within a change of the stack.
  void pushRoute(QWidget* widget, const QString& name, Transition transition, bool overlay);
  // After a change that brought `route` on top: the focus where the route starts, unless a
  // control of it took the focus as it came (which is then where it starts).
  void arrive(QWidget* route);
  // Moves the focus out of `left`, a route just taken off the top, when it holds it (or nothing
  // shown does).
  void handFocusBack(QWidget* left);
  // Gives the focus to `target` when it is still shown inside the route on top, else to where
  // that route starts; a view covering it keeps the focus and takes that as where it returns to.
  void settleFocus(QWidget* target);
  // Where `route` starts: the control that took the focus as it came, else the route itself.
  [[nodiscard]] QWidget* startOf(QWidget* route) const;
  // Whether `widget` can take the focus handed back inside `scope`.
  [[nodiscard]] bool canHandFocusTo(const QWidget* widget, const QWidget* scope) const;
  // What holds the keyboard: the covering view while it is shown, else the overlay on top while
  // it is shown; null under a page.
  [[nodiscard]] QWidget* keyboardHolder() const;
  // Gives the focus to the view holding the keyboard unless it is inside it already.
  void focusIntoHolder();
  // The focus moved to `now`: when that lies outside what is on top (the view holding the
  // keyboard, else the route on top), on a route it covers or one leaving the stack, it goes
  // back on top (to `old` when that was there), and a covered route's `now` is where it returns
  // once what lies over it has gone.
  void keepFocusOnTop(QWidget* old, QWidget* now);
  void cycleInHolder(QWidget* holder, bool next);
  // The control `route` names as where it starts (`setStartsOn`), when it can take the focus.
  [[nodiscard]] QWidget* namedStart(QWidget* route) const;
  // The focus is on a control that was hidden or greyed out: it goes to what the control's route or
  // overlay names, else to that route or overlay. False when the focus is not on such a control.
  bool giveUpFocusOfUnusable();
  // A change of the stack: keys queued until now are dropped as they arrive.
  void dropQueuedKeys();

  std::vector<Route> stack_;
  // What held the focus when each route was pushed, or the covering view came.
  QHash<const QWidget*, QPointer<QWidget>> focusBefore_;
  // The control of each route that took the focus as the route came.
  QHash<const QWidget*, QPointer<QWidget>> startFocus_;
  QPointer<QWidget> cover_;
  // The window whose own Tab keys are watched.
  QPointer<QWidget> watchedWindow_;
  QMetaObject::Connection focusWatch_;
  // The stack is being changed: the focus moves of that change are its own.
  bool changing_ = false;
  // Keys the window had queued before the last change of the stack are still arriving.
  bool droppingQueuedKeys_ = false;
  int transitionMs_ = 200;
};

}  // namespace rododez::framework
