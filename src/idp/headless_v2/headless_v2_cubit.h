#pragma once
// The form flow driver: fetches each page of the identity server through the engine, reads the
// form out of it, publishes the page state the form screen renders, posts the user's input back,
// follows the redirect that answers a post and recognises the end of the flow.

#include "framework/bloc/cubit.h"
#include "idp/features/home/models/form_text_config_model.h"
#include "idp/headless_v2/headless_v2_service.h"
#include "idp/headless_v2/headless_v2_state.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "idp/headless_v2/ui_helper.h"
#include "platform/cookie_jar.h"
#include "platform/liveness.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace rododez::idp {

struct HtmlPage;

// How a flow ended: at the redirect address (a redirect page or a redirect location, whether or
// not it carries a code), or with the server's "delete-account-success" form, the only end that
// says the account was removed on the server.
enum class FlowEnd { redirect, accountDeleted };

// Every state is published, also one equal to the last: the form screen redraws on each, and its
// states hold the form's controls, which do not compare.
class HeadlessV2Cubit final
    : public framework::Cubit<HeadlessV2State, framework::Emission::everyState> {
 public:
  using SuccessCallback =
      std::function<void(JsonFormScope scope, std::optional<QString> accessToken,
                         std::optional<QString> authCode, FlowEnd end)>;
  using PopupRequest =
      std::function<void(std::optional<QString> title, std::optional<QString> message,
                         std::vector<PopupAction> actions)>;

  struct Params {
    HeadlessV2ConfigModel config;
    std::shared_ptr<HeadlessV2Service> service;
    JsonFormScope scope = JsonFormScope::login;
    std::function<void()> popRoute;
    SuccessCallback onSuccess;  // may be empty
    PopupRequest onPopupRequest;
    FormTextConfigModel textConfig;
    std::vector<std::uint8_t> byteList;
    QStringList users;
    std::function<void(QString)> onUserPicked;
    std::function<void()> onAddUser;        // may be empty
    std::function<void()> onRemoveUserTap;  // may be empty
    std::function<void()> onLogout;         // may be empty
    std::function<void()> onSubsequentLogin;
    std::optional<QString> userEmail;
  };

  explicit HeadlessV2Cubit(Params params);
  ~HeadlessV2Cubit() override;

  QCoro::Task<void> getJsonData(std::optional<QString> url = std::nullopt);
  QCoro::Task<void> replaceWithFlow(JsonFormScope scope);
  // The customer's presses that post or load a page (a form's buttons, Return in its fields, a
  // complete code, the resend control, the back arrow) send one request at a time: while one is
  // on its way, or its page is still loading, a press sends nothing.
  void validateAndSubmit(std::vector<FormFieldModel> formFields,
                         std::vector<std::shared_ptr<FieldWidget>> forms);
  QCoro::Task<void> submit(std::vector<FormFieldModel> fields);
  // submit without waiting for the answer.
  void submitDetached(std::vector<FormFieldModel> fields);
  void updateFieldJson(const FormFieldModel& field);
  void updateFieldFillData(const QString& key, bool filled);
  void showPopup(std::optional<QString> message, std::optional<QString> title,
                 bool showSubmit = false);
  void resetPopup();
  void triggerRemoveAccount();
  void logout();
  void resendEmail();
  void exitFlow();
  void sessionExpired();
  void enableResendButton();
  void resendOtp();
  void setOtpSessionRemTime(int seconds);
  void setOtpResendRemTime(int seconds);
  // Restarts the flow for a scope without waiting (a dialog that closed, a popup's button).
  void replaceWithFlowDetached(JsonFormScope scope);
  // The same for a press of the customer (the back arrow, a form's button).
  void restartOnPress(JsonFormScope scope);
  // The form's button that hands the flow back to its host for the login of an enrolled user: the
  // host restarts the engine, and this flow is over.
  void subsequentLoginOnPress();

  [[nodiscard]] JsonFormScope scope() const { return scope_; }
  [[nodiscard]] bool isInitialForm() const { return isInitialForm_; }
  [[nodiscard]] const std::optional<FormModel>& currentForm() const { return currentForm_; }
  [[nodiscard]] const std::optional<FormModel>& previousForm() const { return previousForm_; }
  [[nodiscard]] const QString& authorizeUrl() const { return authorizeUrl_; }
  [[nodiscard]] const std::map<QString, QString>& savedInputs() const { return savedInputs_; }
  [[nodiscard]] const HeadlessV2ConfigModel& config() const { return config_; }
  [[nodiscard]] const FormTextConfigModel& textConfig() const { return textConfig_; }
  [[nodiscard]] const QStringList& users() const { return users_; }
  [[nodiscard]] const std::optional<QString>& userEmail() const { return userEmail_; }
  [[nodiscard]] const std::function<void(QString)>& onUserPicked() const { return onUserPicked_; }
  [[nodiscard]] const std::function<void()>& onAddUser() const { return onAddUser_; }
  [[nodiscard]] const std::function<void()>& onRemoveUserTap() const { return onRemoveUserTap_; }
  [[nodiscard]] const std::function<void()>& onSubsequentLogin() const {
    return onSubsequentLogin_;
  }
  // The cookies kept for an origin ("https://host:port"), in order.
  [[nodiscard]] std::vector<std::pair<QString, QString>> cookiesFor(const QString& origin) const;
  void runPopRoute();

 protected:
  // A form shown with nothing loading takes the next press.
  [[nodiscard]] bool readyForAnotherAttempt(const HeadlessV2State& state) const override {
    return !state.isLoading;
  }

 private:
  using Mutation = std::function<void(HeadlessV2State&)>;
  // Posts the fields without waiting; the press that asked has taken the submission.
  void send(std::vector<FormFieldModel> fields);
  void emitCopy(const Mutation& change);
  void emitFresh();
  void requestPopup(std::optional<QString> title, std::optional<QString> message,
                    std::vector<PopupAction> actions);
  PopupAction okButton(std::function<void()> onTap = {});
  void showSeverePopup();
  void showNetworkPopup();
  void showErrorPopup(const FormErrorModel& error);
  // Takes the cookies of an answer to a request for `requestUrl`.
  void takeCookies(const QUrl& requestUrl, const bridge::HttpResponseModel& response);
  [[nodiscard]] bool allowedTarget(const QUrl& url) const;
  // Reads a page; false when it was not handled. The page is parsed in a process of its own
  // (html::parseHtml) while the flow waits; once the driver has gone meanwhile, nothing more is
  // done.
  QCoro::Task<bool> readPage(int statusCode, QByteArray body, QUrl pageUrl);
  bool readPageBody(const HtmlPage& page, const QUrl& pageUrl);
  void showNewForm(const FormModel& form, const std::optional<QString>& postUrl);
  void setOtpStates(const FormModel& form, const std::optional<FormModel>& previous);
  void setUpNextButton(const FormModel& form);
  void recomputeNextButton();
  void fillSavedInputs(const FormModel& form);
  void saveInputs(const std::vector<FormFieldModel>& fields);
  // Overwrites and drops the saved inputs: the flow ended or restarted for another purpose.
  void forgetSavedInputs();
  // A form that has gone out keeps no PIN or one-time code in its fields: the controls hold what
  // is shown, the saved inputs only what the server asked to keep, and the driver its own copy of
  // what was posted, for a code resend of the same form.
  void keepPostedSecrets();
  void wipeSecretFields();
  // Overwrites and drops the copy of what was posted: another form came, or the flow ended or
  // restarted.
  void forgetPostedSecrets();
  // The fields of the current form with the PIN and code they were posted with, for a resend.
  void restorePostedSecrets();
  QCoro::Task<bool> post(QByteArray formText);
  QCoro::Task<bool> followRedirect(bridge::HttpResponseModel response, QUrl requestUrl);
  static bool isNetworkFailure(const bridge::HttpResponseModel& response);
  // The address a page or a redirect names, as it goes to the engine.
  static QString targetText(const QUrl& base, const QString& written);

  HeadlessV2ConfigModel config_;
  std::shared_ptr<HeadlessV2Service> service_;
  JsonFormScope scope_;
  std::function<void()> popRoute_;
  QString authorizeUrl_;
  QString identityOrigin_;
  // Cookies per origin (only the identity server's are ever taken), each jar bounded.
  std::map<QString, platform::CookieJar> cookies_;
  // Whether posts carry the cookie header: from the first answer after a (re)start on.
  bool postCookies_ = false;
  SuccessCallback onSuccess_;
  PopupRequest onPopupRequest_;
  FormTextConfigModel textConfig_;
  std::vector<std::uint8_t> byteList_;
  QStringList users_;
  std::function<void(QString)> onUserPicked_;
  std::function<void()> onAddUser_;
  std::function<void()> onRemoveUserTap_;
  std::function<void()> onLogout_;
  std::function<void()> onSubsequentLogin_;
  std::optional<QString> userEmail_;
  std::optional<FormModel> currentForm_;
  std::optional<FormModel> previousForm_;
  std::map<QString, bool> fieldFillStatus_;
  bool isInitialForm_ = true;
  std::map<QString, QString> savedInputs_;
  // The PIN and code values of the last post, by field key, and the form they were posted with.
  std::optional<QString> postedFormId_;
  std::map<QString, QString> postedSecrets_;
};

}  // namespace rododez::idp
