#pragma once
// Finding the identity-provider screens in the running program's window, as they show now.

#include "idp/app_update/app_update_wrapper.h"
#include "idp/authentication_ui/auth_screen.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/headless_v2/ui/headless_v2_screen.h"
#include "shell/features/root/my_widget.h"

#include <QLineEdit>
#include <QString>

#include <cstddef>

namespace rododez::testing {

// The page of the home route (the only route below any overlay); null when another route is at
// the bottom.
inline idp::HomePage* idpHome(shell::MyWidget& root) {
  const auto routes = root.navigator().routeWidgets();
  return routes.isEmpty() ? nullptr : qobject_cast<idp::HomePage*>(routes.front());
}

inline idp::IdpWelcomePage* idpWelcome(shell::MyWidget& root) {
  idp::HomePage* page = idpHome(root);
  return page != nullptr ? qobject_cast<idp::IdpWelcomePage*>(page->current()) : nullptr;
}

inline idp::IdpDashboardPage* idpDashboard(shell::MyWidget& root) {
  idp::HomePage* page = idpHome(root);
  return page != nullptr ? qobject_cast<idp::IdpDashboardPage*>(page->current()) : nullptr;
}

// The form screen of the login shown now (on the welcome page or alone).
inline idp::HeadlessV2Screen* idpLoginForm(shell::MyWidget& root) {
  idp::HomePage* page = idpHome(root);
  idp::AppUpdateWrapper* wrapper = page != nullptr ? page->updateWrapper() : nullptr;
  if (wrapper == nullptr) return nullptr;
  auto* auth = qobject_cast<idp::AuthScreen*>(wrapper->child());
  return auth != nullptr ? auth->formScreen() : nullptr;
}

// The text input named `objectName` in the view of the form's field `key`; null when none.
inline QLineEdit* formInput(idp::HeadlessV2Screen& screen, const QString& key,
                            const char* objectName = "FieldInput") {
  const auto& forms = screen.driver().state().forms;
  const auto views = screen.fieldViews();
  for (std::size_t i = 0; i < forms.size() && i < static_cast<std::size_t>(views.size()); ++i) {
    if (forms[i]->field().key == key)
      return views[static_cast<qsizetype>(i)]->findChild<QLineEdit*>(QLatin1String(objectName));
  }
  return nullptr;
}

}  // namespace rododez::testing
