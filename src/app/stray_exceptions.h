#pragma once
// No exception may end the program from inside the event loop: the program's application object
// catches whatever an event handler lets escape, reports it as an unhandled error and shows the
// runtime-error popup, whose OK restarts the engine.

#include <QApplication>

namespace rododez::shell {
class MyWidget;
}  // namespace rododez::shell

namespace rododez::app {

class RododezApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

// From now on a stray exception shows the runtime-error popup on `root` (while it exists).
void showStrayExceptionsOn(shell::MyWidget& root);

// What the application object does with an exception an event handler let escape; public for the
// tests, which run under an application object of their own.
void reportStrayException(const char* what);

}  // namespace rododez::app
