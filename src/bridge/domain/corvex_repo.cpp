/*
 * Carries out the engine's operations by sending request events through `CorvexApi` and mapping
 * the replies to results. A typical method builds its event, awaits the send and tells apart an
 * error from the send, a reply of another type (null from `replyOf`) and the expected reply.
 * Methods that wipe secrets start the send first, wipe their copies next and wait last. `init`,
 * `restart` and `logout` cancel the pending requests before they send. Several methods answer an
 * unexpected reply with a `CancelEventT` they do not wait for. The API is held by reference and
 * must outlive the repo.
 */
#include "bridge/domain/corvex_repo.h"

#include "bridge/cx_event_builder/login_event_builder.h"
#include "bridge/cx_event_builder/pin_texts.h"
#include "bridge/cx_event_builder/provide_set_new_pin_event_builder.h"
#include "bridge/cx_event_builder/start_event_builder.h"
#include "core_properties_objects.h"
#include "core_transactions_objects.h"
#include "core_users_objects.h"
#include "events/strict_string.h"

#include <QDebug>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rododez::bridge {
namespace {

// An absent status reads as its default, 0: an engine's standard builder leaves a success
// status out of the reply altogether.
template <typename Reply, typename Status>
bool statusIs(const Reply& reply, Status expected) {
  return reply.status == expected;
}

constexpr auto kStatusOk = schema::StatusType::ok;
constexpr auto kPropertyValueType = schema::PropertyType::k3;
constexpr auto kDeviceNameOwner = schema::PropertyOwnerType::k0;
constexpr auto kTransactionNonceOwner = schema::PropertyOwnerType::k1;
// Stands in for the device information when a caller has none.
constexpr const char* kNoDeviceInfo = "device";

// "<literal><error text>": how the facade reports the error side of a send.
SdkEventException errorException(const char* literal, const events::EventError& error) {
  QString text = QString::fromLatin1(literal) + QString::fromStdString(error.describe());
  // An engine restart ended the request: its callers tell the user nothing of it.
  if (error.kind == events::ErrorKind::Cancelled) return SdkEventException::cancelled(text);
  return SdkEventException(std::move(text));
}

// Whether an engine restart ended the request before its answer came.
bool endedByRestart(const SendResult& result) {
  return !result.has_value() && result.error().kind == events::ErrorKind::Cancelled;
}

// "Got unexcpected response Instance of '<type>' for <request>" (the engine API's wording).
SdkEventException unexpectedReplyException(const SendResult& result, const char* forRequest) {
  // The result must be on its success side here; callers return earlier on an error. The pointer
  // it holds may still be null, which reads as "null".
  const QString reply =
      *result ? QString::fromStdString((*result)->describe()) : QStringLiteral("null");
  return SdkEventException(QStringLiteral("Got unexcpected response ") + reply +
                           QString::fromLatin1(forRequest));
}

// Null stands for three cases alike: the send failed, the reply pointer is null, or the event has
// another type. A caller that must tell a failed send apart checks `has_value()` first. The
// returned pointer shares ownership, so the reply outlives the result it came from.
template <typename T>
std::shared_ptr<const T> replyOf(const SendResult& result) {
  if (!result.has_value()) return nullptr;
  return std::dynamic_pointer_cast<const T>(*result);
}

// `restart` and `logout` send this same request, so to the engine a logout is a restart; the two
// differ in how they report the reply.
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

// A login result names the user it concerns, exactly as the login named them. A result without
// a user (or without one of the two texts) cannot be told apart and counts as this user's.
bool concernsUser(const events::LoginResultEventT& result, const QString& tenantId,
                  const QString& userId) {
  if (!result.user) return true;
  // The comparison is exact, letter case included: a result for "Anna" does not concern a login as
  // "anna".
  if (result.user->userId && QString::fromStdString(*result.user->userId) != userId) return false;
  if (result.user->tenantId && QString::fromStdString(*result.user->tenantId) != tenantId) {
    return false;
  }
  return true;
}

// An absent text reads as none without quotes, so it stays distinct from a user whose name is
// "none".
QString quoted(const std::optional<std::string>& text) {
  return text ? QLatin1Char('"') + QString::fromStdString(*text) + QLatin1Char('"')
              : QStringLiteral("none");
}

// Works for request types that have the same user, code, PIN and flag fields. The event gets its
// own UTF-8 copies of the code and the PIN, which the caller has to wipe besides its own
// parameters.
template <typename Event>
Event activationEvent(const QString& activationCode, bool flag, const QString& pin,
                      const QString& tenantId, const QString& userId) {
  Event event;
  event.user = userIdentifier(tenantId, userId);
  event.activationCode = secretUtf8(activationCode);
  event.pin = secretUtf8(pin);
  event.activationFlag = flag;
  return event;
}

}  // namespace

// `latestUserKey` is the data entry key under which `writeLatestUser` stores the user's id after a
// login or an activation.
CorvexRepo::CorvexRepo(CorvexApi& api, QString latestUserKey)
    : api_(api), latestUserKey_(std::move(latestUserKey)) {}

QCoro::Task<RepoResult<SdkInitResponseModel>> CorvexRepo::init(CxSdkInitModel model) {
  auto event = StartEventBuilder::buildStartEvent(model);
  // The model is checked before anything is cancelled, so a model that cannot be used leaves the
  // pending requests running.
  if (!event) co_return RepoResult<SdkInitResponseModel>::failure(event.error());
  // Comes before the send, so that the start request is not itself among the requests it ends.
  api_.cancelPendingRequests(CxWrapperApiImpl::PendingRequests::all);
  auto sending = api_.send(*event);
  const SendResult result = co_await sending;
  co_return startResponse<events::StartResultEventT>(result, "SDK init error", "SDK init success",
                                                     &SdkInitResponseModel::fromEvent);
}

// Sends what `logout` sends, but reports a failed send or an unexpected reply as a failure with an
// exception, where `logout` gives null.
QCoro::Task<RepoResult<SdkInitResponseModel>> CorvexRepo::restart(QString windowsAppName,
                                                                  QString locale, int majorVersion,
                                                                  int windowsMinorVersion,
                                                                  int buildNumber) {
  const events::RestartEventT event =
      restartEvent(windowsAppName, locale, majorVersion, windowsMinorVersion, buildNumber);
  // Nothing asked of the engine before its restart will be answered.
  api_.cancelPendingRequests(CxWrapperApiImpl::PendingRequests::all);
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  co_return startResponse<events::RestartResultEventT>(
      result, "SDK restart error", "SDK restart success", &SdkInitResponseModel::fromRestartEvent);
}

// Common end of `init` and `restart`. `Reply` and `map` belong together: `map` takes the very type
// that `replyOf` looks for. A failed send and a failed mapping carry their own text into the
// exception, while a reply of another type gives a default one.
template <typename Reply>
RepoResult<SdkInitResponseModel> CorvexRepo::startResponse(
    const SendResult& result, const char* errorLine, std::string_view successLine,
    std::expected<SdkInitResponseModel, ModelException> (*map)(const Reply&)) {
  if (!result.has_value()) {
    qDebug() << errorLine;
    return RepoResult<SdkInitResponseModel>::failure(
        SdkEventException(QString::fromStdString(result.error().describe())));
  }
  const auto reply = replyOf<Reply>(result);
  if (!reply) return RepoResult<SdkInitResponseModel>::failure(SdkEventException());
  // Written as soon as the reply has the right type and before it is mapped, so the line says that
  // the engine answered, not that the model could be read.
  api_.printLog(kLogTag, successLine);
  auto model = map(*reply);
  if (!model) {
    return RepoResult<SdkInitResponseModel>::failure(SdkEventException(model.error().toString()));
  }
  return std::move(*model);
}

QCoro::Task<std::shared_ptr<const events::RestartResultEventT>> CorvexRepo::logout(
    QString windowsAppName, QString locale, int majorVersion, int windowsMinorVersion,
    int buildNumber) {
  const events::RestartEventT event =
      restartEvent(windowsAppName, locale, majorVersion, windowsMinorVersion, buildNumber);
  // Nothing asked of the engine before its restart will be answered.
  api_.cancelPendingRequests(CxWrapperApiImpl::PendingRequests::all);
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  // Null covers a failed send and a reply of another type. The two differ in what the engine is
  // told: a cancel goes out after the unexpected reply, none after the failed send.
  if (!result.has_value()) co_return std::shared_ptr<const events::RestartResultEventT>();
  auto reply = replyOf<events::RestartResultEventT>(result);
  if (!reply) {
    (void)cancelEvent();
    co_return std::shared_ptr<const events::RestartResultEventT>();
  }
  co_return reply;
}

// Builds the result form on `loginWithPin`, whose null carries no reason, so the failure is a
// default exception. `CorvexRepo` goes the other way and builds `loginWithPin` on its own
// `loginWithPinResult`. One class must not combine both directions, or each method would call the
// other without end.
QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
SdkHandlerRepo::loginWithPinResult(QStringList pin, QString tenantId, QString userId) {
  using Result = RepoResult<std::shared_ptr<const events::LoginResultEventT>>;
  auto loggingIn = loginWithPin(std::move(pin), std::move(tenantId), std::move(userId));
  std::shared_ptr<const events::LoginResultEventT> reply = co_await loggingIn;
  if (!reply) co_return Result::failure(SdkEventException());
  co_return reply;
}

// Drops the reason of a failure: a cancelled login, a result for another user and a missing reply
// all come back as null.
QCoro::Task<std::shared_ptr<const events::LoginResultEventT>> CorvexRepo::loginWithPin(
    QStringList pin, QString tenantId, QString userId) {
  auto loggingIn = loginWithPinResult(std::move(pin), std::move(tenantId), std::move(userId));
  const RepoResult<std::shared_ptr<const events::LoginResultEventT>> result = co_await loggingIn;
  if (!result.has_value()) co_return std::shared_ptr<const events::LoginResultEventT>();
  co_return *result;
}

QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
CorvexRepo::loginWithPinResult(QStringList pin, QString tenantId, QString userId) {
  using Result = RepoResult<std::shared_ptr<const events::LoginResultEventT>>;
  // `tenantId` and `userId` are not moved away, because they are needed again after the wait, to
  // match the result to this login and to store the latest user.
  events::LoginEventT event = LoginEventBuilder::build(pin, tenantId, userId);
  // The send hands the serialised request over before its first wait: no copy of the PIN needs
  // to outlive this point.
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.pin);
  wipe(pin);
  const SendResult result = co_await sent;
  std::optional<SdkEventException> failure;
  // A cancelled send becomes a failure with a text. Another send error leaves `reply` null and
  // ends below as a success that holds null, so callers must test the pointer as well as the
  // result.
  if (!result.has_value() && result.error().kind == events::ErrorKind::Cancelled) {
    failure = SdkEventException::cancelled(QStringLiteral("LoginEventT cancelled: ") +
                                           QString::fromStdString(result.error().message));
  }
  std::shared_ptr<const events::LoginResultEventT> reply;
  if (!failure) reply = replyOf<events::LoginResultEventT>(result);
  // The first login result ends the login. One for somebody else (another tenant, another
  // spelling of the name) cannot tell how this login went, so the login fails and says why
  // instead of waiting for a result that may never come.
  if (reply && !concernsUser(*reply, tenantId, userId)) {
    // `reply->user` is set here, since `concernsUser` returns true without one. The four texts go
    // into a single `arg` call, which replaces the markers in one pass: a name that contains "%1"
    // is not filled in again.
    failure = SdkEventException(
        QStringLiteral("LoginEventT failed: the login result names tenant %1, user %2, not "
                       "tenant \"%3\", user \"%4\" who is logging in")
            .arg(quoted(reply->user->tenantId), quoted(reply->user->userId), tenantId, userId));
  }
  if (failure) {
    // Needs a variable of its own, because the view handed to `printLog` borrows its bytes.
    const QByteArray text = failure->toString().toUtf8();
    api_.printLog(kLogTag,
                  std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    qWarning().noquote() << failure->toString();
    co_return Result::failure(std::move(*failure));
  }
  if (!reply) co_return std::shared_ptr<const events::LoginResultEventT>();
  // Reached with a login result that concerns this user. What the result says about the login is
  // left to the caller to judge.
  writeLatestUser(userId);
  co_return reply;
}

// Like `loginWithPin`, reduces a failure to null; a caller that needs the reason uses
// `changePinResult`.
QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> CorvexRepo::changePin(
    QStringList currentPin, QStringList newPin) {
  auto changing = changePinResult(std::move(currentPin), std::move(newPin));
  const RepoResult<std::shared_ptr<const events::ChangePinResultEventT>> result = co_await changing;
  if (!result.has_value()) co_return std::shared_ptr<const events::ChangePinResultEventT>();
  co_return *result;
}

QCoro::Task<RepoResult<std::shared_ptr<const events::ChangePinResultEventT>>>
CorvexRepo::changePinResult(QStringList currentPin, QStringList newPin) {
  using Result = RepoResult<std::shared_ptr<const events::ChangePinResultEventT>>;
  // Nobody takes the engine's request for the new PIN: the answer goes out right away.
  (void)api_.send(events::StartChangePinEventT());
  // Sent after the start event, and its reply is the one awaited. Both PINs exist twice from here
  // on, as UTF-8 in the event and as the two parameters, hence the four wipes once the send has
  // taken the event over.
  events::ProvideSetNewPinEventT event = ProvideSetNewPinEventBuilder::build(currentPin, newPin);
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.currentPin);
  wipe(event.newPin);
  wipe(currentPin);
  wipe(newPin);
  const SendResult result = co_await sent;
  // As with the login, a cancelled request alone becomes a failure. After another send error or a
  // reply of another type the result is a success that holds null.
  if (!result.has_value() && result.error().kind == events::ErrorKind::Cancelled) {
    co_return Result::failure(errorException("ProvideSetNewPinEventT: ", result.error()));
  }
  co_return replyOf<events::ChangePinResultEventT>(result);
}

// Same scheme as the login's result form in this class: the null from `changePin` becomes a
// failure with a default exception.
QCoro::Task<RepoResult<std::shared_ptr<const events::ChangePinResultEventT>>>
SdkHandlerRepo::changePinResult(QStringList currentPin, QStringList newPin) {
  using Result = RepoResult<std::shared_ptr<const events::ChangePinResultEventT>>;
  auto changing = changePin(std::move(currentPin), std::move(newPin));
  std::shared_ptr<const events::ChangePinResultEventT> reply = co_await changing;
  if (!reply) co_return Result::failure(SdkEventException());
  co_return reply;
}

// Differs from `activateMultiUserWithPinFlow` in the request type alone. Neither is a coroutine:
// they move the secrets into `activate` and hand on its task, so no further copy waits in a frame
// of their own.
QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
CorvexRepo::activateWithPinFlow(QString activationCode, bool flag, QString pin, QString tenantId,
                                QString userId) {
  return activate<events::ActivateEventT>(std::move(activationCode), flag, std::move(pin),
                                          std::move(tenantId), std::move(userId));
}

QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
CorvexRepo::activateMultiUserWithPinFlow(QString activationCode, bool flag, QString pin,
                                         QString tenantId, QString userId) {
  return activate<events::AddUserEventT>(std::move(activationCode), flag, std::move(pin),
                                         std::move(tenantId), std::move(userId));
}

template <typename Request>
QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>> CorvexRepo::activate(
    QString activationCode, bool flag, QString pin, QString tenantId, QString userId) {
  auto event = activationEvent<Request>(activationCode, flag, pin, tenantId, userId);
  // The send has to start before the wipes, since it reads the event, and the wipes have to come
  // before the wait, or the PIN and the code would stay in memory until the engine answers.
  QCoro::Task<SendResult> sent = api_.send(event);
  wipe(event.pin);
  wipe(event.activationCode);
  wipe(pin);
  wipe(activationCode);
  const SendResult result = co_await sent;
  if (!result.has_value()) {
    co_return RepoResult<std::shared_ptr<const events::LoginResultEventT>>::failure(
        errorException("ActivateEventT failed with error: ", result.error()));
  }
  auto reply = replyOf<events::LoginResultEventT>(result);
  // `userId` is stored when a login result came back. A reply of another type gives a success that
  // holds null and stores nothing.
  if (reply) writeLatestUser(userId);
  co_return reply;
}

// Deletes a user in two exchanges: the engine answers the start event by asking for the user, and
// `provideUserIdToDelete` names it and awaits the outcome. A failure means that a send failed;
// false means that the engine answered otherwise than expected or with a status other than ok.
QCoro::Task<RepoResult<bool>> CorvexRepo::removeUser(QString tenantId, QString userId) {
  // The temporary event is gone after this statement, while the task may still be waiting. That
  // works because the send serialises the event before its first wait.
  auto sending = api_.send(events::StartDeleteUserEventT());
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("DeleteUserEventT failed with error: ", result.error()));
  }
  // The engine has to ask for the user before one is named. After another reply the deletion is
  // called off, and the second event is not sent.
  if (!replyOf<events::StartSetUserIdToDeleteEventT>(result)) {
    (void)cancelEvent();
    co_return false;
  }
  auto providing = provideUserIdToDelete(std::move(tenantId), std::move(userId));
  auto provided = co_await providing;
  co_return provided;
}

QCoro::Task<RepoResult<bool>> CorvexRepo::provideUserIdToDelete(QString tenantId, QString userId) {
  events::ProvideSetUserIdToDeleteEventT event;
  event.user = userIdentifier(tenantId, userId);
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("DeleteUserEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::DeleteUserResultEventT>(result);
  // A reply of another type and a status other than ok end alike, with a cancel and false.
  if (reply && statusIs(*reply, schema::StatusType::ok)) co_return true;
  (void)cancelEvent();
  co_return false;
}

// The send starts with the call. Callers in this class drop the task, so they neither wait for the
// cancel nor learn how it ended.
QCoro::Task<SendResult> CorvexRepo::cancelEvent() { return api_.send(events::CancelEventT()); }

// Separates a request that went wrong from an entry that is not there: a failed send or a reply of
// another type is a failure, a missing entry is a success without a text.
QCoro::Task<RepoResult<std::optional<QString>>> CorvexRepo::getDataEntry(QString key) {
  events::GetDataEntryEventT event;
  event.entryKey = key.toStdString();
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<std::optional<QString>>::failure(
        errorException("GetDataEntryEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::GetDataEntryResultEventT>(result);
  if (!reply) {
    co_return RepoResult<std::optional<QString>>::failure(
        unexpectedReplyException(result, " for GetDataEntryEventT"));
  }
  // A status other than 0 also reads as no entry. A stored empty text passes this test and comes
  // back as an empty string, not as nothing.
  if (!statusIs(*reply, static_cast<schema::DataModelRequestStatus>(0)) || !reply->entryValue) {
    co_return std::optional<QString>();
  }
  co_return std::optional<QString>(QString::fromStdString(*reply->entryValue));
}

QCoro::Task<RepoResult<bool>> CorvexRepo::setDataEntry(QString key, QString value) {
  events::SetDataEntryEventT event;
  event.entryKey = key.toStdString();
  event.entryValue = value.toStdString();
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("SetDataEntryEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::SetDataEntryResultEventT>(result);
  if (!reply) {
    co_return RepoResult<bool>::failure(
        unexpectedReplyException(result, " for SetDataEntryEventT"));
  }
  // False means that the engine answered but with a status other than 0; a failed send and a reply
  // of another type were reported as failures above.
  co_return statusIs(*reply, static_cast<schema::DataModelRequestStatus>(0));
}

// Yields whether the engine holds a usable device name afterwards, not the name itself. An empty
// stored name is replaced by one made from `deviceInfo`, a name without the product word is stored
// again with the prefix, and any other is left alone. A failed send gives false, while bytes that
// are not UTF-8 give a failure.
QCoro::Task<RepoResult<bool>> CorvexRepo::getDeviceNameFromServer(QString deviceInfo) {
  events::GetPropertyEventT event;
  event.propertyName = std::string(kDeviceNameProperty);
  event.propertyOwner = kDeviceNameOwner;
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    qDebug() << "Failed to get device name";
    // A restart ended the request: the new engine has nothing to cancel.
    if (!endedByRestart(result)) (void)cancelEvent();
    co_return false;
  }
  const auto reply = replyOf<events::GetPropertyResultEventT>(result);
  if (!reply) {
    (void)cancelEvent();
    co_return false;
  }
  // Only the value counts, whatever the status: a reply without one reads as no name.
  std::string bytes;
  if (reply->propertyValue)
    bytes.assign(reply->propertyValue->begin(), reply->propertyValue->end());
  // Tested before the conversion, because `fromStdString` replaces invalid bytes instead of
  // failing, and the altered name could then be written back below. An absent value leaves `bytes`
  // empty, which is valid and counts as no name.
  if (!events::isValidUtf8(bytes)) {
    co_return RepoResult<bool>::failure(
        SdkEventException(QStringLiteral("The stored device name is not valid UTF-8")));
  }
  const QString stored = QString::fromStdString(bytes);
  if (stored.isEmpty()) {
    // With `deviceInfo` "PC7" the stored name becomes the prefix followed by "PC7"; with an empty
    // one it becomes the prefix followed by "device".
    auto writing = setDeviceName(std::move(deviceInfo), std::nullopt);
    const bool written = co_await writing;
    co_return written;
  }
  // The search respects letter case. `kDeviceNamePrefix` has to contain `kProductWord`: otherwise
  // the name written here would fail this test again, and each call would put another prefix in
  // front of it.
  if (!stored.contains(QLatin1String(kProductWord))) {
    auto writing = setDeviceName(std::nullopt, QLatin1String(kDeviceNamePrefix) + stored);
    const bool written = co_await writing;
    co_return written;
  }
  co_return true;
}

// A `deviceName` that is not empty wins and is stored as given, without a prefix; a caller that
// wants one adds it, as `getDeviceNameFromServer` does. Otherwise the name is the prefix and the
// device information.
QCoro::Task<bool> CorvexRepo::setDeviceName(std::optional<QString> deviceInfo,
                                            std::optional<QString> deviceName) {
  QString name;
  if (deviceName && !deviceName->isEmpty()) {
    name = *deviceName;
  } else {
    // Without any information the name still says something: never "Rododez-null".
    const bool hasInfo = deviceInfo && !deviceInfo->isEmpty();
    name = QLatin1String(kDeviceNamePrefix) +
           (hasInfo ? *deviceInfo : QString::fromLatin1(kNoDeviceInfo));
  }
  const QByteArray utf8 = name.toUtf8();
  events::SetPropertyEventT event;
  event.propertyName = std::string(kDeviceNameProperty);
  // Stored as plain UTF-8 bytes, the form that `getDeviceNameFromServer` checks and decodes when
  // it reads the property back.
  event.propertyValue = std::vector<std::uint8_t>(utf8.begin(), utf8.end());
  event.propertyType = kPropertyValueType;
  event.propertyOwner = kDeviceNameOwner;
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    qDebug() << "Failed to set device name";
    // A restart ended the request: the new engine has nothing to cancel.
    if (!endedByRestart(result)) (void)cancelEvent();
    co_return false;
  }
  // A successful send can still hold a null pointer, so it is tested before `describe` is called.
  const std::string replyText = *result ? (*result)->describe() : std::string("null");
  qDebug() << "Success in set device name" << name << replyText.c_str();
  const auto reply = replyOf<events::SetPropertyResultEventT>(result);
  if (reply && statusIs(*reply, kStatusOk)) co_return true;
  (void)cancelEvent();
  co_return false;
}

// Encodes the id's UTF-8 bytes as Base64 text with padding and returns the characters as bytes:
// "abc" becomes the four bytes of "YWJj", "ab" those of "YWI=". An empty id gives an empty vector.
std::vector<std::uint8_t> CorvexRepo::encodedTransactionId(const QString& transactionId) {
  const QByteArray base64 = transactionId.toUtf8().toBase64();
  return std::vector<std::uint8_t>(base64.begin(), base64.end());
}

QCoro::Task<bool> CorvexRepo::sendLoginTransaction(QString transactionId) {
  events::SetPropertyEventT event;
  event.propertyName = std::string(kTransactionNonceProperty);
  event.propertyValue = encodedTransactionId(transactionId);
  event.propertyType = kPropertyValueType;
  event.propertyOwner = kTransactionNonceOwner;
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  // A failed send ends here with no cancel, unlike in `setDeviceName`, which sends one unless a
  // restart ended the request.
  if (!result.has_value()) co_return false;
  const auto reply = replyOf<events::SetPropertyResultEventT>(result);
  if (reply && statusIs(*reply, kStatusOk)) co_return true;
  (void)cancelEvent();
  co_return false;
}

QCoro::Task<RepoResult<bool>> CorvexRepo::setAuthCode(QString authCode, QString clientId,
                                                      QString tenantId) {
  // A redirect without a code cannot sign anybody in; the engine need not be asked.
  if (authCode.isEmpty()) co_return false;
  events::SetAuthorisationCodeEventT event;
  event.tenantId = tenantId.toStdString();
  event.authenticationMode = schema::AuthenticationMode::k0;
  event.authorisationCode = authCode.toStdString();
  event.clientId = clientId.toStdString();
  QCoro::Task<SendResult> sent = api_.send(event);
  // The optional was filled above, so it can be dereferenced. The send has already serialised the
  // event, which makes its copy and the parameter the two to overwrite before the wait.
  wipe(*event.authorisationCode);
  wipe(authCode);
  const SendResult result = co_await sent;
  if (!result.has_value()) {
    co_return RepoResult<bool>::failure(
        errorException("SetAuthorisationCodeEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::SetAuthorisationCodeResultEventT>(result);
  // A null or different reply reads as false, just like a status other than ok; a failure is kept
  // for a send that went wrong.
  co_return reply&& statusIs(*reply, kStatusOk);
}

QCoro::Task<RepoResult<IamTokenClaims>> CorvexRepo::getIamAccessTokenClaims() {
  auto sending = api_.send(events::GetIamAccessTokenClaimsEventT());
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<IamTokenClaims>::failure(
        errorException("GetIamAccessTokenClaimsEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::GetIamAccessTokenClaimsResultEventT>(result);
  if (!reply) co_return RepoResult<IamTokenClaims>::failure(SdkEventException());
  // The claims list is what counts, not the status: an engine that is not signed in sends none.
  qDebug() << "GetIamAccessTokenClaims success!";
  // Keeps the order in which names first appear. A reply without a claims list gives an empty
  // list, which is a success.
  IamTokenClaims claims;
  if (reply->claims) {
    for (const events::LoginTokenClaimT& claim : *reply->claims) {
      // A claim without a name has nothing to be found by and is left out, while one without a
      // value keeps its place with an empty optional.
      if (!claim.name) continue;
      const QString name = QString::fromStdString(*claim.name);
      const std::optional<QString> value =
          claim.value ? std::optional(QString::fromStdString(*claim.value)) : std::nullopt;
      // The claims a=1, b=2, a=3 end as a=3, b=2: the third finds the entry of the first and
      // replaces its value where it stands.
      auto existing =
          std::ranges::find_if(claims, [&name](const auto& entry) { return entry.first == name; });
      if (existing != claims.end()) {
        existing->second = value;  // a later claim of the same name wins, in the first place
      } else {
        claims.append({name, value});
      }
    }
  }
  co_return claims;
}

// Asks for a token for the fixed audience `kAccessTokenAudience`. A success without a text means
// that the engine answered but sent no token; a failed send or a reply of another type is a
// failure.
QCoro::Task<RepoResult<std::optional<QString>>> CorvexRepo::getAccessToken() {
  events::ExchangeIamTokenEventT event;
  event.audience = std::string(kAccessTokenAudience);
  event.bool3 = false;
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<std::optional<QString>>::failure(
        errorException("ExchangeIamTokenEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::ExchangeIamTokenResultEventT>(result);
  if (!reply) {
    co_return RepoResult<std::optional<QString>>::failure(
        unexpectedReplyException(result, " for ExchangeIamTokenEventT"));
  }
  // The token is what counts, not the status: an engine that is not signed in sends none.
  if (!reply->token) co_return std::optional<QString>();
  co_return std::optional<QString>(QString::fromStdString(*reply->token));
}

QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>>
CorvexRepo::getVyrClientData(QString tenantId) {
  events::GetVyrClientDataEventT event;
  event.tenantId = tenantId.toStdString();
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  // Null does not say whether the send failed or the engine replied with something else.
  co_return replyOf<events::GetVyrClientDataResultEventT>(result);
}

QCoro::Task<bool> CorvexRepo::clearIamTokenCache(UserIdModel user) {
  events::ClearIamTokenCacheEventT event;
  // A missing tenant or user id is sent as an empty text, because `userIdentifier` needs both.
  event.user = userIdentifier(user.tenantId.value_or(QString()), user.userId.value_or(QString()));
  event.clearBehavior = schema::ClearIamTokenCacheClearbehavior::k0;
  auto sending = api_.send(event);
  const SendResult result = co_await sending;
  // True says that the engine answered with the expected event; the content of that answer is not
  // looked at.
  co_return replyOf<events::ClearIamTokenCacheResultEventT>(result) != nullptr;
}

QCoro::Task<RepoResult<HttpResponseModel>> CorvexRepo::createHttpRequest(HttpRequestModel request) {
  // The body exists twice from here on, in the event and in `request`, and both are wiped once the
  // send has started.
  auto event = request.toEvent();
  auto sending = api_.send(event);
  // A posted form can carry a PIN or a one-time code: the request was serialised by the send, so
  // no copy of the body outlives this point.
  wipe(event.body);
  if (request.body) wipe(*request.body);
  const SendResult result = co_await sending;
  if (!result.has_value()) {
    co_return RepoResult<HttpResponseModel>::failure(
        errorException("CreateHttpCommonRequestEventT failed with error: ", result.error()));
  }
  const auto reply = replyOf<events::CreateHttpCommonRequestResultEventT>(result);
  if (!reply) {
    co_return RepoResult<HttpResponseModel>::failure(
        unexpectedReplyException(result, " for CreateHttpCommonRequestEventT"));
  }
  // A reply of the right type can still be unreadable. The failure then joins the reader's error
  // and the reply's text form, so that the message shows what was received.
  auto model = HttpResponseModel::fromEvent(*reply);
  if (!model) {
    co_return RepoResult<HttpResponseModel>::failure(SdkEventException(
        QStringLiteral("Error: ") + model.error() + QStringLiteral(", while parsing response ") +
        QString::fromStdString(reply->describe()) +
        QStringLiteral(" for CreateHttpCommonRequestEventT")));
  }
  co_return std::move(*model);
}

QCoro::Task<std::shared_ptr<const events::UpdateInformationEventT>>
CorvexRepo::getUpdateInformation() {
  auto sending = api_.send(events::GetUpdateInformationEventT());
  const SendResult result = co_await sending;
  // A failed send and a reply of another type both come back as null.
  co_return replyOf<events::UpdateInformationEventT>(result);
}

// `TmsBannerType::transaction()` starts a transaction; every other banner type starts a display
// message.
void CorvexRepo::startTransaction(TmsBannerType bannerType) {
  // Handed over before this returns; nobody waits for what the engine sends next.
  if (bannerType == TmsBannerType::transaction()) {
    (void)api_.send(events::StartTransactionEventT());
  } else {
    (void)api_.send(events::StartDisplayMessageEventT());
  }
}

void CorvexRepo::triggerDisplayConfirmation(DisplayConfirmationRequestModel model) {
  // The event is a local that is gone when the method returns, which relies on the send
  // serialising it at once.
  events::DisplayConfirmationEventT event;
  event.confirmationType = model.confirmationType;
  event.text = model.text.toStdString();
  (void)api_.send(event);
}

// `setDataEntry` takes its arguments by value, so the write keeps its own copy of `userId` and
// does not depend on the caller's text, which may be gone before the engine answers.
void CorvexRepo::writeLatestUser(const QString& userId) {
  // Started, not awaited: the caller gets its result before the engine has answered the write,
  // and a failed write is reported nowhere.
  (void)setDataEntry(latestUserKey_, userId);
}

}  // namespace rododez::bridge
