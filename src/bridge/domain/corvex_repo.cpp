#include "bridge/domain/corvex_repo.h"

#include "bridge/cx_event_builder/login_event_builder.h"
#include "bridge/cx_event_builder/pin_texts.h"
#include "bridge/cx_event_builder/provide_set_new_pin_event_builder.h"
#include "bridge/cx_event_builder/start_event_builder.h"
#include "core_properties_objects.h"
#include "core_users_objects.h"

#include <QDebug>

#include <utility>
#include <vector>

namespace rododez::bridge {
namespace {

constexpr std::int32_t kLoginResultId = 53;

// "<literal><error text>": how the facade reports the error side of a send.
SdkEventException errorException(const char* literal, const events::EventError& error) {
  return SdkEventException(QString::fromLatin1(literal) + QString::fromStdString(error.describe()));
}

// "Got unexcpected response Instance of '<type>' for <request>" (the engine API's wording).
SdkEventException unexpectedReplyException(const SendResult& result, const char* forRequest) {
  const QString reply = *result ? QString::fromStdString((*result)->describe())
                                : QStringLiteral("null");
  return SdkEventException(QStringLiteral("Got unexcpected response ") + reply +
                           QString::fromLatin1(forRequest));
}

template <typename T>
std::shared_ptr<const T> replyOf(const SendResult& result) {
  if (!result.has_value()) return nullptr;
  return std::dynamic_pointer_cast<const T>(*result);
}

events::RestartEventT restartEvent(const QString& windowsAppName, const QString& locale,
                                   int majorVersion, int windowsMinorVersion, int buildNumber) {
  events::RestartEventT event;
  event.locale = locale.toStdString();
  events::VersionT version;
  version.majorVersion = majorVersion;
  version.minorVersion = windowsMinorVersion;
  version.buildNumber = buildNumber;
  event.version = std::move(version);
  event.windowsAppName = windowsAppName.toStdString();
  return event;
}

events::UserIdentifierT userIdentifier(const QString& tenantId, const QString& userId) {
  events::UserIdentifierT user;
  user.tenantId = tenantId.toStdString();
  user.userId = userId.toStdString();
  return user;
}

// A login result names the user it concerns; one for another user (two logins in flight, or a
// result the engine sent for someone else) must not end this login. A result without a user
// cannot be told apart and is taken.
bool concernsUser(const events::LoginResultEventT& result, const QString& tenantId,
                  const QString& userId) {
  if (!result.user) return true;
  if (result.user->userId && QString::fromStdString(*result.user->userId) != userId) return false;
  if (result.user->tenantId && QString::fromStdString(*result.user->tenantId) != tenantId) {
    return false;
  }
  return true;
}

template <typename Event>
Event activationEvent(const QString& activationCode, bool flag, const QString& pin,
                      const QString& tenantId, const QString& userId) {
  Event event;
  event.user = userIdentifier(tenantId, userId);
  event.activationCode = activationCode.toStdString();
  event.pin = pin.toStdString();
  event.activationFlag = flag;
  return event;
}

}  // namespace

CorvexRepo::CorvexRepo(CorvexApi& api, QString latestUserKey)
    : api_(api), latestUserKey_(std::move(latestUserKey)) {}

QCoro::Task<RepoResult<SdkInitResponseModel>> CorvexRepo::init(CxSdkInitModel model) {
  auto event = StartEventBuilder::buildStartEvent(model);
  if (!event) co_return RepoResult<SdkInitResponseModel>::failure(event.error());
  const SendResult result = co_await api_.send(*event);
  if (!result.has_value()) {
    qDebug() << "SDK init error";
    co_return RepoResult<SdkInitResponseModel>::failure(
        SdkEventException(QString::fromStdString(result.error().describe())));
  }
  const auto reply = replyOf<events::StartResultEventT>(result);
  if (!reply) co_return RepoResult<SdkInitResponseModel>::failure(SdkEventException());
  api_.printLog(kLogTag, "SDK init success");
  auto response = SdkInitResponseModel::fromEvent(*reply);
  if (!response) {
    co_return RepoResult<SdkInitResponseModel>::failure(
        SdkEventException(response.error().toString()));
  }
  co_return std::move(*response);
}

QCoro::Task<RepoResult<SdkInitResponseModel>> CorvexRepo::restart(QString windowsAppName,
                                                                  QString locale, int majorVersion,
                                                                  int windowsMinorVersion,
                                                                  int buildNumber) {
  const events::RestartEventT event =
      restartEvent(windowsAppName, locale, majorVersion, windowsMinorVersion, buildNumber);
  const SendResult result = co_await api_.send(event);
  if (!result.has_value()) {
    qDebug() << "SDK restart error";
    co_return RepoResult<SdkInitResponseModel>::failure(
        SdkEventException(QString::fromStdString(result.error().describe())));
  }
  const auto reply = replyOf<events::RestartResultEventT>(result);
  if (!reply) co_return RepoResult<SdkInitResponseModel>::failure(SdkEventException());
  api_.printLog(kLogTag, "SDK restart success");
  auto model = SdkInitResponseModel::fromRestartEvent(*reply);
  if (!model) {
    co_return RepoResult<SdkInitResponseModel>::failure(
        SdkEventException(model.error().toString()));
  }
  co_return std::move(*model);
}

QCoro::Task<std::shared_ptr<const events::RestartResultEventT>> CorvexRepo::logout(
    QString windowsAppName, QString locale, int majorVersion, int windowsMinorVersion,
    int buildNumber) {
  const events::RestartEventT event =
      restartEvent(windowsAppName, locale, majorVersion, windowsMinorVersion, buildNumber);
  const SendResult result = co_await api_.send(event);
  if (!result.has_value()) co_return std::shared_ptr<const events::RestartResultEventT>();
  auto reply = replyOf<events::RestartResultEventT>(result);
  if (!reply) {
    (void)cancelEvent();
    co_return std::shared_ptr<const events::RestartResultEventT>();
  }
  co_return reply;
}

QCoro::Task<std::shared_ptr<const events::LoginResultEventT>> CorvexRepo::loginWithPin(
    QStringList pin, QString tenantId, QString userId) {
  events::LoginEventT event = LoginEventBuilder::build(pin, tenantId, userId);
  // The send hands the serialised request over before its first wait: no copy of the PIN needs
  // to outlive this point.
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.pin);
  wipe(pin);
  SendResult result = co_await std::move(sent);
  for (;;) {
    const auto reply = replyOf<events::LoginResultEventT>(result);
    if (!reply) co_return std::shared_ptr<const events::LoginResultEventT>();
    if (concernsUser(*reply, tenantId, userId)) {
      writeLatestUser(userId);
      co_return reply;
    }
    std::vector<std::int32_t> replyIds{kLoginResultId};
    result = co_await api_.awaitReply(std::move(replyIds));
  }
}

QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> CorvexRepo::changePin(
    QStringList currentPin, QStringList newPin) {
  // Nobody takes the engine's request for the new PIN: the answer goes out right away.
  (void)api_.send(events::StartChangePinEventT());
  events::ProvideSetNewPinEventT event = ProvideSetNewPinEventBuilder::build(currentPin, newPin);
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.currentPin);
  wipe(event.newPin);
  wipe(currentPin);
  wipe(newPin);
  const SendResult result = co_await std::move(sent);
  co_return replyOf<events::ChangePinResultEventT>(result);
}

QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
CorvexRepo::activateWithPinFlow(QString activationCode, bool flag, QString pin, QString tenantId,
                                QString userId) {
  auto event = activationEvent<events::ActivateEventT>(activationCode, flag, pin, tenantId, userId);
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.pin);
  wipe(event.activationCode);
  wipe(pin);
  wipe(activationCode);
  const SendResult result = co_await std::move(sent);
  if (!result.has_value()) {
    co_return RepoResult<std::shared_ptr<const events::LoginResultEventT>>::failure(
        errorException("ActivateEventT failed with error: ", result.error()));
  }
  auto reply = replyOf<events::LoginResultEventT>(result);
  if (reply) writeLatestUser(userId);
  co_return reply;
}

QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
CorvexRepo::activateMultiUserWithPinFlow(QString activationCode, bool flag, QString pin,
                                         QString tenantId, QString userId) {
  auto event = activationEvent<events::AddUserEventT>(activationCode, flag, pin, tenantId, userId);
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.pin);
  wipe(event.activationCode);
  wipe(pin);
  wipe(activationCode);
  const SendResult result = co_await std::move(sent);
  if (!result.has_value()) {
    co_return RepoResult<std::shared_ptr<const events::LoginResultEventT>>::failure(
        errorException("ActivateEventT failed with error: ", result.error()));
  }
  auto reply = replyOf<events::LoginResultEventT>(result);
  if (reply) writeLatestUser(userId);
  co_return reply;
}

QCoro::Task<RepoResult<bool>> CorvexRepo::removeUser(QString tenantId, QString userId) {
  const SendResult result = co_await api_.send(events::StartDeleteUserEventT());
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("DeleteUserEventT failed with error: ", result.error()));
  }
  if (!replyOf<events::StartSetUserIdToDeleteEventT>(result)) {
    (void)cancelEvent();
    co_return false;
  }
  co_return co_await provideUserIdToDelete(std::move(tenantId), std::move(userId));
}

QCoro::Task<RepoResult<bool>> CorvexRepo::provideUserIdToDelete(QString tenantId,
                                                                QString userId) {
  events::ProvideSetUserIdToDeleteEventT event;
  event.user = userIdentifier(tenantId, userId);
  const SendResult result = co_await api_.send(event);
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("DeleteUserEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::DeleteUserResultEventT>(result);
  if (reply && reply->status == schema::StatusType::ok) co_return true;
  (void)cancelEvent();
  co_return false;
}

QCoro::Task<SendResult> CorvexRepo::cancelEvent() { return api_.send(events::CancelEventT()); }

QCoro::Task<RepoResult<std::optional<QString>>> CorvexRepo::getDataEntry(QString key) {
  events::GetDataEntryEventT event;
  event.entryKey = key.toStdString();
  const SendResult result = co_await api_.send(event);
  if (!result.has_value()) {
    co_return RepoResult<std::optional<QString>>::failure(
        errorException("GetDataEntryEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::GetDataEntryResultEventT>(result);
  if (!reply) {
    co_return RepoResult<std::optional<QString>>::failure(
        unexpectedReplyException(result, " for GetDataEntryEventT"));
  }
  if (reply->status != static_cast<schema::DataModelRequestStatus>(0) || !reply->entryValue) {
    co_return std::optional<QString>();
  }
  co_return std::optional<QString>(QString::fromStdString(*reply->entryValue));
}

QCoro::Task<RepoResult<bool>> CorvexRepo::setDataEntry(QString key, QString value) {
  events::SetDataEntryEventT event;
  event.entryKey = key.toStdString();
  event.entryValue = value.toStdString();
  const SendResult result = co_await api_.send(event);
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("SetDataEntryEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::SetDataEntryResultEventT>(result);
  if (!reply) {
    co_return RepoResult<bool>::failure(unexpectedReplyException(result, " for SetDataEntryEventT"));
  }
  co_return reply->status == static_cast<schema::DataModelRequestStatus>(0);
}

void CorvexRepo::writeLatestUser(const QString& userId) {
  // Started, not awaited: the caller gets its result before the engine has answered the write,
  // and a failed write is reported nowhere.
  (void)setDataEntry(latestUserKey_, userId);
}

}  // namespace rododez::bridge
