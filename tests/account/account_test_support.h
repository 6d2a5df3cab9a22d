#pragma once
// The whole program started in-process on the stand-in engine, for the account screens' tests:
// users are enrolled before the start, as a customer's engine state would hold them.

#include "app/application.h"
#include "bridge/domain/corvex_repo.h"
#include "config/feature_config.h"
#include "fakes/desktop_language.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "fakes/widget_lookup.h"
#include "l10n/app_locale.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/locale_services.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/root/my_widget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace rododez::account::testing {

using rododez::testing::control;
using rododez::testing::requested;
using rododez::testing::requestIds;
using rododez::testing::runUntil;
using rododez::testing::scriptReply;
using rododez::testing::standinControl;

inline constexpr const char* kTenant = "skelmar";
inline constexpr const char* kActivationCode = "ACT-5150";

// Lets queued deliveries run, deferred deletes included.
inline void settle() {
  for (int i = 0; i < 8; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Waits until everything the stand-in has been asked so far is answered and delivered.
inline void drain() {
  for (int i = 0; i < 3; ++i) {
    standinControl({{"command", "engineState"}});
    settle();
  }
}

inline QStringList engineUsers() {
  QStringList users;
  for (const auto& user : control({{"command", "engineState"}}).value("users").toArray()) {
    users.append(user.toObject().value("userId").toString());
  }
  return users;
}

inline void useLanguage(const QString& language) {
  l10n::AppLocalizationDelegate().load(l10n::AppLocale(language));
}

using rododez::testing::useDesktopLanguage;

// Loads the language as the running program's root view does: with the fallback languages of
// its last resolution (the configured default, then the other supported languages).
inline void useLanguageAsShown(const QString& language) {
  const auto locales = framework::ServiceRegistry::instance().get<l10n::LocaleServices>();
  l10n::AppLocalizationDelegate().load(l10n::AppLocale(language), locales->fallbackLanguages());
}

using rododez::testing::widgetOf;
using rododez::testing::widgetsOf;

// The popup on top of the route stack, as read.
struct PopupView {
  QString title;
  QString message;
  QList<shell::PopupButton*> buttons;
};

// The program with its window, started once per test process.
class RunningApp {
 public:
  // Enrols the users (id, PIN) in the configured storage folder, in this order, then starts the
  // program on the sample archive beside the executable.
  static RunningApp& start(const QList<std::pair<QString, QString>>& users);
  static RunningApp& instance() { return *instance_; }
  // Closes the window and its state machines; before the application object goes.
  static void stop();

  shell::MyWidget& root() { return *root_; }
  framework::Navigator& navigator() { return root_->navigator(); }
  framework::ServiceRegistry& registry() { return framework::ServiceRegistry::instance(); }
  platform::ManualClock& clock() { return clock_; }
  // Every route stack the navigator showed, in order.
  const std::vector<QStringList>& stackHistory() const { return history_; }

  [[nodiscard]] bool loadingShown() const;
  [[nodiscard]] std::optional<PopupView> popup();
  // Presses the popup's only (or last) button.
  void pressPopupButton(int index = -1);

  // Restarts the engine and waits for the login screen alone on the stack.
  bool restartToLogin();
  // Waits for the route stack, then lets the engine's late notifications settle.
  bool waitForStack(const QStringList& names);

  // The page of a route on the stack, or null.
  template <typename Page>
  Page* page() {
    for (QWidget* widget : navigator().routeWidgets()) {
      if (auto* typed = dynamic_cast<Page*>(widget)) return typed;
    }
    return nullptr;
  }

  void saveScreenshot(const char* name);

 private:
  static inline RunningApp* instance_ = nullptr;
  QTemporaryDir data_;
  platform::ManualClock clock_;
  std::unique_ptr<shell::MyWidget> root_;
  std::vector<QStringList> history_;
};

}  // namespace rododez::account::testing
