#pragma once

#include "bridge/api/cx_wrapper_api.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/domain/repo_result.h"
#include "bridge/exception/sdk_event_exception.h"
#include "bridge/model/cx_sdk_init_model.h"
#include "bridge/model/sdk_init_response_model.h"
#include "core_activation_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace rododez::bridge {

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

  // PIN change (id 19 unawaited, then id 20, waits for 55); the result, or null. Never fails.
  virtual QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> changePin(
      QStringList currentPin, QStringList newPin) = 0;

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
  virtual QCoro::Task<RepoResult<bool>> provideUserIdToDelete(QString tenantId,
                                                              QString userId) = 0;

  // Sends the cancel event (id 1). Nobody needs to await the result.
  virtual QCoro::Task<SendResult> cancelEvent() = 0;

  // A data entry's text (id 90), or nothing when the engine has no such entry.
  virtual QCoro::Task<RepoResult<std::optional<QString>>> getDataEntry(QString key) = 0;

  // Writes a data entry (id 92); true when the engine stored it.
  virtual QCoro::Task<RepoResult<bool>> setDataEntry(QString key, QString value) = 0;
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
  QCoro::Task<std::shared_ptr<const events::RestartResultEventT>> logout(
      QString windowsAppName, QString locale, int majorVersion, int windowsMinorVersion,
      int buildNumber) override;
  QCoro::Task<std::shared_ptr<const events::LoginResultEventT>> loginWithPin(
      QStringList pin, QString tenantId, QString userId) override;
  QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> changePin(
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

  [[nodiscard]] const QString& latestUserKey() const { return latestUserKey_; }

  static constexpr const char* kLatestUserKey = "latestUser";
  static constexpr std::string_view kLogTag = "CorvexRepo";

 private:
  // Starts writing the most-recent-user entry; its result is not observed.
  void writeLatestUser(const QString& userId);

  CorvexApi& api_;
  QString latestUserKey_;
};

}  // namespace rododez::bridge
