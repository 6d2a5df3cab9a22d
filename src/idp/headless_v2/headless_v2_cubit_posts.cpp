#include "idp/headless_v2/headless_v2_cubit.h"

#include "bridge/cx_event_builder/pin_texts.h"
#include "idp/headless_v2/url_builder.h"

#include <QScopeGuard>
#include <QUrlQuery>

// Posts: checking and sending the user's input, and following the redirect that answers it.

namespace rododez::idp {

namespace {

const QString kContentType = QStringLiteral("application/x-www-form-urlencoded");

// encodeURIComponent: every byte but letters, digits and - _ . ! ~ * ' ( ) as %XX.
QByteArray encodeComponent(const QByteArray& utf8) { return utf8.toPercentEncoding("!*'()"); }

// A server text for a popup; an unreadable one (not a text) counts as absent.
std::optional<QString> readableText(const std::optional<Name>& name) {
  if (!name) return std::nullopt;
  try {
    return name->getLocaleName();
  } catch (const FormReadError&) {
    return std::nullopt;
  }
}

}  // namespace

void HeadlessV2Cubit::validateAndSubmit(std::vector<FormFieldModel> formFields,
                                        std::vector<std::shared_ptr<FieldWidget>> forms) {
  if (!submission_.begin()) return;
  const platform::Liveness::Watch alive = watch();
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
      // Nothing went out: the form takes the corrected input.
      submission_.reopen();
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
  send(std::move(formFields));
}

void HeadlessV2Cubit::submitDetached(std::vector<FormFieldModel> fields) {
  if (!submission_.begin()) return;
  send(std::move(fields));
}

void HeadlessV2Cubit::send(std::vector<FormFieldModel> fields) { (void)submit(std::move(fields)); }

QCoro::Task<void> HeadlessV2Cubit::submit(std::vector<FormFieldModel> fields) {
  const platform::Liveness::Watch alive = watch();
  saveInputs(fields);
  QByteArray formText =
      currentForm_ ? currentForm_->copyWith(std::move(fields)).toJson() : QByteArray();
  keepPostedSecrets();
  auto postTask = post(std::move(formText));
  const bool done = co_await postTask;
  // The request's copies on the way to the server went through them too.
  bridge::clearVectorRegisters();
  if (!alive.alive()) co_return;
  if (!done) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    showSeverePopup();
  }
}

QCoro::Task<bool> HeadlessV2Cubit::post(QByteArray formText) {
  const platform::Liveness::Watch alive = watch();
  const auto forgetForm = qScopeGuard([&formText] { bridge::wipe(formText); });
  auto service = service_;
  emitCopy([](HeadlessV2State& s) { s.isLoading = true; });
  if (!state().postUrl) co_return false;
  const QUrl target(*state().postUrl);
  // Input goes only to the identity server itself, and only over https.
  if (!allowedTarget(target)) co_return false;

  bridge::HttpRequestModel request;
  request.url = *state().postUrl;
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
    bridge::clearVectorRegisters();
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
    auto reading = readPage(200, response.body ? *response.body : QByteArray(1, '\0'), target);
    (void)co_await reading;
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
  const platform::Liveness::Watch alive = watch();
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
    forgetPostedSecrets();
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

}  // namespace rododez::idp
