#pragma once

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "fakes/widget_lookup.h"
#include "platform/clock.h"
#include "platform/unhandled_error.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/root/my_widget.h"

namespace rododez::shell::testing {

// The reference window: 432 x 750, so S is exactly 1.
inline constexpr int kReferenceWidth = 432;
inline constexpr int kReferenceHeight = 750;

using rododez::testing::widgetOf;
using rododez::testing::widgetsOf;

// Lets queued deliveries (state streams, posted calls, deferred deletes) run.
inline void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The root view at the reference size, on a manual clock (so the splash page never starts the
// engine by itself) with an app-init state machine that is never sent anything.
struct RootFixture {
  platform::ManualClock clock;
  std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
  std::unique_ptr<MyWidget> root;
  std::vector<std::string> errors;
  platform::UnhandledErrorHandler previous;

  RootFixture() {
    previous = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { errors.emplace_back(text); });
    MyWidget::Options options;
    options.router = router;
    options.appInitBloc = std::make_shared<AppInitBloc>(AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("vokas");
    options.pinLoginRegistered = [] { return false; };
    options.clock = &clock;
    root = std::make_unique<MyWidget>(std::move(options));
    root->navigator().setTransitionDuration(0);
    root->resize(kReferenceWidth, kReferenceHeight);
    root->show();
    root->activateWindow();
    settle();
  }
  ~RootFixture() {
    root.reset();
    settle();
    platform::setUnhandledErrorHandler(previous);
  }

  framework::Navigator& navigator() { return root->navigator(); }

  // The dialog routes on the stack, bottom first.
  QList<DialogRoute*> dialogs() {
    QList<DialogRoute*> found;
    for (QWidget* widget : navigator().routeWidgets()) {
      if (auto* dialog = qobject_cast<DialogRoute*>(widget)) found.append(dialog);
    }
    return found;
  }
  DialogRoute* topDialog() { return qobject_cast<DialogRoute*>(navigator().currentWidget()); }

  // Where the keyboard's events go: the focused view, or the window when nothing holds focus.
  QWidget* keyTarget() {
    QWidget* focused = root->focusWidget();
    return focused != nullptr ? focused : root.get();
  }
  void press(Qt::Key key) {
    QTest::keyPress(keyTarget(), key);
    settle();
  }
  void release(Qt::Key key) {
    QTest::keyRelease(keyTarget(), key);
    settle();
  }
  void click(Qt::Key key) {
    press(key);
    release(key);
  }
};

}  // namespace rododez::shell::testing
