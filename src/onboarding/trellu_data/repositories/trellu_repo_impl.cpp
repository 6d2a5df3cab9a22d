/*
 * Leads the onboarding conversation with the server, in which each answer's page names the address
 * for the next request. A public method hands its steps to operation(), which runs them under
 * guarded() so that exceptions become failure results. Most requests go through step(): send, read
 * the page, take over address and cookies, then throw if the page reports an error. The steps
 * share actionUrl_, cookies_, cardChosen_ and the run number conversation_. getPages or
 * initialRequest must come first, because nextUrl() throws until an answer has given an address;
 * submitUsername makes that fresh start itself.
 */
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QUrl>
#include <exception>
#include <stdexcept>

#include "bridge/cx_event_builder/pin_texts.h"
#include "onboarding/trellu_data/html/html_reader.h"
#include "onboarding/trellu_domain/failures.h"

namespace rododez::onboarding {
namespace {

// Fits the bodies built below, which are name=value pairs joined by "&" with percent-encoded
// values.
const QString kFormContentType = QStringLiteral("application/x-www-form-urlencoded");
const QString kAccept =
    QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
const QString kUserAgent = QStringLiteral("Desktop WINDOWS QUORVANVYR/2");

// A step ended with one of the flow's failures (not an error of reading).
struct StepFailure {
  // The struct is not a std::exception, so guarded() needs a handler of its own for it.
  domain::FailureRef failure;
};

// Throws from inside the steps instead of returning a result. Because it is noreturn, the timeout
// case in exchange() can't fall through to the default one.
template <typename F, typename... Args>
[[noreturn]] void fail(Args&&... args) {
  throw StepFailure{std::make_shared<const F>(std::forward<Args>(args)...)};
}

// Runs the steps of an operation and turns what ends them early into the operation's failure;
// nothing escapes to the caller.
template <typename T>
QCoro::Task<TrelluResult<T>> guarded(QCoro::Task<TrelluResult<T>> steps) {
  // A StepFailure already carries the failure to report. Other exceptions derived from
  // std::exception, such as PageConfigTypeError, become a TrelluEventFailure with their message as
  // its text.
  domain::FailureRef failure;
  try {
    auto result = co_await std::move(steps);
    co_return result;
  } catch (const StepFailure& stepFailure) {
    failure = stepFailure.failure;
  } catch (const std::exception& error) {
    failure = std::make_shared<const TrelluEventFailure>(QString::fromUtf8(error.what()));
  }
  co_return TrelluResult<T>::failure(std::move(failure));
}

// Form values travel percent-encoded, so a value cannot add or change fields of the form.
QString encoded(const QString& value) {
  // The value "a&b=c" becomes "a%26b%3Dc". The encoded form is plain ASCII, so the Latin-1
  // conversion loses nothing.
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The PIN's form body, "pin=" and the characters percent-encoded. Every copy made on the way is
// overwritten; the body itself is overwritten once the engine has it.
QString pinBody(const QStringList& characters) {
  // Each intermediate is wiped as soon as the next form exists, so a new conversion step needs a
  // wipe of its own. The characters "4", "2" and "7" give "pin=427".
  QString joined = characters.join(QString());
  QByteArray utf8 = joined.toUtf8();
  bridge::wipe(joined);
  QByteArray percent = utf8.toPercentEncoding();
  bridge::wipe(utf8);
  QByteArray body = QByteArrayLiteral("pin=") + percent;
  bridge::wipe(percent);
  QString text = QString::fromLatin1(body);
  bridge::wipe(body);
  bridge::clearVectorRegisters();
  return text;
}

// Falls back to German just as LocalizedTextModel::getLocal does, so the language asked of the
// server matches the one chosen from its texts. "fr_CH" gives "fr" and "es_ES" gives "de".
QString languageTag() {
  const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
  for (const char* known : {"en", "de", "it", "fr"}) {
    if (language == QLatin1String(known)) return language;
  }
  return QStringLiteral("de");
}

// The value of the first header of that name; nothing without one. `headers` must be present.
std::optional<QString> headerValue(const QList<bridge::HttpResponseHeader>& headers,
                                   const QString& name) {
  // Entries without a name are skipped. A matching header without a value gives the empty text,
  // which keeps it apart from a missing header.
  for (const auto& [headerName, value] : headers) {
    if (headerName && headerName->compare(name, Qt::CaseInsensitive) == 0) {
      return value.value_or(QString());
    }
  }
  return std::nullopt;
}

// Only a missing header throws; one that is present but empty passes and gives the empty text.
QString requiredHeader(const QList<bridge::HttpResponseHeader>& headers, const QString& name) {
  auto value = headerValue(headers, name);
  if (!value) throw HtmlReadError(("The answer has no header " + name).toStdString());
  return *value;
}

// Checks only that the text parses. A caller that needs an object must test for it, as
// getPagesSteps does.
QJsonDocument decodeJson(const QString& text) {
  QJsonParseError error{};
  QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    throw std::runtime_error("The page configuration is not JSON: " +
                             error.errorString().toStdString());
  }
  return document;
}

// Lower case and a filled-in port make equal servers compare equal: an https address without a
// port matches the same host with port 443. Path and query play no part.
QString origin(const QUrl& url) {
  return url.scheme().toLower() + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80));
}

}  // namespace

void CookieJar::add(const QStringList& pieces) {
  for (const QStringView piece : pieces) {
    // Splits at the first "=" only, so "a=b=c" gives the name "a" and the value "b=c". A piece
    // without "=" is a name with an empty value, and a piece like "=x" is skipped for its empty
    // name.
    const qsizetype equals = piece.indexOf(u'=');
    const QStringView name = (equals < 0 ? piece : piece.left(equals)).trimmed();
    const QStringView value = equals < 0 ? QStringView() : piece.mid(equals + 1).trimmed();
    if (name.isEmpty()) continue;
    (void)jar_.set(name, value);
  }
}

// Each pair keeps its own ";", so two cookies give "a=1; b=2;". An empty jar gives the empty text.
QString CookieJar::header() const {
  QStringList parts;
  for (const auto& [name, value] : jar_.cookies())
    parts.append(name + QLatin1Char('=') + value + QLatin1Char(';'));
  return parts.join(QLatin1Char(' '));
}

TrelluRepoImpl::TrelluRepoImpl(QString startUrl, std::shared_ptr<bridge::SdkHandlerRepo> engineRepo,
                               std::vector<std::uint8_t> requestBytes)
    : startUrl_(std::move(startUrl)),
      engineRepo_(std::move(engineRepo)),
      requestBytes_(std::move(requestBytes)) {}

// The target must be https and its origin must equal the start's. If the start address itself is
// not https, nothing matches: no cookies are sent and nextUrl() refuses every step.
bool TrelluRepoImpl::isStartOrigin(const QString& url) const {
  const QUrl target(url);
  const QUrl start(startUrl_);
  return target.isValid() &&
         target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !target.host().isEmpty() && origin(target) == origin(start);
}

bridge::HttpRequestModel TrelluRepoImpl::request(const QString& url, bridge::HttpMethod method,
                                                 std::optional<QString> body,
                                                 HeaderSet headers) const {
  bridge::HttpRequestModel model;
  model.url = url;
  model.method = method;
  model.body = std::move(body);
  // The same bytes go along with each request, whatever its method or address.
  model.requestBytes = requestBytes_;
  // The conversation's cookies belong to the start server and go nowhere else.
  const QString cookie = isStartOrigin(url) ? cookies_.header() : QString();
  // This set returns early and has no cookie header. The two form sets do have one, with an empty
  // value when the jar is empty or the address is on another server.
  if (headers == HeaderSet::userAgentAndLanguage) {
    model.headers = {{QStringLiteral("user-agent"), kUserAgent},
                     {QStringLiteral("accept-language"), languageTag()}};
    return model;
  }
  model.headers = {{QStringLiteral("content-type"), kFormContentType},
                   {QStringLiteral("accept"), kAccept},
                   {QStringLiteral("user-agent"), kUserAgent},
                   {QStringLiteral("cookie"), cookie}};
  if (headers == HeaderSet::formAndLanguage) {
    model.headers.append({QStringLiteral("accept-language"), languageTag()});
  }
  return model;
}

// Sends one request without touching the conversation state. Callers use it in place of step()
// when they need the response itself before the state is taken over, or when the state must stay
// as it is.
QCoro::Task<bridge::HttpResponseModel> TrelluRepoImpl::exchange(bridge::HttpRequestModel request) {
  auto task = engineRepo_->createHttpRequest(std::move(request));
  auto result = co_await std::move(task);
  // The engine gave no response at all, so its error text becomes the message; a response that did
  // arrive is judged by its status below.
  if (!result) throw std::runtime_error(result.errorText().toStdString());
  switch (result->status) {
    case bridge::HttpResponseStatus::success: break;
    case bridge::HttpResponseStatus::timeout: fail<HttpRequestTimeoutFailure>();
    default: fail<TrelluEventFailure>();
  }
  co_return *result;
}

QCoro::Task<TrelluRepoImpl::Answer> TrelluRepoImpl::parsed(bridge::HttpResponseModel response) {
  auto reading = HtmlAnswer::read(response.body);
  HtmlAnswer page = co_await reading;
  // The response is moved into the answer only after its body has been read.
  co_return Answer{std::move(response), std::move(page)};
}

void TrelluRepoImpl::takeConversation(const QString& answeredUrl, const Answer& answer,
                                      bool freshCookies) {
  // Replaced even when the page has no address. The next step then fails in nextUrl() instead of
  // posting to the address of an earlier page.
  actionUrl_ = HtmlReader::parseActionUrl(answer.page);
  if (freshCookies) cookies_.clear();
  // Only the start server sets the conversation's cookies; they are sent nowhere else either.
  if (isStartOrigin(answeredUrl)) cookies_.add(HtmlReader::cookiePieces(answer.response.headers));
}

// Runs after takeConversation, so a refusal still moves the conversation on: a retry goes to the
// address that the error page gave.
void TrelluRepoImpl::throwOnServerError(const Answer& answer) {
  if (auto error = HtmlReader::parseErrorJson(answer.page)) fail<BackendFailure>(*error);
}

QCoro::Task<TrelluRepoImpl::Answer> TrelluRepoImpl::step(bridge::HttpRequestModel request,
                                                         bool freshCookies) {
  // Copied because the request is moved away on the next line, while takeConversation still needs
  // the address to decide whether to accept cookies.
  const QString url = request.url;
  auto task = exchange(std::move(request));
  auto response = co_await std::move(task);
  auto parsing = parsed(std::move(response));
  Answer answer = co_await parsing;
  takeConversation(url, answer, freshCookies);
  throwOnServerError(answer);
  co_return answer;
}

// Steps under way hold the old number, so their next call of nextUrl(run) throws. A request
// already sent is not called back.
void TrelluRepoImpl::endConversation() { ++conversation_; }

QString TrelluRepoImpl::nextUrl(unsigned run) const {
  // A step of several requests sends its later ones only while its run goes on: once the run's
  // screen has gone (or a new run has started), nothing more of it, a card number least of all,
  // goes to the server.
  if (run != conversation_) throw HtmlReadError("The onboarding run has ended");
  return nextUrl();
}

QString TrelluRepoImpl::nextUrl() const {
  // There is no address before the first answer, or when the last page had none.
  if (!actionUrl_) throw HtmlReadError("The last answer gave no address for the next step");
  // Every step after the start page goes to the start page's server over https: the user name,
  // PIN, card number, nonce and device ids, and the request that returns the activation code,
  // go nowhere a page's form could point them to.
  if (!isStartOrigin(*actionUrl_)) throw HtmlReadError("The next step lies on another server");
  return *actionUrl_;
}

// --- Operations -------------------------------------------------------------------------------

template <typename T, typename... Params>
QCoro::Task<TrelluResult<T>> TrelluRepoImpl::operation(
    QCoro::Task<TrelluResult<T>> (TrelluRepoImpl::*steps)(Params...),
    std::type_identity_t<Params>... args) {
  // The kept value stays in this coroutine's frame until the steps have finished, because they use
  // this object's members after each suspension.
  const auto keep = keepAlive();
  // The arguments are moved into the steps' own by-value parameters, so they outlive the caller's.
  // An exception in the steps stays in the task and comes out at the co_await in guarded().
  auto started = (this->*steps)(std::move(args)...);
  auto guardedSteps = guarded(std::move(started));
  auto result = co_await std::move(guardedSteps);
  co_return result;
}

QCoro::Task<TrelluResult<PageConfig>> TrelluRepoImpl::getPages() {
  return operation(&TrelluRepoImpl::getPagesSteps);
}

QCoro::Task<TrelluResult<PageConfig>> TrelluRepoImpl::getPagesSteps() {
  // A new conversation: what an earlier run still had on its way goes no further.
  ++conversation_;
  // Cookies and card choice belong to one conversation; a choice left over from the last run would
  // make submitCard skip the choosing request.
  cookies_.clear();
  cardChosen_ = false;
  // The true asks takeConversation to clear the jar again when the answer arrives, which drops
  // cookies added while this request was under way.
  auto task = step(
      request(startUrl_, bridge::HttpMethod::get, std::nullopt, HeaderSet::userAgentAndLanguage),
      true);
  const auto answer = co_await std::move(task);
  // A page without JSON counts as an empty configuration: "{}" gives a record with neither font
  // nor pages. JSON that is present but malformed is a failure.
  const QString text = HtmlReader::parseJsonFromHttpResponse(answer.page).value_or("{}");
  const QJsonDocument document = decodeJson(text);
  if (!document.isObject()) throw std::runtime_error("The page configuration is not an object");
  co_return PageConfigModel::fromJson(document.object());
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::initialRequest() {
  return operation(&TrelluRepoImpl::initialRequestSteps);
}

// Starts over at the start address but leaves conversation_ alone. submitUsernameSteps relies on
// this, since a new number here would end its own run.
QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::initialRequestSteps() {
  // Must come before request(), which puts the jar's content into the cookie header when it builds
  // the request.
  cookies_.clear();
  cardChosen_ = false;
  auto task = step(
      request(startUrl_, bridge::HttpMethod::get, std::nullopt, HeaderSet::formAndLanguage), true);
  const auto answer = co_await std::move(task);
  (void)decodeJson(HtmlReader::parseJsonFromHttpResponse(answer.page).value_or("{}"));
  co_return true;
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::submitUsername(QString username) {
  return operation(&TrelluRepoImpl::submitUsernameSteps, std::move(username));
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::submitUsernameSteps(QString username) {
  // Taken before the first wait. If the number differs at nextUrl(run), the run ended during the
  // fresh start and the user name is not sent.
  const unsigned run = conversation_;
  // The server's answer to the user name decides, whatever the fresh start gave.
  auto initial = initialRequest();
  (void)co_await std::move(initial);
  const QString url = nextUrl(run);
  auto task = step(request(url, bridge::HttpMethod::post,
                           QStringLiteral("username=") + encoded(username), HeaderSet::form));
  (void)co_await std::move(task);
  // Reached only when the answer carried no server error, because step() throws on one.
  co_return true;
}

QCoro::Task<TrelluResult<PinResult>> TrelluRepoImpl::submitPin(QStringList pin) {
  return operation(&TrelluRepoImpl::submitPinSteps, std::move(pin));
}

QCoro::Task<TrelluResult<PinResult>> TrelluRepoImpl::submitPinSteps(QStringList pin) {
  const unsigned run = conversation_;
  const QString url = nextUrl();
  // Built after nextUrl(), so a missing or refused address throws before any text with the PIN is
  // made.
  QString body = pinBody(pin);
  auto task = step(request(url, bridge::HttpMethod::post, std::move(body), HeaderSet::form));
  auto answer = co_await std::move(task);
  // Some answers ask for one more request before they show a result. The second answer then
  // replaces the first, and its address comes from the first one's page.
  if (HtmlReader::shouldSetLoader(answer.page)) {
    auto loader = step(request(nextUrl(run), bridge::HttpMethod::post,
                               QStringLiteral("loader=true"), HeaderSet::form));
    answer = co_await std::move(loader);
  }
  // Both parts come from the last page received, whichever request brought it.
  co_return PinResult{HtmlReader::extractDeviceList(answer.page),
                      HtmlReader::isLetterFlowSuccess(answer.page)};
}

QCoro::Task<TrelluResult<SendTransactionResponseResult>> TrelluRepoImpl::sendTransaction(
    QString deviceId) {
  return operation(&TrelluRepoImpl::sendTransactionSteps, std::move(deviceId));
}

QCoro::Task<TrelluResult<SendTransactionResponseResult>> TrelluRepoImpl::sendTransactionSteps(
    QString deviceId) {
  // Covers both requests: the device may be chosen and the run then end, in which case nothing is
  // triggered.
  const unsigned run = conversation_;
  const QString chooseUrl = nextUrl();
  // The work of step() is spelled out here because the timeouts are read from this page before its
  // server error is raised.
  auto choose =
      exchange(request(chooseUrl, bridge::HttpMethod::post,
                       QStringLiteral("type=2fa&cancel_login=&secret_answer=") + encoded(deviceId),
                       HeaderSet::formAndLanguage));
  auto chosenResponse = co_await std::move(choose);
  auto parsingChosen = parsed(std::move(chosenResponse));
  const Answer chosen = co_await parsingChosen;
  // The false keeps the cookies of the earlier steps and adds the new ones to them.
  takeConversation(chooseUrl, chosen, false);
  const PoolerTimeoutModel timeouts = HtmlReader::getPoolerTimeoutValue(chosen.page);
  throwOnServerError(chosen);

  auto trigger = step(request(nextUrl(run), bridge::HttpMethod::post,
                              QStringLiteral("status=trigger&deviceId=") + encoded(deviceId) +
                                  QStringLiteral("&type=2fa_waiting"),
                              HeaderSet::formAndLanguage));
  const auto triggered = co_await std::move(trigger);
  const auto& triggerHeaders = triggered.response.headers;
  // An answer with no header list gives an empty status, but a list that lacks
  // "transaction_status" throws.
  const QString status = triggerHeaders
                             ? requiredHeader(*triggerHeaders, QStringLiteral("transaction_status"))
                             : QString();
  // Each timeout falls back to "120" on its own, so a page that names only one of them still has
  // its value used.
  co_return SendTransactionResponseResult{
      status, timeouts.transactionTimeout.value_or(QStringLiteral("120")),
      timeouts.deviceTimeout.value_or(QStringLiteral("120"))};
}

QCoro::Task<TrelluResult<std::optional<QString>>> TrelluRepoImpl::checkTransactionStatus(
    QString status) {
  return operation(&TrelluRepoImpl::checkTransactionStatusSteps, std::move(status));
}

QCoro::Task<TrelluResult<std::optional<QString>>> TrelluRepoImpl::checkTransactionStatusSteps(
    QString status) {
  const unsigned run = conversation_;
  // The first of two requests: this one asks for the status, and the second follows the reference
  // found in its page.
  auto check =
      step(request(HtmlReader::removeQueryParameter(nextUrl()), bridge::HttpMethod::post,
                   QStringLiteral("status=") + encoded(status), HeaderSet::formAndLanguage));
  const auto checked = co_await std::move(check);
  const auto& checkedHeaders = checked.response.headers;
  std::optional<QString> value;
  // The value stays absent only when the answer had no header list; a list without the status
  // throws.
  if (checkedHeaders) value = requiredHeader(*checkedHeaders, QStringLiteral("transaction_status"));
  // Ends before the second request. The comparison ignores outer spaces, but the value is returned
  // as it came.
  if (value && value->trimmed() == QLatin1String("TRANSACTION_NOT_FOUND")) co_return value;

  // The reference goes in as one encoded query item, so it cannot add items of its own.
  QUrl next(nextUrl(run));
  // Items already in the address are kept: "a=1" becomes "a=1&refId=..." and an empty query just
  // "refId=...". A page without a reference sends an empty one.
  QString query = next.query(QUrl::FullyEncoded);
  if (!query.isEmpty()) query += QLatin1Char('&');
  query +=
      QStringLiteral("refId=") + encoded(HtmlReader::getRefId(checked.page).value_or(QString()));
  // The query is already encoded, so it is set in strict mode and its percent signs are taken as
  // they stand.
  next.setQuery(query, QUrl::StrictMode);

  const QString referenceUrl = next.toString(QUrl::FullyEncoded);
  // Not sent through step(), because the headers must be read before the response is moved into
  // parsed().
  auto reference =
      exchange(request(referenceUrl, bridge::HttpMethod::get, QString(), HeaderSet::form));
  auto referencedResponse = co_await std::move(reference);
  if (checkedHeaders) {
    const auto& headers = referencedResponse.headers;
    if (!headers) throw HtmlReadError("The answer has no headers");
    // From here on the result is the second answer's "formstatus", not the transaction status. A
    // missing header gives the empty text.
    value = headerValue(*headers, QStringLiteral("formstatus")).value_or(QString());
  }
  auto parsingReferenced = parsed(std::move(referencedResponse));
  const Answer referenced = co_await parsingReferenced;
  takeConversation(referenceUrl, referenced, false);
  throwOnServerError(referenced);
  // Absent only when the first answer had no header list. The reference request is still made in
  // that case, since it carries the conversation on.
  if (!value) co_return std::optional<QString>();
  co_return std::optional<QString>(value->trimmed());
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::handlePoolerTimeout(QString status,
                                                                    QString deviceTimeout,
                                                                    QString transactionTimeout,
                                                                    QString deviceId) {
  return operation(&TrelluRepoImpl::handlePoolerTimeoutSteps, std::move(status),
                   std::move(deviceTimeout), std::move(transactionTimeout), std::move(deviceId));
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::handlePoolerTimeoutSteps(QString status,
                                                                         QString deviceTimeout,
                                                                         QString transactionTimeout,
                                                                         QString deviceId) {
  // Sends both timeouts back along with the status and the device. The fields twoFaError and
  // userId go out empty, and the answer matters only for its address, cookies and a possible
  // server error.
  auto task = step(request(HtmlReader::removeQueryParameter(nextUrl()), bridge::HttpMethod::post,
                           QStringLiteral("deviceTimeout=") + encoded(deviceTimeout) +
                               QStringLiteral("&transactionTimeout=") +
                               encoded(transactionTimeout) + QStringLiteral("&status=") +
                               encoded(status) + QStringLiteral("&twoFaError=&userId=&deviceId=") +
                               encoded(deviceId) + QStringLiteral("&type=2fa_waiting"),
                           HeaderSet::formAndLanguage));
  (void)co_await std::move(task);
  co_return true;
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::cancelTransaction(QString status) {
  return operation(&TrelluRepoImpl::cancelTransactionSteps, std::move(status));
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::cancelTransactionSteps(QString status) {
  // Posts to the address as the last answer gave it, without the removeQueryParameter call that
  // the status check and the timeout report use.
  auto task = step(
      request(nextUrl(), bridge::HttpMethod::post,
              QStringLiteral("status=") + encoded(status) + QStringLiteral("&type=2fa_waiting"),
              HeaderSet::formAndLanguage));
  (void)co_await std::move(task);
  co_return true;
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::sendLetter(QString id) {
  return operation(&TrelluRepoImpl::sendLetterSteps, std::move(id));
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::sendLetterSteps(QString id) {
  // The same form that sendTransactionSteps and submitCardSteps use for their choice, with the
  // letter's id as the answer.
  auto task = step(request(nextUrl(), bridge::HttpMethod::post,
                           QStringLiteral("type=2fa&cancel_login=&secret_answer=") + encoded(id),
                           HeaderSet::form));
  const auto answer = co_await std::move(task);
  // A page without a server error is not enough here: it must also confirm the letter. By now the
  // conversation has already moved on to this page's address.
  if (!HtmlReader::isLetterFlowSuccess(answer.page)) fail<TrelluEventFailure>();
  co_return true;
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::submitCard(QString cardNumber,
                                                           QString masterCardNumber,
                                                           QString visaCardNumber) {
  return operation(&TrelluRepoImpl::submitCardSteps, std::move(cardNumber),
                   std::move(masterCardNumber), std::move(visaCardNumber));
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::submitCardSteps(QString cardNumber,
                                                                QString masterCardNumber,
                                                                QString visaCardNumber) {
  // Guards both the card number and the shared cardChosen_ flag against an answer that comes in
  // after the run has ended.
  const unsigned run = conversation_;
  // A number the server refused is sent again to the step that asks for it: the card was chosen
  // already, and the choice is not the step the server waits for now.
  if (!cardChosen_) {
    auto choose = step(request(nextUrl(), bridge::HttpMethod::post,
                               QStringLiteral("type=2fa&cancel_login=&secret_answer=debitCard"),
                               HeaderSet::form));
    (void)co_await std::move(choose);
    // Set only after the choice was accepted, since step() throws otherwise. The comparison keeps
    // an old run from marking the card as chosen in a new conversation, where getPages has just
    // cleared the flag.
    if (run == conversation_) cardChosen_ = true;
  }
  // On a first try this address comes from the answer to the choice, on a retry from the page that
  // refused the number.
  const QString url = nextUrl(run);
  auto submit = step(request(url, bridge::HttpMethod::post,
                             QStringLiteral("cardType=on&cardNumber=") + encoded(cardNumber) +
                                 QStringLiteral("&cardNumberMaster=") + encoded(masterCardNumber) +
                                 QStringLiteral("&cardNumberVisa=") + encoded(visaCardNumber),
                             HeaderSet::form));
  (void)co_await std::move(submit);
  // Not reached when the server refuses the number, so the flag stays set and the next try skips
  // the choice. After success it is cleared, so a later card starts with the choice again.
  if (run == conversation_) cardChosen_ = false;
  co_return true;
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::submitNonceValue(QString nonce) {
  return operation(&TrelluRepoImpl::submitNonceSteps, std::move(nonce));
}

QCoro::Task<TrelluResult<bool>> TrelluRepoImpl::submitNonceSteps(QString nonce) {
  // Encoded once because the form carries the same value twice, as "data" and as "nonce".
  const QString value = encoded(nonce);
  auto task = step(request(nextUrl(), bridge::HttpMethod::post,
                           QStringLiteral("formStatus=2fa_validate_nonce&data=") + value +
                               QStringLiteral("&nonce=") + value,
                           HeaderSet::formAndLanguage));
  (void)co_await std::move(task);
  co_return true;
}

QCoro::Task<TrelluResult<std::optional<QString>>> TrelluRepoImpl::getActivationCode() {
  return operation(&TrelluRepoImpl::getActivationCodeSteps);
}

QCoro::Task<TrelluResult<std::optional<QString>>> TrelluRepoImpl::getActivationCodeSteps() {
  // The final answer is a redirect: the conversation state stays as it is.
  auto task = exchange(request(nextUrl(), bridge::HttpMethod::post, std::nullopt, HeaderSet::form));
  const auto response = co_await std::move(task);
  std::optional<QString> code;
  if (response.headers) {
    // The code travels in the redirect's address. A missing, empty or unreadable location leaves
    // code unset and leads to the page check below.
    const auto location = headerValue(*response.headers, QStringLiteral("location"));
    if (location && !location->isEmpty()) code = activationCodeFromLocation(*location);
  }
  if (!code) {
    // A page in place of the redirect may say why there is no code; an unreadable one says
    // nothing.
    std::optional<JsonErrorModel> error;
    auto reading = HtmlAnswer::read(response.body);
    // Reading errors are dropped here because the body is only a possible explanation. The failure
    // itself is thrown after the block.
    try {
      const HtmlAnswer page = co_await reading;
      error = HtmlReader::parseErrorJson(page);
    } catch (const std::exception&) {
    }
    if (error) fail<BackendFailure>(*error);
  }
  // With neither a code nor a server error, the operation still succeeds and carries nothing, so
  // callers must check the value as well as the result.
  co_return code;
}

std::optional<QString> TrelluRepoImpl::activationCodeFromLocation(const QString& location) {
  const QStringList afterMarker = location.split(QStringLiteral("access_token="));
  // Without the marker the split gives one part. With it, part 1 is the text after the first
  // marker.
  if (afterMarker.size() < 2) return std::nullopt;
  const QStringList pieces = afterMarker.at(1).split(QLatin1Char('&'));
  // The token must be followed by exactly two more parameters: "access_token=T&x=1&y=2" gives T,
  // while one parameter more or fewer gives nothing.
  if (pieces.size() != 3) return std::nullopt;
  // Only the payload's activation code is read; the token is never logged or kept.
  const QStringList parts = pieces.at(0).split(QLatin1Char('.'));
  // The token has three parts separated by dots, and the middle one holds the payload.
  if (parts.size() != 3) return std::nullopt;
  // Uses the URL-safe alphabet and stops at the first invalid character, so a damaged payload
  // gives nothing instead of partly decoded bytes.
  const auto payload = QByteArray::fromBase64Encoding(
      parts.at(1).toLatin1(),
      QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!payload) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(*payload, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonValue code = document.object().value(QStringLiteral("activation_code"));
  // Also covers a missing key, whose value is undefined; a number is refused and not converted to
  // text.
  if (!code.isString()) return std::nullopt;
  return code.toString();
}

}  // namespace rododez::onboarding
