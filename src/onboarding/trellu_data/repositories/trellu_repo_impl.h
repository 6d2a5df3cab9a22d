#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/domain/corvex_repo.h"
#include "bridge/model/http_models.h"
#include "onboarding/trellu_data/html/html_reader.h"
#include "onboarding/trellu_domain/repositories/trellu_repository.h"
#include "platform/cookie_jar.h"

namespace rododez::onboarding {

// The cookies of the onboarding conversation, one value per name in the order first seen: a
// cookie the server sets again replaces its earlier value. Bounded like every jar of the program
// (what the start server sets beyond the bounds is dropped).
class CookieJar {
 public:
  void clear() { jar_.clear(); }
  // Takes "name=value" pieces; a piece without "=" counts as a name with an empty value.
  void add(const QStringList& pieces);
  // The cookie header value: "A=1; B=2;" (empty without cookies).
  [[nodiscard]] QString header() const;
  [[nodiscard]] std::size_t size() const { return jar_.size(); }

 private:
  platform::CookieJar jar_;
};

// The onboarding conversation through the engine's HTTP requests. One shared instance; the
// cookies and the next step's address carry the conversation from one answer to the next.
class TrelluRepoImpl final : public TrelluRepository,
                             public std::enable_shared_from_this<TrelluRepoImpl> {
 public:
  TrelluRepoImpl(QString startUrl, std::shared_ptr<bridge::SdkHandlerRepo> engineRepo,
                 std::vector<std::uint8_t> requestBytes);

  QCoro::Task<TrelluResult<PageConfig>> getPages() override;
  QCoro::Task<TrelluResult<bool>> initialRequest() override;
  QCoro::Task<TrelluResult<bool>> submitUsername(QString username) override;
  QCoro::Task<TrelluResult<PinResult>> submitPin(QStringList pin) override;
  QCoro::Task<TrelluResult<SendTransactionResponseResult>> sendTransaction(
      QString deviceId) override;
  QCoro::Task<TrelluResult<std::optional<QString>>> checkTransactionStatus(QString status) override;
  QCoro::Task<TrelluResult<bool>> handlePoolerTimeout(QString status, QString deviceTimeout,
                                                      QString transactionTimeout,
                                                      QString deviceId) override;
  QCoro::Task<TrelluResult<bool>> cancelTransaction(QString status) override;
  QCoro::Task<TrelluResult<bool>> sendLetter(QString id) override;
  QCoro::Task<TrelluResult<bool>> submitCard(QString cardNumber, QString masterCardNumber,
                                             QString visaCardNumber) override;
  QCoro::Task<TrelluResult<bool>> submitNonceValue(QString nonce) override;
  QCoro::Task<TrelluResult<std::optional<QString>>> getActivationCode() override;
  // The run that asked has ended: later requests of its operations still on their way are not
  // sent.
  void endConversation() override;

  [[nodiscard]] const QString& startUrl() const { return startUrl_; }
  [[nodiscard]] const std::optional<QString>& actionUrl() const { return actionUrl_; }
  [[nodiscard]] QString cookie() const { return cookies_.header(); }

  // The "activation_code" claim of the token in a redirect location
  // ("...access_token=<jwt>&x&y"); nothing when the location is not of that form.
  static std::optional<QString> activationCodeFromLocation(const QString& location);

 private:
  enum class HeaderSet { userAgentAndLanguage, form, formAndLanguage };

  // An operation holds the repository until its last answer has been taken in, also when the
  // state machine that asked has gone meanwhile (nothing when it is not shared).
  std::shared_ptr<TrelluRepoImpl> keepAlive() { return weak_from_this().lock(); }
  // Runs one operation's steps: the repository is kept until they end, and whatever ends them
  // early becomes the operation's failure.
  template <typename T, typename... Params>
  QCoro::Task<TrelluResult<T>> operation(
      QCoro::Task<TrelluResult<T>> (TrelluRepoImpl::*steps)(Params...),
      std::type_identity_t<Params>... args);

  bridge::HttpRequestModel request(const QString& url, bridge::HttpMethod method,
                                   std::optional<QString> body, HeaderSet headers) const;
  // An answer with its body parsed once for every reading of it.
  struct Answer {
    bridge::HttpResponseModel response;
    HtmlAnswer page;
  };

  QCoro::Task<bridge::HttpResponseModel> exchange(bridge::HttpRequestModel request);
  void takeConversation(const QString& answeredUrl, const Answer& answer, bool freshCookies);
  static void throwOnServerError(const Answer& answer);
  // The answer with the conversation taken from it, checked for the server's error.
  QCoro::Task<Answer> step(bridge::HttpRequestModel request, bool freshCookies = false);
  // Parses the answer's body in the background (HtmlAnswer::read).
  static QCoro::Task<Answer> parsed(bridge::HttpResponseModel response);
  // The address of the next step; throws unless it is https on the start address's origin.
  [[nodiscard]] QString nextUrl() const;
  // The next step's address for a later request of an operation that began in conversation `run`.
  [[nodiscard]] QString nextUrl(unsigned run) const;
  [[nodiscard]] bool isStartOrigin(const QString& url) const;

  QCoro::Task<TrelluResult<PageConfig>> getPagesSteps();
  QCoro::Task<TrelluResult<bool>> initialRequestSteps();
  QCoro::Task<TrelluResult<bool>> submitUsernameSteps(QString username);
  QCoro::Task<TrelluResult<PinResult>> submitPinSteps(QStringList pin);
  QCoro::Task<TrelluResult<SendTransactionResponseResult>> sendTransactionSteps(QString deviceId);
  QCoro::Task<TrelluResult<std::optional<QString>>> checkTransactionStatusSteps(QString status);
  QCoro::Task<TrelluResult<bool>> handlePoolerTimeoutSteps(QString status, QString deviceTimeout,
                                                           QString transactionTimeout,
                                                           QString deviceId);
  QCoro::Task<TrelluResult<bool>> cancelTransactionSteps(QString status);
  QCoro::Task<TrelluResult<bool>> sendLetterSteps(QString id);
  QCoro::Task<TrelluResult<bool>> submitCardSteps(QString cardNumber, QString masterCardNumber,
                                                  QString visaCardNumber);
  QCoro::Task<TrelluResult<bool>> submitNonceSteps(QString nonce);
  QCoro::Task<TrelluResult<std::optional<QString>>> getActivationCodeSteps();

  QString startUrl_;
  std::shared_ptr<bridge::SdkHandlerRepo> engineRepo_;
  std::vector<std::uint8_t> requestBytes_;
  CookieJar cookies_;
  std::optional<QString> actionUrl_;
  // Counts the conversations begun or ended; an operation's later requests need its own.
  unsigned conversation_ = 0;
  // The server took the card as the verification and has not yet accepted a number.
  bool cardChosen_ = false;
};

}  // namespace rododez::onboarding
