/*
 * Plays the engine for tests that need full control over when and how it replies. A test queues
 * answers for init and restart, fills the entry map and sets the callbacks, then runs the code
 * under test and reads the counters. Both start calls draw on one queue through next(), which may
 * wait on a timer, so delayed answers need a running event loop and an object that outlives them.
 * The other calls finish without waiting, from the map, a callback or a fixed value.
 */
#pragma once

#include "bridge/domain/corvex_repo.h"

#include <QMap>
#include <QTimer>

#include <QCoroTimer>

#include <deque>
#include <functional>

namespace rododez::shell::testing {

// A scripted engine repository for the state machine's edge cases (slow starts, odd answers)
// that the stand-in engine cannot be made to produce on demand.
class FakeRepo final : public bridge::SdkHandlerRepo {
 public:
  struct Answer {
    bridge::RepoResult<bridge::SdkInitResponseModel> result;
    // Zero or less answers without waiting.
    int delayMs = 0;
  };

  std::deque<Answer> answers;  // for init and restart, in call order
  // Read by getDataEntry and written by setDataEntry, so a test can prefill it or check what was
  // stored.
  QMap<QString, QString> entries;
  bool failEntryReads = false;
  // Counts calls as they are made, even those that find the queue empty; `answered` follows only
  // when a queued answer is handed out.
  int restarts = 0;
  int inits = 0;
  int answered = 0;  // starts and restarts answered so far
  // Answers the HTTP requests the engine would perform; absent: every request fails.
  std::function<bridge::RepoResult<bridge::HttpResponseModel>(bridge::HttpRequestModel&)> http;

  static bridge::SdkInitResponseModel loginRequired(QList<bridge::UserIdModel> users) {
    return {bridge::AuthState::loginRequired, std::move(users)};
  }
  static bridge::UserIdModel user(const QString& id, const QString& tenant = "tenant") {
    return {id, tenant};
  }

  QCoro::Task<bridge::RepoResult<bridge::SdkInitResponseModel>> init(
      bridge::CxSdkInitModel) override {
    // Counted before any wait, so a test can see that a start was asked for while its answer is
    // still pending.
    ++inits;
    auto answering = next();
    auto answer = co_await answering;
    co_return answer;
  }
  QCoro::Task<bridge::RepoResult<bridge::SdkInitResponseModel>> restart(QString, QString, int, int,
                                                                        int) override {
    ++restarts;
    auto answering = next();
    auto answer = co_await answering;
    co_return answer;
  }
  QCoro::Task<std::shared_ptr<const events::RestartResultEventT>> logout(QString, QString, int, int,
                                                                         int) override {
    co_return std::shared_ptr<const events::RestartResultEventT>();
  }
  QCoro::Task<std::shared_ptr<const events::LoginResultEventT>> loginWithPin(QStringList, QString,
                                                                             QString) override {
    co_return std::shared_ptr<const events::LoginResultEventT>();
  }
  QCoro::Task<std::shared_ptr<const events::ChangePinResultEventT>> changePin(
      QStringList, QStringList) override {
    co_return std::shared_ptr<const events::ChangePinResultEventT>();
  }
  QCoro::Task<bridge::RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
  activateWithPinFlow(QString, bool, QString, QString, QString) override {
    // The result is not a failure: it carries a null event, which callers must tell apart from a
    // failed call.
    co_return std::shared_ptr<const events::LoginResultEventT>();
  }
  QCoro::Task<bridge::RepoResult<std::shared_ptr<const events::LoginResultEventT>>>
  activateMultiUserWithPinFlow(QString, bool, QString, QString, QString) override {
    co_return std::shared_ptr<const events::LoginResultEventT>();
  }
  QCoro::Task<bridge::RepoResult<bool>> removeUser(QString, QString) override { co_return false; }
  QCoro::Task<bridge::RepoResult<bool>> provideUserIdToDelete(QString, QString) override {
    co_return false;
  }
  QCoro::Task<bridge::SendResult> cancelEvent() override { co_return bridge::SendResult{}; }
  QCoro::Task<bridge::RepoResult<std::optional<QString>>> getDataEntry(QString key) override {
    // Checked before the map, so reads fail even for stored keys; writes still succeed.
    if (failEntryReads) {
      co_return bridge::RepoResult<std::optional<QString>>::failure(
          bridge::SdkEventException(QStringLiteral("engine error")));
    }
    // A missing key is a successful read without a value, while a key stored with an empty text
    // gives a present, empty string.
    if (!entries.contains(key)) co_return std::optional<QString>();
    co_return std::optional<QString>(entries.value(key));
  }
  QCoro::Task<bridge::RepoResult<bool>> setDataEntry(QString key, QString value) override {
    // An existing key gets the new value.
    entries.insert(key, value);
    co_return true;
  }
  QCoro::Task<bridge::RepoResult<bool>> getDeviceNameFromServer(QString) override {
    co_return true;
  }
  QCoro::Task<bool> setDeviceName(std::optional<QString>, std::optional<QString>) override {
    co_return true;
  }
  QCoro::Task<bool> sendLoginTransaction(QString) override { co_return true; }
  QCoro::Task<bridge::RepoResult<bool>> setAuthCode(QString, QString, QString) override {
    co_return false;
  }
  QCoro::Task<bridge::RepoResult<bridge::IamTokenClaims>> getIamAccessTokenClaims() override {
    co_return bridge::IamTokenClaims();
  }
  QCoro::Task<bridge::RepoResult<std::optional<QString>>> getAccessToken() override {
    co_return std::optional<QString>();
  }
  QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>> getVyrClientData(
      QString) override {
    co_return std::shared_ptr<const events::GetVyrClientDataResultEventT>();
  }
  QCoro::Task<bool> clearIamTokenCache(bridge::UserIdModel) override { co_return true; }
  QCoro::Task<bridge::RepoResult<bridge::HttpResponseModel>> createHttpRequest(
      bridge::HttpRequestModel request) override {
    // The callback gets the coroutine's own copy of the request, by a reference it may modify but
    // must not keep after returning.
    if (http) co_return http(request);
    co_return bridge::RepoResult<bridge::HttpResponseModel>::failure(bridge::SdkEventException());
  }
  QCoro::Task<std::shared_ptr<const events::UpdateInformationEventT>> getUpdateInformation()
      override {
    co_return std::shared_ptr<const events::UpdateInformationEventT>();
  }
  // What the engine is asked to start and the answers it is given; absent: nothing happens.
  std::function<void(bridge::TmsBannerType)> onStartTransaction;
  // The model it is given lives only for the call, so a callback must copy what it needs later.
  std::function<void(const bridge::DisplayConfirmationRequestModel&)> onConfirmation;
  void startTransaction(bridge::TmsBannerType banner) override {
    if (onStartTransaction) onStartTransaction(banner);
  }
  void triggerDisplayConfirmation(bridge::DisplayConfirmationRequestModel model) override {
    if (onConfirmation) onConfirmation(model);
  }

 private:
  // Gives the next queued answer to whichever of init and restart asks first. With answers delayed
  // by 50 ms and 0 ms, an init followed at once by a restart gets the first, yet the restart
  // finishes earlier. An empty queue yields a failure and leaves `answered` unchanged.
  QCoro::Task<bridge::RepoResult<bridge::SdkInitResponseModel>> next() {
    if (answers.empty()) {
      co_return bridge::RepoResult<bridge::SdkInitResponseModel>::failure(
          bridge::SdkEventException());
    }
    Answer answer = answers.front();
    // Taken off before the wait, so a second call made meanwhile gets the following answer and not
    // this one again.
    answers.pop_front();
    if (answer.delayMs > 0) {
      // Lives in the coroutine's frame, and so lasts through the wait below.
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(answer.delayMs);
      co_await timer;
    }
    // Comes after the wait: until the delay is over, `answered` stays behind `inits` plus
    // `restarts`.
    ++answered;
    co_return answer.result;
  }
};

}  // namespace rododez::shell::testing
