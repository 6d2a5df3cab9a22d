#pragma once

#include "bridge/api/cx_wrapper_api.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/domain/repo_result.h"
#include "bridge/exception/sdk_event_exception.h"
#include "bridge/model/cx_sdk_init_model.h"
#include "bridge/model/http_models.h"
#include "bridge/model/sdk_init_response_model.h"
#include "bridge/model/tms_models.h"
#include "core_activation_objects.h"
#include "core_identity_tokens_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"
#include "core_update_objects.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rododez::bridge {

// The claims of the engine's identity access token: name and value (possibly absent), in the
// order the engine gave them, each name once.
using IamTokenClaims = QList<std::pair<QString, std::optional<QString>>>;

// The engine's operations as the rest of the program sees them; the service registry holds the
// facade under this type. Every operation runs on the UI thread and may be in flight alongside
// any other. Parameters are taken by value: the operations are coroutines and outlive the call.
//
// Results: a RepoResult fails with an SdkEventException (init also with the start model's
// ModelException); a null pointer or an empty optional means "nothing".
class SdkHandlerRepo {
 public:
  virtual ~SdkHandlerRepo() = default;

  // Starts the engine (id 46, synchronous).
  virtual QCoro::Task<RepoResult<SdkInitResponseModel>> init(CxSdkInitModel model) = 0;

  // Restarts the engine (id 47, synchronous).
  virtual QCoro::Task<RepoResult<SdkInitResponseModel>> restart(QString windowsAppName,
                                                                QString locale, int majorVersion,
                                                                int windowsMinorVersion,
                                                                int buildNumber) = 0;

  // Restarts the engine to log the user out; the restart result, or null. Never fails.
  virtual QCoro::Task<std::shared_ptr<const events::RestartResultEventT>> logout(
      QString windowsAppName, QString locale, int majorVersion, int windowsMinorVersion,
      int buildNumber) = 0;

  // PIN login (id 27, waits for 53); the login result for that user, or null. Never fails.
  virtual QCoro::Task<std::shared_ptr<const events::LoginResultEventT>> loginWithPin(
      QStringList pin, QString tenantId, QString userId) = 0;

  // The same login with its failure spelt out: a result for another user, or a login an engine
  // restart ended (a cancelled `SdkEventException`). By default `loginWithPin`, whose null
  // result is a failure without text.
  virtual QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
  loginWithPinResult(QStringList pin, QString tenantId, QString userId);

  // PIN change (id 19 unawaited, then id 20, waits for 55); the result, or null. Never fails.
  virtual QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> changePin(
      QStringList currentPin, QStringList newPin) = 0;

  // The same PIN change, failing (with a cancelled `SdkEventException`) when an engine restart
  // ended it. By default `changePin`, whose null result is a failure without text.
  virtual QCoro::Task<RepoResult<std::shared_ptr<const events::ChangePinResultEventT>>>
  changePinResult(QStringList currentPin, QStringList newPin);

  // Enrols the first user (id 226, synchronous); the login result, or null.
  virtual QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
  activateWithPinFlow(QString activationCode, bool flag, QString pin, QString tenantId,
                      QString userId) = 0;

  // Enrols a further user (id 229, synchronous); the login result, or null.
  virtual QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
  activateMultiUserWithPinFlow(QString activationCode, bool flag, QString pin, QString tenantId,
                               QString userId) = 0;

  // The engine's user-removal dialogue (id 11, waits for 34, then provideUserIdToDelete).
  virtual QCoro::Task<RepoResult<bool>> removeUser(QString tenantId, QString userId) = 0;

  // Names the user to remove (id 12, waits for 35); true when the engine removed it.
  virtual QCoro::Task<RepoResult<bool>> provideUserIdToDelete(QString tenantId, QString userId) = 0;

  // Sends the cancel event (id 1). Nobody needs to await the result.
  virtual QCoro::Task<SendResult> cancelEvent() = 0;

  // A data entry's text (id 90), or nothing when the engine has no such entry.
  virtual QCoro::Task<RepoResult<std::optional<QString>>> getDataEntry(QString key) = 0;

  // Writes a data entry (id 92); true when the engine stored it.
  virtual QCoro::Task<RepoResult<bool>> setDataEntry(QString key, QString value) = 0;

  // Reads the device-name property (id 49) and, when it lacks the product word or is missing,
  // writes it (prefixed, or "Rododez-" + deviceInfo). True when nothing needed writing or the
  // write succeeded; false on an engine error, a failed read or a failed write. Fails only when
  // the stored name is not UTF-8.
  virtual QCoro::Task<RepoResult<bool>> getDeviceNameFromServer(QString deviceInfo) = 0;

  // Writes the device-name property (id 50): deviceName when it is not empty, else "Rododez-"
  // followed by deviceInfo (or by "device" when that is missing too). True when stored.
  virtual QCoro::Task<bool> setDeviceName(std::optional<QString> deviceInfo,
                                          std::optional<QString> deviceName) = 0;

  // Writes the login transaction number (id 50, "QV.fcmQrCodeNonce"); true when stored.
  virtual QCoro::Task<bool> sendLoginTransaction(QString transactionId) = 0;

  // Hands the identity provider's authorisation code to the engine (id 211); true when the
  // engine accepted it. An empty code is refused here (false) without asking the engine.
  virtual QCoro::Task<RepoResult<bool>> setAuthCode(QString authCode, QString clientId,
                                                    QString tenantId) = 0;

  // The claims of the engine's identity access token (id 207). Fails on an engine error, a
  // reply of another class or a status other than success.
  virtual QCoro::Task<RepoResult<IamTokenClaims>> getIamAccessTokenClaims() = 0;

  // An access token for the form flow (id 224); nothing when the engine gave none or did not
  // report success.
  virtual QCoro::Task<RepoResult<std::optional<QString>>> getAccessToken() = 0;

  // The engine's client data for the identity server (id 209), or null.
  virtual QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>> getVyrClientData(
      QString tenantId) = 0;

  // Clears the engine's identity token cache for the user (id 202); true when it did.
  virtual QCoro::Task<bool> clearIamTokenCache(UserIdModel user) = 0;

  // Has the engine perform an HTTP request (id 147). A timed-out or refused request is a
  // response with the matching status, not a failure.
  virtual QCoro::Task<RepoResult<HttpResponseModel>> createHttpRequest(
      HttpRequestModel request) = 0;

  // The engine's update information (id 21), or null.
  virtual QCoro::Task<std::shared_ptr<const events::UpdateInformationEventT>>
  getUpdateInformation() = 0;

  // Asks the engine for the announced transaction (id 14) or display message (id 13); the
  // content arrives as notifications. Returns at once.
  virtual void startTransaction(TmsBannerType bannerType) = 0;

  // Sends the user's answer to a confirmation request (id 16). Returns at once; the end of the
  // transaction arrives as a notification.
  virtual void triggerDisplayConfirmation(DisplayConfirmationRequestModel model) = 0;
};

// The facade over the native engine. It keeps no state beyond the engine API (not owned) and
// the key of the most-recent-user data entry.
class CorvexRepo final : public SdkHandlerRepo {
 public:
  explicit CorvexRepo(CorvexApi& api, QString latestUserKey = QString(kLatestUserKey));

  QCoro::Task<RepoResult<SdkInitResponseModel>> init(CxSdkInitModel model) override;
  QCoro::Task<RepoResult<SdkInitResponseModel>> restart(QString windowsAppName, QString locale,
                                                        int majorVersion, int windowsMinorVersion,
                                                        int buildNumber) override;
  QCoro::Task<std::shared_ptr<const events::RestartResultEventT>> logout(QString windowsAppName,
                                                                         QString locale,
                                                                         int majorVersion,
                                                                         int windowsMinorVersion,
                                                                         int buildNumber) override;
  QCoro::Task<std::shared_ptr<const events::LoginResultEventT>> loginWithPin(
      QStringList pin, QString tenantId, QString userId) override;
  QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> changePin(
      QStringList currentPin, QStringList newPin) override;
  QCoro::Task<RepoResult<std::shared_ptr<const events::ChangePinResultEventT>>> changePinResult(
      QStringList currentPin, QStringList newPin) override;
  QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>> activateWithPinFlow(
      QString activationCode, bool flag, QString pin, QString tenantId, QString userId) override;
  QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
  activateMultiUserWithPinFlow(QString activationCode, bool flag, QString pin, QString tenantId,
                               QString userId) override;
  QCoro::Task<RepoResult<bool>> removeUser(QString tenantId, QString userId) override;
  QCoro::Task<RepoResult<bool>> provideUserIdToDelete(QString tenantId, QString userId) override;
  QCoro::Task<SendResult> cancelEvent() override;
  QCoro::Task<RepoResult<std::optional<QString>>> getDataEntry(QString key) override;
  QCoro::Task<RepoResult<bool>> setDataEntry(QString key, QString value) override;
  QCoro::Task<RepoResult<bool>> getDeviceNameFromServer(QString deviceInfo) override;
  QCoro::Task<bool> setDeviceName(std::optional<QString> deviceInfo,
                                  std::optional<QString> deviceName) override;
  QCoro::Task<bool> sendLoginTransaction(QString transactionId) override;
  QCoro::Task<RepoResult<bool>> setAuthCode(QString authCode, QString clientId,
                                            QString tenantId) override;
  QCoro::Task<RepoResult<IamTokenClaims>> getIamAccessTokenClaims() override;
  QCoro::Task<RepoResult<std::optional<QString>>> getAccessToken() override;
  QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>> getVyrClientData(
      QString tenantId) override;
  QCoro::Task<bool> clearIamTokenCache(UserIdModel user) override;
  QCoro::Task<RepoResult<HttpResponseModel>> createHttpRequest(HttpRequestModel request) override;
  QCoro::Task<std::shared_ptr<const events::UpdateInformationEventT>> getUpdateInformation()
      override;
  void startTransaction(TmsBannerType bannerType) override;
  void triggerDisplayConfirmation(DisplayConfirmationRequestModel model) override;

  // The PIN login with its failure spelt out: the first login result ends it, and one that names
  // another user than the one logging in is a failure saying so; an engine restart while it
  // waits ends it as cancelled. Each failure's text goes to the engine log and standard error;
  // `loginWithPin` yields nothing for it.
  QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>> loginWithPinResult(
      QStringList pin, QString tenantId, QString userId) override;

  // The value of the transaction-number property: the character codes of the standard Base64
  // text of the number's UTF-8 bytes.
  static std::vector<std::uint8_t> encodedTransactionId(const QString& transactionId);

  [[nodiscard]] const QString& latestUserKey() const { return latestUserKey_; }

  static constexpr const char* kLatestUserKey = "latestUser";
  static constexpr std::string_view kLogTag = "CorvexRepo";
  static constexpr const char* kDeviceNameProperty = "QV.DeviceName";
  static constexpr const char* kTransactionNonceProperty = "QV.fcmQrCodeNonce";
  static constexpr const char* kDeviceNamePrefix = "Rododez-";
  static constexpr const char* kProductWord = "Rododez";
  static constexpr const char* kAccessTokenAudience = "IDPLogin";

 private:
  // Enrols a user with the given request (the first user, or a further one).
  template <typename Request>
  QCoro::Task<RepoResult<std::shared_ptr<const events::LoginResultEventT>>> activate(
      QString activationCode, bool flag, QString pin, QString tenantId, QString userId);

  // The start or restart reply as the start model, or the failure the facade reports for it.
  template <typename Reply>
  RepoResult<SdkInitResponseModel> startResponse(
      const SendResult& result, const char* errorLine, std::string_view successLine,
      std::expected<SdkInitResponseModel, ModelException> (*map)(const Reply&));

  // Starts writing the most-recent-user entry; its result is not observed.
  void writeLatestUser(const QString& userId);

  CorvexApi& api_;
  QString latestUserKey_;
};

}  // namespace rododez::bridge
