/*
 * Passes exceptions that escape Qt event handlers to the platform's unhandled-error report and,
 * once showStrayExceptionsOn has named a root widget that still exists, offers an engine restart
 * in a popup there.
 */
#include "app/stray_exceptions.h"

#include "l10n/generated/l10n.h"
#include "platform/unhandled_error.h"
#include "shell/features/root/my_widget.h"

#include <QPointer>

#include <exception>
#include <string>

namespace rododez::app {

namespace {

QPointer<shell::MyWidget>& popupRoot() {
  static QPointer<shell::MyWidget> root;
  return root;
}

}  // namespace

bool RododezApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    reportStrayException(error.what());
  } catch (...) {
    reportStrayException("an exception of an unknown kind");
  }
  // Reached only after an exception: the event is returned as not handled.
  return false;
}

void showStrayExceptionsOn(shell::MyWidget& root) { popupRoot() = &root; }

void reportStrayException(const char* what) {
  // Reported first, so the error is recorded even when there is no root to show it on.
  platform::reportUnhandledError(std::string("stray exception in an event handler: ") + what);
  shell::MyWidget* root = popupRoot();
  if (root == nullptr) return;
  // The popup of an engine runtime error the program has no words for: OK restarts the engine.
  const l10n::S& s = l10n::S::current();
  // The root may be destroyed before OK is pressed.
  QPointer<shell::MyWidget> view(root);
  root->popupBloc().add(shell::ShowSingleButtonPopupEvent{
      s.activationMessages_labelError(), s.activationMessages_somethingWentWrongRestart(), [view] {
        if (view) view->appInitBloc().add(shell::RestartAppSdk{});
      }});
}

}  // namespace rododez::app
