#include "idp/headless_v2/headless_v2_cubit.h"

#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/url_builder.h"

#include <exception>

// Page loads: fetching a page of the identity server, keeping its cookies, and reading the form or
// the end of the flow out of it.

namespace rododez::idp {

namespace {

QString fromStd(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

// The address a page or a redirect names, as it goes to the engine: an absolute address exactly as
// the server wrote it (re-encoding it would change what the server signed or expects); a relative
// one resolved against the page it came from, fully encoded.
QString HeadlessV2Cubit::targetText(const QUrl& base, const QString& written) {
  const QUrl parsed(written);
  if (!parsed.isRelative()) return written;
  return base.resolved(parsed).toString(QUrl::FullyEncoded);
}

QCoro::Task<void> HeadlessV2Cubit::getJsonData(std::optional<QString> url) {
  const platform::Liveness::Watch alive = watch();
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
  QByteArray body = response.body ? *response.body : QByteArray(1, '\0');
  auto reading = readPage(response.statusCode, std::move(body), targetUrl);
  const bool handled = co_await reading;
  if (!alive.alive()) co_return;
  if (!handled) showSeverePopup();
}

QCoro::Task<void> HeadlessV2Cubit::replaceWithFlow(JsonFormScope scope) {
  if (scope != scope_) forgetSavedInputs();
  forgetPostedSecrets();
  isInitialForm_ = true;
  previousForm_.reset();
  scope_ = scope;
  authorizeUrl_ = UrlBuilder::getUrl(config_, scope_);
  postCookies_ = false;
  auto task = getJsonData();
  co_await task;
}

void HeadlessV2Cubit::replaceWithFlowDetached(JsonFormScope scope) { (void)replaceWithFlow(scope); }

void HeadlessV2Cubit::restartOnPress(JsonFormScope scope) {
  if (!submission_.begin()) return;
  replaceWithFlowDetached(scope);
}

void HeadlessV2Cubit::subsequentLoginOnPress() {
  if (!onSubsequentLogin_ || !submission_.begin()) return;
  submission_.done();
  // Kept: the host may close the screen that owns this driver.
  const std::function<void()> handOver = onSubsequentLogin_;
  handOver();
}

void HeadlessV2Cubit::takeCookies(const QUrl& requestUrl,
                                  const bridge::HttpResponseModel& response) {
  auto& jar = cookies_[originOf(requestUrl)];
  if (response.headers) {
    for (const auto& [name, value] : *response.headers) {
      if (name != QStringLiteral("set-cookie") || !value) continue;
      // Read in place, without a copy of each part: an answer may set cookies by the ten thousand.
      for (const QStringView part : value->tokenize(u';')) {
        if (part.isEmpty()) continue;
        // Exactly one "=" splits a part into its two pieces.
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0 || part.indexOf(u'=', equals + 1) >= 0) continue;
        const QStringView cookieName = part.left(equals).trimmed();
        if (cookieName == u"path" || cookieName == u"expires") continue;
        // Beyond the jar's bounds a cookie is dropped: the flow goes on with those it kept.
        (void)jar.set(cookieName, part.mid(equals + 1));
      }
    }
  }
  postCookies_ = true;
}

QCoro::Task<bool> HeadlessV2Cubit::readPage(int statusCode, QByteArray body, QUrl pageUrl) {
  const platform::Liveness::Watch alive = watch();
  if (statusCode != 200) {
    emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
    co_return false;
  }
  // Parsed away from this thread and this process: a page built to stall or break the parser
  // costs that page alone, and is refused like any page that cannot be read.
  auto parsing = html::parseHtml(std::move(body));
  const html::HtmlParse parsed = co_await parsing;
  if (!alive.alive()) co_return true;
  bool read = false;
  bool handled = false;
  if (parsed) {
    try {
      handled = readPageBody(readHtmlPage(*parsed.tree), pageUrl);
      read = true;
    } catch (const std::exception&) {
    }
  }
  if (!read) emitCopy([](HeadlessV2State& s) { s.isLoading = false; });
  co_return handled;
}

bool HeadlessV2Cubit::readPageBody(const HtmlPage& page, const QUrl& pageUrl) {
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
    forgetPostedSecrets();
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
    forgetPostedSecrets();
    if (onSuccess_) onSuccess_(scope_, std::nullopt, std::nullopt, FlowEnd::accountDeleted);
    return true;
  }

  FormModel form = FormModel::fromMap(json.toObject());
  previousForm_ = currentForm_;
  currentForm_ = std::move(form);
  if (postedFormId_ != currentForm_->formId) forgetPostedSecrets();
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

}  // namespace rododez::idp
