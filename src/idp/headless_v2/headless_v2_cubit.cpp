#include "idp/headless_v2/headless_v2_cubit.h"

#include "bridge/cx_event_builder/pin_texts.h"
#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/url_builder.h"

#include <QScopeGuard>
#include <QUrlQuery>

#include <exception>

namespace rododez::idp {

namespace {

const QString kSomethingWentWrong = QStringLiteral("Something went wrong!");
const QString kContentType = QStringLiteral("application/x-www-form-urlencoded");

QString fromStd(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

// encodeURIComponent: every byte but letters, digits and - _ . ! ~ * ' ( ) as %XX.
QByteArray encodeComponent(const QByteArray& utf8) { return utf8.toPercentEncoding("!*'()"); }

// The address a page or a redirect names, as it goes to the engine: an absolute address exactly as
// the server wrote it (re-encoding it would change what the server signed or expects); a relative
// one resolved against the page it came from, fully encoded.
QString targetText(const QUrl& base, const QString& written) {
  const QUrl parsed(written);
  if (!parsed.isRelative()) return written;
  return base.resolved(parsed).toString(QUrl::FullyEncoded);
}

// A server text for a popup; an unreadable one (not a text) counts as absent.
std::optional<QString> readableText(const std::optional<Name>& name) {
  if (!name) return std::nullopt;
  try {
    return name->getLocaleName();
  } catch (const FormReadError&) {
    return std::nullopt;
  }
}

bool isTextLike(const std::optional<QString>& type) {
  return type && (*type == QLatin1String("text") || *type == QLatin1String("password") ||
                  *type == QLatin1String("date") || *type == QLatin1String("changeText"));
}

}  // namespace

HeadlessV2Cubit::HeadlessV2Cubit(Params params)
    : config_(std::move(params.config)),
      service_(std::move(params.service)),
      scope_(params.scope),
      popRoute_(std::move(params.popRoute)),
      authorizeUrl_(UrlBuilder::getUrl(config_, scope_)),
      identityOrigin_(originOf(QUrl(config_.baseAuthUrl))),
      onSuccess_(std::move(params.onSuccess)),
      onPopupRequest_(std::move(params.onPopupRequest)),
      textConfig_(std::move(params.textConfig)),
      byteList_(std::move(params.byteList)),
      users_(std::move(params.users)),
      onUserPicked_(std::move(params.onUserPicked)),
      onAddUser_(std::move(params.onAddUser)),
      onRemoveUserTap_(std::move(params.onRemoveUserTap)),
      onLogout_(std::move(params.onLogout)),
      onSubsequentLogin_(std::move(params.onSubsequentLogin)),
      userEmail_(std::move(params.userEmail)) {}

HeadlessV2Cubit::~HeadlessV2Cubit() {
  forgetSavedInputs();
  forgetPostedSecrets();
}

platform::Subscription HeadlessV2Cubit::listen(
    std::function<void(const HeadlessV2State&)> handler) {
  return states_.listen(std::move(handler));
}

void HeadlessV2Cubit::emitState(HeadlessV2State state) {
  state_ = std::move(state);
  states_.add(state_);
}

void HeadlessV2Cubit::emitCopy(const Mutation& change) {
  HeadlessV2State next = state_;
  change(next);
  emitState(std::move(next));
}

void HeadlessV2Cubit::emitFresh() { emitState(HeadlessV2State{}); }

void HeadlessV2Cubit::runPopRoute() {
  if (popRoute_) popRoute_();
}

std::vector<std::pair<QString, QString>> HeadlessV2Cubit::cookiesFor(const QString& origin) const {
  const auto found = cookies_.find(origin);
  return found == cookies_.end() ? std::vector<std::pair<QString, QString>>{} : found->second;
}

bool HeadlessV2Cubit::allowedTarget(const QUrl& url) const {
  return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
         !identityOrigin_.isEmpty() && originOf(url) == identityOrigin_;
}

bool HeadlessV2Cubit::isNetworkFailure(const bridge::HttpResponseModel& response) {
  return response.status == bridge::HttpResponseStatus::serverNotRechable ||
         response.status == bridge::HttpResponseStatus::timeout;
}

// ---- popups

void HeadlessV2Cubit::requestPopup(std::optional<QString> title, std::optional<QString> message,
                                   std::vector<PopupAction> actions) {
  emitCopy([](HeadlessV2State& s) { s.showingPopup = true; });
  if (onPopupRequest_) onPopupRequest_(std::move(title), std::move(message), std::move(actions));
}

PopupAction HeadlessV2Cubit::okButton(std::function<void()> onTap) {
  const platform::Liveness::Watch alive = liveness_.watch();
  if (!onTap) {
    onTap = [this, alive] {
      if (alive.alive()) runPopRoute();
    };
  }
  return PopupAction{textConfig_.okText, true, std::move(onTap)};
}

void HeadlessV2Cubit::showSeverePopup() {
  const platform::Liveness::Watch alive = liveness_.watch();
  requestPopup(std::nullopt, kSomethingWentWrong, {okButton([this, alive] {
                 if (alive.alive()) exitFlow();
               })});
}

void HeadlessV2Cubit::showNetworkPopup() {
  requestPopup(textConfig_.networkPopup.title, textConfig_.networkPopup.message, {okButton()});
}

void HeadlessV2Cubit::showErrorPopup(const FormErrorModel& error) {
  const platform::Liveness::Watch alive = liveness_.watch();
  QString title = QStringLiteral("Error");
  if (error.title) {
    if (auto text = error.title->getLocaleName()) title = *text;
  }
  QString message;
  if (error.errorCode == QStringLiteral("513_4041")) {
    message = textConfig_.deviceUnlinkedMessage;
  } else if (error.errorMessage) {
    message = error.errorMessage->getLocaleName().value_or(QString());
  }
  std::vector<PopupAction> actions;
  const bool forbidden = error.errorCode == QStringLiteral("403");
  for (const ButtonModel& button : error.buttons) {
    actions.push_back(PopupAction{displayText(button.text), true, [this, alive, button, forbidden] {
                                    if (!alive.alive()) return;
                                    const bool closes = button.action != ButtonAction::ok &&
                                                        button.action != ButtonAction::retry &&
                                                        button.action != ButtonAction::exit;
                                    if (closes) runPopRoute();
                                    if (forbidden) {
                                      runPopRoute();
                                      if (onLogout_) onLogout_();
                                      return;
                                    }
                                    auto handler = UiHelper::onTapForAction(
                                        button,
                                        [this, alive] {
                                          if (alive.alive()) runPopRoute();
                                        },
                                        this);
                                    if (handler) handler();
                                  }});
  }
  if (actions.empty()) {
    const bool restarts =
        error.severe && scope_ != JsonFormScope::removeDevice && scope_ != JsonFormScope::changePin;
    if (restarts) {
      actions.push_back(okButton([this, alive] {
        if (!alive.alive()) return;
        runPopRoute();
        if (alive.alive()) replaceWithFlowDetached(scope_);
      }));
    } else {
      actions.push_back(okButton());
    }
  }
  requestPopup(title, message, std::move(actions));
}

void HeadlessV2Cubit::showPopup(std::optional<QString> message, std::optional<QString> title,
                                bool showSubmit) {
  const platform::Liveness::Watch alive = liveness_.watch();
  std::vector<PopupAction> actions;
  if (showSubmit) {
    actions.push_back(PopupAction{textConfig_.cancelText, false, [this, alive] {
                                    if (alive.alive()) runPopRoute();
                                  }});
    actions.push_back(okButton([this, alive] {
      if (!alive.alive()) return;
      runPopRoute();
      if (alive.alive()) validateAndSubmit(state_.formFields, state_.forms);
    }));
  } else {
    actions.push_back(okButton());
  }
  requestPopup(std::move(title), std::move(message), std::move(actions));
}

void HeadlessV2Cubit::resetPopup() {
  emitCopy([](HeadlessV2State& s) { s.showingPopup = false; });
}

// ---- page loads

QCoro::Task<void> HeadlessV2Cubit::getJsonData(std::optional<QString> url) {
  const platform::Liveness::Watch alive = liveness_.watch();
  auto service = service_;
  emitFresh();
  emitCopy([](HeadlessV2State& s) { s.isLoading = true; });

  const QString target = url ? *url : authorizeUrl_;
  // The first page as much as every later one: nothing, and above all no access token, goes
  // anywhere but to the identity server over https.
  if (!allowedTarget(QUrl(target))) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    showSeverePopup();
    co_return;
  }

  auto clientDataTask = service->getClientData();
  auto clientData = co_await clientDataTask;
  if (!alive.alive()) co_return;
  if (!clientData) {
    showSeverePopup();
    co_return;
  }

  bridge::HttpRequestModel request;
  request.url = target;
  request.method = bridge::HttpMethod::get;
  request.requestBytes = byteList_;
  request.headers.append(
      {QStringLiteral("X-QUORVAN-VYRCLIENTDATA"), fromStd(clientData->clientData)});
  request.headers.append({QStringLiteral("X-QUORVAN-VYRCLIENTID"), fromStd(clientData->clientId)});
  if (userEmail_) request.headers.append({QStringLiteral("X-QUORVAN-VYRUSERID"), *userEmail_});
  if (scope_ == JsonFormScope::removeDevice || scope_ == JsonFormScope::changePin) {
    auto tokenTask = service->getAccessToken();
    const std::optional<QString> token = co_await tokenTask;
    if (!alive.alive()) co_return;
    request.headers.append({QStringLiteral("token"), token.value_or(QString())});
  }

  auto sendTask = service->sendHttpRequest(std::move(request));
  auto answer = co_await sendTask;
  if (!alive.alive()) co_return;
  if (!answer) {
    // The engine could not perform the request at all: as unreadable as a broken page.
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    showSeverePopup();
    co_return;
  }
  const bridge::HttpResponseModel& response = *answer;
  if (isNetworkFailure(response)) {
    showNetworkPopup();
    const NetworkPopup texts = textConfig_.networkPopup;
    emitCopy([&texts](HeadlessV2State& s) {
      s.isLoading = false;
      s.showHeaderLogo = true;
      s.formTitle = texts.title;
      s.formDescription = texts.message;
      ButtonModel retry;
      retry.text = Name(texts.retryText, texts.retryText);
      retry.action = ButtonAction::reloadFlow;
      retry.includeInFormElement = true;
      s.formButtons = {retry};
      s.isNextButtonEnabled = true;
    });
    co_return;
  }
  const QUrl targetUrl(target);
  takeCookies(targetUrl, response);
  const QByteArray body = response.body ? *response.body : QByteArray(1, '\0');
  if (!readPage(response.statusCode, body, targetUrl)) showSeverePopup();
}

QCoro::Task<void> HeadlessV2Cubit::replaceWithFlow(JsonFormScope scope) {
  if (scope != scope_) forgetSavedInputs();
  isInitialForm_ = true;
  previousForm_.reset();
  scope_ = scope;
  authorizeUrl_ = UrlBuilder::getUrl(config_, scope_);
  postCookies_ = false;
  auto task = getJsonData();
  co_await task;
}

void HeadlessV2Cubit::replaceWithFlowDetached(JsonFormScope scope) { (void)replaceWithFlow(scope); }

void HeadlessV2Cubit::takeCookies(const QUrl& requestUrl,
                                  const bridge::HttpResponseModel& response) {
  auto& jar = cookies_[originOf(requestUrl)];
  if (response.headers) {
    for (const auto& [name, value] : *response.headers) {
      if (name != QStringLiteral("set-cookie") || !value) continue;
      for (const QString& part : value->split(QLatin1Char(';'))) {
        if (part.isEmpty()) continue;
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() != 2) continue;
        const QString cookieName = pieces[0].trimmed();
        if (cookieName == QLatin1String("path") || cookieName == QLatin1String("expires")) continue;
        auto known = std::find_if(jar.begin(), jar.end(), [&cookieName](const auto& entry) {
          return entry.first == cookieName;
        });
        if (known != jar.end()) {
          known->second = pieces[1];
        } else {
          jar.emplace_back(cookieName, pieces[1]);
        }
      }
    }
  }
  postCookies_ = true;
}

bool HeadlessV2Cubit::readPage(int statusCode, const QByteArray& body, const QUrl& pageUrl) {
  if (statusCode != 200) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    return false;
  }
  try {
    return readPageBody(body, pageUrl);
  } catch (const std::exception&) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    return false;
  }
}

bool HeadlessV2Cubit::readPageBody(const QByteArray& body, const QUrl& pageUrl) {
  const HtmlPage page = readHtmlPage(body);

  emitCopy([](HeadlessV2State& s) { s.showingPopup = false; });
  if (page.errorText && !QString(*page.errorText).remove(QLatin1Char(' ')).isEmpty()) {
    const FormErrorModel error = FormErrorModel::fromJson(*page.errorText);
    if (error.bottomPopUpTitle)
      throw FormReadError(QStringLiteral("a bottom popup is not supported"));
    showErrorPopup(error);
    if (error.severe) {
      emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
      return true;
    }
  }

  // A relative action is taken relative to the page, as a browser would.
  std::optional<QString> postUrl;
  if (page.postUrl) postUrl = targetText(pageUrl, *page.postUrl);

  if (postUrl && isRedirectUrl(QUrl(*postUrl), QUrl(config_.redirectUrl))) {
    forgetSavedInputs();
    if (onSuccess_) onSuccess_(scope_, page.accessToken, page.code, FlowEnd::redirect);
    return true;
  }

  const JsonValue json =
      parseJson(page.formJson ? QByteArrayView(*page.formJson) : QByteArrayView());
  if (!json.isObject()) throw FormReadError(QStringLiteral("the form is not an object"));
  const JsonValue* formId = json.toObject().find(QStringLiteral("formId"));
  if (formId == nullptr || !formId->isString())
    throw FormReadError(QStringLiteral("the form has no id"));
  if (formId->toString() == QLatin1String("delete-account-success")) {
    forgetSavedInputs();
    if (onSuccess_) onSuccess_(scope_, std::nullopt, std::nullopt, FlowEnd::accountDeleted);
    return true;
  }

  FormModel form = FormModel::fromMap(json.toObject());
  previousForm_ = currentForm_;
  currentForm_ = std::move(form);
  fillSavedInputs(*currentForm_);

  if (previousForm_ && previousForm_->formId && previousForm_->formId != currentForm_->formId) {
    isInitialForm_ = false;
  }

  const bool keepPrevious = currentForm_->showPreviousInputs.value_or(false) && previousForm_ &&
                            previousForm_->formId == currentForm_->formId &&
                            previousForm_->fields.size() == currentForm_->fields.size();
  if (keepPrevious) {
    currentForm_ = previousForm_->copyWith(std::nullopt, currentForm_->formActionStatus);
    emitCopy([&postUrl](HeadlessV2State& s) {
      if (postUrl) s.postUrl = postUrl;
    });
  } else {
    showNewForm(*currentForm_, postUrl);
  }
  emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
  return true;
}

void HeadlessV2Cubit::showNewForm(const FormModel& form, const std::optional<QString>& postUrl) {
  fieldFillStatus_.clear();
  setOtpStates(form, previousForm_);
  std::vector<std::shared_ptr<FieldWidget>> controls;
  controls.reserve(form.fields.size());
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    controls.push_back(FieldWidget::fromFormField(form.fields[i], static_cast<int>(i)));
  }
  const std::optional<QString> title =
      form.formDisplayTitle ? form.formDisplayTitle->getLocaleName() : std::nullopt;
  const std::optional<QString> description =
      form.formDescription ? form.formDescription->getLocaleName() : std::nullopt;
  emitCopy([&](HeadlessV2State& s) {
    s.isFullScreenWithoutFields = form.formId == QStringLiteral("registration-complete");
    // A copy keeps what it is not given: a form without a title leaves the last one in place.
    if (title) s.formTitle = title;
    if (description) s.formDescription = description;
    s.formFields = form.fields;
    s.formButtons = form.formDisplayButtons;
    s.showHeaderLogo = form.formDisplayHeader;
    s.forms = std::move(controls);
    if (postUrl) s.postUrl = postUrl;
    s.isNextButtonEnabled = false;
  });
  setUpNextButton(form);
}

void HeadlessV2Cubit::setOtpStates(const FormModel& form,
                                   const std::optional<FormModel>& previous) {
  const auto reset = [this] {
    emitCopy([](HeadlessV2State& s) {
      s.showNextButton = true;
      s.showOtpResendButton = false;
      s.otpResendRemTime = 0;
      s.otpDisabled = false;
      s.otpSessionRemTime = 0;
      s.otpExpired = false;
    });
  };
  const auto otp =
      std::find_if(form.fields.begin(), form.fields.end(),
                   [](const FormFieldModel& f) { return f.getType() == JsonFormFieldType::otp; });
  if (otp == form.fields.end()) {
    reset();
    return;
  }
  if (!previous || previous->formId != form.formId) reset();
  const std::optional<Attributes>& attributes = otp->attributes;
  const std::int64_t retry = attributes ? attributes->otpRetryTime.value_or(0) : 0;
  if (retry != 0) {
    emitCopy([retry](HeadlessV2State& s) {
      s.otpDisabled = true;
      s.otpDisabledRemTime = static_cast<int>(retry);
      s.showOtpResendButton = false;
    });
  } else if (attributes && attributes->resendCodeModel && attributes->resendCodeModel->timer == 0) {
    emitCopy([](HeadlessV2State& s) {
      s.showNextButton = false;
      s.showOtpResendButton = true;
    });
  } else {
    emitCopy([](HeadlessV2State& s) { s.showNextButton = false; });
  }
}

void HeadlessV2Cubit::setUpNextButton(const FormModel& form) {
  for (const FormFieldModel& field : form.fields) {
    if (!isTextLike(field.type) || !field.key || field.isOptional()) continue;
    fieldFillStatus_[*field.key] = !field.value.value_or(QString()).isEmpty();
  }
  recomputeNextButton();
}

void HeadlessV2Cubit::updateFieldFillData(const QString& key, bool filled) {
  const auto found = fieldFillStatus_.find(key);
  if (found != fieldFillStatus_.end()) found->second = filled;
  recomputeNextButton();
}

void HeadlessV2Cubit::recomputeNextButton() {
  const bool all = std::all_of(fieldFillStatus_.begin(), fieldFillStatus_.end(),
                               [](const auto& entry) { return entry.second; });
  emitCopy([all](HeadlessV2State& s) { s.isNextButtonEnabled = all; });
}

void HeadlessV2Cubit::fillSavedInputs(const FormModel& form) {
  for (const FormFieldModel& field : form.fields) {
    if (!field.savesInput()) continue;
    const QString key = form.formId.value_or(QStringLiteral("null")) + QLatin1Char('-') +
                        field.key.value_or(QStringLiteral("null"));
    const auto saved = savedInputs_.find(key);
    // The saved text stays the driver's own: the field gets a copy of it.
    if (saved != savedInputs_.end())
      updateFieldJson(field.copyWith(QString(saved->second.constData(), saved->second.size())));
  }
}

void HeadlessV2Cubit::saveInputs(const std::vector<FormFieldModel>& fields) {
  const QString formId =
      currentForm_ && currentForm_->formId ? *currentForm_->formId : QStringLiteral("null");
  for (const FormFieldModel& field : fields) {
    if (!field.savesInput()) continue;
    const QString value = field.value.value_or(QString());
    QString& saved =
        savedInputs_[formId + QLatin1Char('-') + field.key.value_or(QStringLiteral("null"))];
    bridge::overwrite(saved);
    // A copy of the driver's own, overwritten when the flow no longer needs it.
    saved = QString(value.constData(), value.size());
  }
}

void HeadlessV2Cubit::forgetSavedInputs() {
  for (auto& [key, value] : savedInputs_) bridge::overwrite(value);
  savedInputs_.clear();
}

void HeadlessV2Cubit::forgetPostedSecrets() {
  if (!currentForm_) return;
  for (FormFieldModel& field : currentForm_->fields) {
    const JsonFormFieldType type = field.getType();
    if (type != JsonFormFieldType::password && type != JsonFormFieldType::otp) continue;
    if (field.value) bridge::wipe(*field.value);
    field.value.reset();
  }
}

void HeadlessV2Cubit::updateFieldJson(const FormFieldModel& field) {
  if (!currentForm_) return;
  for (FormFieldModel& candidate : currentForm_->fields) {
    if (candidate.key && !candidate.key->isEmpty() && candidate.key == field.key) {
      // A secret value replaced here is no one's any more.
      const JsonFormFieldType type = candidate.getType();
      if (candidate.value &&
          (type == JsonFormFieldType::password || type == JsonFormFieldType::otp)) {
        bridge::wipe(*candidate.value);
      }
      candidate = field;
      return;
    }
  }
}

// ---- posts

void HeadlessV2Cubit::validateAndSubmit(std::vector<FormFieldModel> formFields,
                                        std::vector<std::shared_ptr<FieldWidget>> forms) {
  const platform::Liveness::Watch alive = liveness_.watch();
  for (std::size_t i = 0; i < forms.size(); ++i) {
    FieldWidget& control = *forms[i];
    const FormFieldModel& field = i < formFields.size() ? formFields[i] : control.field();
    if (!control.validate()) {
      const std::optional<FormErrorModel>& error = field.error;
      QString title = QStringLiteral("Error");
      std::optional<QString> message;
      std::vector<PopupAction> actions;
      if (error) {
        // The texts were only checked for being objects when the form was read; one that is not
        // a text shows as absent instead of ending the program at the press of a button.
        title = readableText(error->title).value_or(title);
        message = readableText(error->errorMessage);
        const auto pop = [this, alive] {
          if (alive.alive()) runPopRoute();
        };
        for (std::size_t b = 0; b < error->buttons.size() && b < 2; ++b) {
          actions.push_back(UiHelper::toButtonWidget(error->buttons[b], pop));
        }
      }
      if (actions.empty()) actions.push_back(okButton());
      requestPopup(title, message, std::move(actions));
      return;
    }
    if (i < formFields.size()) {
      // The field's value is a copy of its own, never the control's text itself.
      const QString value = control.getValue();
      formFields[i].value = QString(value.constData(), value.size());
      formFields[i].isClicked = control.isClicked();
      updateFieldJson(formFields[i]);
    }
  }
  submitDetached(std::move(formFields));
}

void HeadlessV2Cubit::submitDetached(std::vector<FormFieldModel> fields) {
  (void)submit(std::move(fields));
}

QCoro::Task<void> HeadlessV2Cubit::submit(std::vector<FormFieldModel> fields) {
  const platform::Liveness::Watch alive = liveness_.watch();
  saveInputs(fields);
  QByteArray formText =
      currentForm_ ? currentForm_->copyWith(std::move(fields)).toJson() : QByteArray();
  forgetPostedSecrets();
  auto postTask = post(std::move(formText));
  const bool done = co_await postTask;
  if (!alive.alive()) co_return;
  if (!done) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    showSeverePopup();
  }
}

QCoro::Task<bool> HeadlessV2Cubit::post(QByteArray formText) {
  const platform::Liveness::Watch alive = liveness_.watch();
  const auto forgetForm = qScopeGuard([&formText] { bridge::wipe(formText); });
  auto service = service_;
  emitCopy([](HeadlessV2State& s) { s.isLoading = true; });
  if (!state_.postUrl) co_return false;
  const QUrl target(*state_.postUrl);
  // Input goes only to the identity server itself, and only over https.
  if (!allowedTarget(target)) co_return false;

  bridge::HttpRequestModel request;
  request.url = *state_.postUrl;
  request.method = bridge::HttpMethod::post;
  {
    // The form can hold a PIN or a one-time code: every copy made on the way to the request is
    // overwritten, and the request's own is overwritten once the engine has it.
    QByteArray encoded = encodeComponent(formText);
    QByteArray body = QByteArrayLiteral("jsonInput=") + encoded;
    request.body = QString::fromLatin1(body);
    bridge::wipe(encoded);
    bridge::wipe(body);
    bridge::wipe(formText);
  }
  request.contentType = kContentType;
  request.requestBytes = byteList_;
  if (postCookies_) {
    QStringList pairs;
    for (const auto& [name, value] : cookiesFor(originOf(target)))
      pairs.append(name + QLatin1Char('=') + value);
    request.headers.append({QStringLiteral("cookie"), pairs.join(QLatin1Char(';'))});
  }
  auto sendTask = service->sendHttpRequest(std::move(request));
  auto answer = co_await sendTask;
  if (!alive.alive()) co_return true;
  if (!answer) co_return false;
  const bridge::HttpResponseModel response = *answer;
  if (isNetworkFailure(response)) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    showNetworkPopup();
    co_return true;
  }
  takeCookies(target, response);
  if (response.statusCode == 200) {
    (void)readPage(200, response.body ? *response.body : QByteArray(1, '\0'), target);
    co_return true;
  }
  if (response.statusCode == 302) {
    auto redirectTask = followRedirect(response, target);
    const bool followed = co_await redirectTask;
    co_return followed;
  }
  co_return false;
}

QCoro::Task<bool> HeadlessV2Cubit::followRedirect(bridge::HttpResponseModel response,
                                                  QUrl requestUrl) {
  const platform::Liveness::Watch alive = liveness_.watch();
  std::optional<QString> location;
  bool found = false;
  if (response.headers) {
    for (const auto& [name, value] : *response.headers) {
      if (name == QStringLiteral("location")) {
        location = value;
        found = true;
        break;
      }
    }
  }
  // A redirect that names no target is a failed post.
  if (!found || !location || location->isEmpty()) co_return false;

  QString withQuery = *location;
  const qsizetype hash = withQuery.indexOf(QLatin1Char('#'));
  if (hash >= 0) withQuery[hash] = QLatin1Char('?');
  const QUrl end = requestUrl.resolved(QUrl(withQuery));
  if (isRedirectUrl(end, QUrl(config_.redirectUrl))) {
    const QUrlQuery query(end);
    const auto item = [&query](const QString& key) -> std::optional<QString> {
      if (!query.hasQueryItem(key)) return std::nullopt;
      return query.queryItemValue(key, QUrl::FullyDecoded);
    };
    forgetSavedInputs();
    if (onSuccess_) {
      onSuccess_(scope_, item(QStringLiteral("access_token")), item(QStringLiteral("code")),
                 FlowEnd::redirect);
    }
    co_return true;
  }
  const QString next = targetText(requestUrl, *location);
  // Redirects are followed only on the identity server itself, over https.
  if (!allowedTarget(QUrl(next))) co_return false;
  auto loadTask = getJsonData(next);
  co_await loadTask;
  (void)alive;
  co_return true;
}

// ---- other operations

void HeadlessV2Cubit::triggerRemoveAccount() {
  emitCopy([](HeadlessV2State& s) { s.doRemoveAccount = true; });
}

void HeadlessV2Cubit::logout() {
  if (onLogout_) onLogout_();
}

void HeadlessV2Cubit::exitFlow() { runPopRoute(); }

void HeadlessV2Cubit::resendEmail() {
  if (!currentForm_) return;
  const auto field =
      std::find_if(currentForm_->fields.begin(), currentForm_->fields.end(),
                   [](const FormFieldModel& f) { return f.key == QStringLiteral("userIdentity"); });
  if (field == currentForm_->fields.end()) return;
  FormFieldModel copy = *field;
  if (copy.attributes) {
    Attributes attributes = copy.attributes->copyWith();
    ResendCodeModel resend;
    resend.resend = true;
    attributes.resendCodeModel = resend;
    copy.attributes = attributes;
  }
  submitDetached({copy});
}

void HeadlessV2Cubit::sessionExpired() {
  emitCopy([](HeadlessV2State& s) {
    s.showOtpResendButton = true;
    s.otpExpired = true;
    s.otpSessionRemTime = 0;
  });
  requestPopup(QStringLiteral("Operation Timed Out"),
               QStringLiteral("Your OTP has expired, please tap on the Resend button"),
               {okButton()});
}

void HeadlessV2Cubit::enableResendButton() {
  emitCopy([](HeadlessV2State& s) {
    s.showOtpResendButton = true;
    s.otpResendRemTime = 0;
  });
}

void HeadlessV2Cubit::resendOtp() {
  submitDetached(currentForm_ ? currentForm_->fields : std::vector<FormFieldModel>{});
  emitCopy([](HeadlessV2State& s) {
    s.otpResendRemTime = 0;
    s.showOtpResendButton = false;
    s.otpDisabled = false;
    s.otpDisabledRemTime = 0;
    s.otpExpired = false;
  });
}

void HeadlessV2Cubit::setOtpSessionRemTime(int seconds) {
  emitCopy([seconds](HeadlessV2State& s) { s.otpSessionRemTime = seconds; });
}

void HeadlessV2Cubit::setOtpResendRemTime(int seconds) {
  emitCopy([seconds](HeadlessV2State& s) {
    if (s.otpDisabled) {
      s.otpDisabledRemTime = seconds;
    } else {
      s.otpResendRemTime = seconds;
    }
  });
}

}  // namespace rododez::idp
