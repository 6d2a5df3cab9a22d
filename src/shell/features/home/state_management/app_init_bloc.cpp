#include "shell/features/home/state_management/app_init_bloc.h"

#include "shell/features/loading_indicator/services/loading_indicator_service.h"

#include "platform/overloaded.h"
#include "platform/unhandled_error.h"

#include <QJsonDocument>

#include <cstdio>

namespace rododez::shell {
namespace {

bool isLoginOrSetPin(const QString& name) {
  return name == QLatin1String("LoginRoute") || name == QLatin1String("SetNewPinRoute");
}

}  // namespace

bool isAppSdkInitialized(const AppInitState& state) {
  return std::holds_alternative<ActivationRequired>(state) ||
         std::holds_alternative<LoginRequired>(state) || std::holds_alternative<LoggedIn>(state);
}

AppInitBloc::AppInitBloc(Dependencies dependencies)
    : Bloc(AppSdkNotInitialized{}), deps_(std::move(dependencies)) {
  if (deps_.authEventListener) {
    if (deps_.corvexApi != nullptr) deps_.corvexApi->addListener(deps_.authEventListener.get());
    loginRequests_ = deps_.authEventListener->loginRequestStream().listen(
        [this](const QList<bridge::UserIdModel>& users) {
          if (deps_.pinLoginRegistered && deps_.pinLoginRegistered()) navigateToLoginScreen(users);
        });
    // Also for the login prompt swallowed after the engine asked which user to delete, when it
    // came instead of the deletion's result: no login screen is shown for it, but the removal
    // waits all the same. What the engine was asked before it started anew (a login among it)
    // will never be answered, and the next login result is a later login's. The waits on its own
    // ports are left alone: such a prompt also follows a start the program asked for, whose reply
    // may still be on its way.
    engineRestarts_ =
        deps_.authEventListener->engineRestartStream().listen([this](const std::monostate&) {
          if (deps_.corvexApi != nullptr) {
            deps_.corvexApi->cancelPendingRequests(
                bridge::CxWrapperApiImpl::PendingRequests::asynchronous);
          }
        });
    loginResults_ = deps_.authEventListener->loginResultStream().listen(
        [this](const std::monostate&) { (void)setDeviceName(); });
  }
}

AppInitBloc::~AppInitBloc() { close(); }

void AppInitBloc::close() {
  if (isClosed()) return;
  loginRequests_.cancel();
  loginResults_.cancel();
  engineRestarts_.cancel();
  if (deps_.authEventListener && deps_.corvexApi != nullptr) {
    deps_.corvexApi->removeListener(deps_.authEventListener.get());
  }
  Bloc::close();
}

QCoro::Task<void> AppInitBloc::handle(AppInitEvent event) {
  auto handling = std::visit(
      platform::Overloaded{
          [this](const InitAppSdk&) { return startOrRestart(false); },
          [this](const RestartAppSdk&) { return restartOnce(); },
          [this](const NewUserLoggedIn& newUser) { return onNewUserLoggedIn(newUser.user); },
          [this](const UserLoggedIn& loggedIn) { return onUserLoggedIn(loggedIn.user); },
          [this](const ActivateNewUser&) {
            emitState(ActivationRequired{true});
            return platform::finishedTask();
          },
          [this](const SwitchUserForLogin& switchUser) {
            switchUserForLogin(switchUser.email);
            return platform::finishedTask();
          },
      },
      event);
  co_await handling;
}

QCoro::Task<void> AppInitBloc::onNewUserLoggedIn(LoggedInUser user) {
  const platform::Liveness::Watch alive = watch();
  auto naming = getAndSetDeviceName(user.subject);
  co_await naming;
  if (alive) add(UserLoggedIn{std::move(user)});
}

void AppInitBloc::switchUserForLogin(const QString& email) {
  const auto* current = std::get_if<LoginRequired>(&state());
  if (current == nullptr) {
    throw std::logic_error("[SwitchUserForLogin] can be called only if state is [LoginRequired]");
  }
  LoginRequired next{current->users, current->users.front()};
  for (const UserDetailsPtr& user : current->users) {
    if (user->email == email) {
      next.selectedUser = user;
      break;
    }
  }
  emitState(std::move(next));
}

QCoro::Task<void> AppInitBloc::restartOnce() {
  const platform::Liveness::Watch alive = watch();
  auto restarting = startOrRestart(true);
  try {
    co_await restarting;
  } catch (...) {
    if (alive) submission_.reopen();
    throw;
  }
  if (alive) submission_.reopen();
}

QCoro::Task<void> AppInitBloc::startOrRestart(bool restart) {
  // Each start or restart gets a number; only the latest one may publish its result, so a slow
  // start that finishes after a later restart cannot overwrite the newer state.
  const quint64 generation = ++generation_;
  emitState(AppSdkInitializing{});
  std::optional<bridge::SdkInitResponseModel> response;
  // The root view and this state machine may be gone when the engine answers.
  const platform::Liveness::Watch alive = watch();
  try {
    // (No co_await inside a conditional expression: GCC 12 miscompiles that.)
    if (restart) {
      auto restarting = deps_.sdkInitService->restartSdk();
      response = co_await restarting;
    } else {
      auto starting = deps_.sdkInitService->initSdk();
      response = co_await starting;
    }
  } catch (const std::exception& error) {
    if (alive) reportStartFailure(QString::fromUtf8(error.what()), generation);
    co_return;
  }
  if (!alive) co_return;
  if (!response) {
    QString failure = deps_.sdkInitService->lastFailure();
    if (failure.isEmpty()) failure = QStringLiteral("The engine gave no result");
    reportStartFailure(failure, generation);
    co_return;
  }
  auto handling = handleInitResponse(std::move(response), generation);
  co_await handling;
}

void AppInitBloc::reportStartFailure(const QString& failure, quint64 generation) {
  // Written out and shown on the splash screen instead of leaving it spinning in silence.
  const QByteArray line = "Cannot start the security engine: " + failure.toUtf8() + "\n";
  std::fputs(line.constData(), stderr);
  if (generation == generation_) emitState(AppSdkNotInitialized{failure});
}

QCoro::Task<void> AppInitBloc::handleInitResponse(
    std::optional<bridge::SdkInitResponseModel> response, quint64 generation) {
  if (!response) {
    if (generation == generation_) emitState(AppSdkNotInitialized{});
    co_return;
  }
  if (response->authState == bridge::AuthState::activationRequired) {
    if (generation == generation_) emitState(ActivationRequired{false});
    co_return;
  }
  const platform::Liveness::Watch alive = watch();
  auto sorting = sortUserList(response->users);
  const QList<bridge::UserIdModel> sorted = co_await sorting;
  if (!alive) co_return;
  auto readingEmails = getMapFromDb(QString::fromLatin1(kEmailEntry));
  const QJsonObject emails = co_await readingEmails;
  if (!alive) co_return;
  QList<UserDetailsPtr> users;
  for (const bridge::UserIdModel& user : sorted) {
    // A user the engine names without an id or tenant cannot log in; it is left out.
    if (!user.userId || !user.tenantId) continue;
    const QJsonValue email = emails.value(*user.userId);
    users.append(std::make_shared<const UserDetails>(UserDetails{
        *user.userId, *user.tenantId, email.isString() ? email.toString() : QString()}));
  }
  if (generation != generation_) co_return;
  if (users.isEmpty()) {
    // "Login required" without a user who could log in: enrol one instead of hanging.
    emitState(ActivationRequired{false});
    co_return;
  }
  emitState(LoginRequired{users, users.front()});
}

QCoro::Task<QList<bridge::UserIdModel>> AppInitBloc::sortUserList(
    QList<bridge::UserIdModel> users) {
  auto reading = deps_.repo->getDataEntry(QString::fromLatin1(bridge::CorvexRepo::kLatestUserKey));
  auto latest = co_await reading;
  if (!latest || !latest->has_value() || (*latest)->isEmpty()) co_return users;
  const QString& latestUser = **latest;
  const auto first = std::find_if(users.begin(), users.end(), [&](const bridge::UserIdModel& user) {
    return user.userId == latestUser;
  });
  if (first == users.end()) co_return users;
  // The most recent user first; everybody else, also the same user id under other tenants, keeps
  // the engine's order.
  QList<bridge::UserIdModel> ordered{*first};
  for (auto it = users.begin(); it != users.end(); ++it) {
    if (it != first) ordered.append(*it);
  }
  co_return ordered;
}

QCoro::Task<QJsonObject> AppInitBloc::getMapFromDb(QString entry) {
  auto reading = deps_.repo->getDataEntry(entry);
  auto text = co_await reading;
  if (!text) co_return QJsonObject{};
  const QString json = text->value_or(QStringLiteral("{}"));
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
  co_return document.isObject() ? document.object() : QJsonObject{};
}

QCoro::Task<void> AppInitBloc::saveToMap(QString entry, QString userId, QString value) {
  const platform::Liveness::Watch alive = watch();
  auto reading = getMapFromDb(entry);
  QJsonObject map = co_await reading;
  if (!alive) co_return;
  map.insert(userId, value);
  auto writing = deps_.repo->setDataEntry(
      entry, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
  (void)co_await writing;
}

QCoro::Task<void> AppInitBloc::getAndSetDeviceName(QString userId) {
  if (!deps_.deviceNameService) co_return;
  const platform::Liveness::Watch alive = watch();
  auto naming = deps_.deviceNameService->getDeviceName();
  const QString name = co_await naming;
  if (!alive) co_return;
  auto setting = deps_.deviceNameService->setDeviceName(name);
  (void)co_await setting;
  if (!alive) co_return;
  auto saving = saveToMap(QString::fromLatin1(kDeviceNameEntry), userId, name);
  co_await saving;
}

QCoro::Task<void> AppInitBloc::onUserLoggedIn(LoggedInUser user) {
  const platform::Liveness::Watch alive = watch();
  auto naming = getAndSetDeviceName(user.subject);
  co_await naming;
  if (!alive) co_return;
  auto savingEmail = saveToMap(QString::fromLatin1(kEmailEntry), user.subject, user.email);
  co_await savingEmail;
  if (!alive) co_return;
  // An unreadable map gives no device name rather than no login.
  auto readingNames = getMapFromDb(QString::fromLatin1(kDeviceNameEntry));
  const QJsonObject deviceNames = co_await readingNames;
  if (!alive) co_return;
  const QJsonValue deviceName = deviceNames.value(user.subject);
  emitState(LoggedIn{user.subject, deps_.tenant, user.email, user.givenName + " " + user.familyName,
                     deviceName.isString() ? deviceName.toString() : QString()});
}

QCoro::Task<void> AppInitBloc::setDeviceName() {
  if (!deps_.deviceNameCheck) co_return;
  auto checking = deps_.deviceNameCheck();
  co_await checking;
}

void AppInitBloc::navigateToLoginScreen(const QList<bridge::UserIdModel>& users) {
  if (deps_.router == nullptr || deps_.router->navigator() == nullptr) return;
  if (deps_.router->navigator()->contains(isLoginOrSetPin)) {
    // The engine asks for a login on its own only after it started anew: what a loading dialog
    // over these screens waited for went with the old instance and will never be answered. The
    // screens stay; the dialog goes, so the customer can log in or enrol again.
    LoadingIndicatorService::hideLoadingIndicator(*deps_.router->navigator());
    return;
  }
  QList<UserDetailsPtr> details;
  for (const bridge::UserIdModel& user : users) {
    details.append(std::make_shared<const UserDetails>(UserDetails{
        user.userId.value_or(QString()), user.tenantId.value_or(QString()), QString()}));
  }
  deps_.router->replaceAll({LoginRoute(LoginRouteArgs{details})});
}

}  // namespace rododez::shell
