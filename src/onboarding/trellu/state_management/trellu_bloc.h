#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include "framework/bloc/bloc.h"
#include "onboarding/trellu/models/strings_model.h"
#include "onboarding/trellu/state_management/trellu_event.h"
#include "onboarding/trellu/state_management/trellu_state.h"
#include "onboarding/trellu_domain/usecases/trellu_usecases.h"
#include "platform/clock.h"
#include "platform/liveness.h"

namespace rododez::onboarding {

// The eleven server steps of the flow.
struct TrelluUseCases {
  std::shared_ptr<GetPages> getPages;
  std::shared_ptr<SubmitUsername> submitUsername;
  std::shared_ptr<SubmitPin> submitPin;
  std::shared_ptr<SubmitCard> submitCard;
  std::shared_ptr<SendLetter> sendLetter;
  std::shared_ptr<SendTransaction> sendTransaction;
  std::shared_ptr<CancelTransaction> cancelTransaction;
  std::shared_ptr<HandlePoolerTimeout> handlePoolerTimeout;
  std::shared_ptr<CheckTransactionStatus> checkTransactionStatus;
  std::shared_ptr<GetActivationCode> getActivationCode;
  std::shared_ptr<SubmitNonce> submitNonce;
};

// Drives the guided enrolment: user name, PIN, a verification (device confirmation, card or
// letter), a nonce, and at the end the activation code with the user name. Handlers run
// concurrently on the UI thread; events a handler adds itself are handled after its current
// step.
class TrelluBloc final : public framework::Bloc<TrelluEvent, TrelluState> {
 public:
  static constexpr std::chrono::seconds kPollInterval{5};
  // Each of the server's two waiting time-outs is held to this range before they are added.
  static constexpr std::chrono::seconds kShortestTimeout{1};
  static constexpr std::chrono::seconds kLongestTimeout{3600};

  TrelluBloc(TrelluUseCases useCases, StringsModel strings, const platform::Clock* clock = nullptr);
  ~TrelluBloc() override;

  // Also stops the polling and the waiting time-out.
  void close() override;

  [[nodiscard]] const StringsModel& strings() const { return strings_; }
  [[nodiscard]] bool isPolling() const { return polling_; }
  [[nodiscard]] bool isTrackingTimeout() const { return trackingTimeout_; }
  [[nodiscard]] bool isCheckingStatus() const { return pollPendingFor_.has_value(); }

 protected:
  QCoro::Task<void> handle(TrelluEvent event) override;
  // The pages' presses that post to the server, one at a time: open again once a page is shown
  // with nothing on its way (the next page, or the same one after a refusal).
  [[nodiscard]] bool isSubmission(const TrelluEvent& event) const override;
  [[nodiscard]] bool readyForAnotherAttempt(const TrelluState& state) const override;

 private:
  QCoro::Task<void> onStartActivation();
  void onSubmitUsername(const SubmitUsernameEvent& event);
  void onSubmitPin(const SubmitPinEvent& event);
  QCoro::Task<void> onVerifyUsername();
  QCoro::Task<void> onVerifyPin();
  QCoro::Task<void> onGetActivationCode();
  QCoro::Task<void> onLetterFlow(LetterFlow event);
  QCoro::Task<void> onDeviceSelectFlow(DeviceSelectFlow event);
  QCoro::Task<void> onSubmitCard(SubmitCardEvent event);
  QCoro::Task<void> onCancelTransaction();
  QCoro::Task<void> onPoolerTimeout(PoolerTimeoutEvent event);
  QCoro::Task<void> onCheckTransactionStatus();
  QCoro::Task<void> onSubmitNonce(SubmitNonceEvent event);

  // Handles the event after the current step of the running handler.
  void addLater(TrelluEvent event);

  // Page states built from the configuration.
  [[nodiscard]] GetUsername usernameState(bool autofocus) const;
  [[nodiscard]] GetPin pinState(bool autofocus) const;
  [[nodiscard]] Device deviceState() const;
  [[nodiscard]] CardState cardState() const;
  [[nodiscard]] LetterState letterState() const;
  [[nodiscard]] VerifyWaitingState waitingState() const;
  [[nodiscard]] ActivateWithNoncePageState nonceState(bool autofocus) const;
  [[nodiscard]] QString pinPlaceholder() const;
  // The waiting page while its confirmation is being called off.
  [[nodiscard]] VerifyWaitingState cancellingState(const VerifyWaitingState& current) const;

  // The error fields for a failure: the server's error document, else the fixed texts.
  [[nodiscard]] ErrorFields errorFor(const domain::Failure& failure, bool noncePage = false) const;
  // The server answered, but not with what the step needs and without an error document: the
  // activation-failed title alone, since the connection itself works.
  [[nodiscard]] ErrorFields refusal() const;
  template <typename ErrorState>
  void emitError(ErrorFields error);
  template <typename ErrorState>
  void emitError(const domain::Failure& failure, bool noncePage = false);
  template <typename ErrorState>
  void emitError(CustomError error);
  // A step that gave no usable answer where the flow must go on: `error` over the current page.
  void failOnCurrentPage(ErrorFields error);

  void startPolling();
  void schedulePoll(platform::Liveness::Watch run);
  void startTimeTracker(std::chrono::seconds after, PoolerTimeoutEvent event);
  void cancelPolling();
  void cancelTimeTracker();
  // Tells the repository, once, that this run is over.
  void endConversation();

  TrelluUseCases useCases_;
  StringsModel strings_;
  const platform::Clock* clock_;
  platform::Liveness liveness_;

  // The 5-second status polling and the one-shot waiting time-out.
  platform::Liveness pollRun_;
  bool polling_ = false;
  platform::Liveness timeTrackerRun_;
  bool trackingTimeout_ = false;
  // The device confirmation being waited for; a status answer of an earlier one is ignored.
  unsigned waitingRun_ = 0;
  bool conversationEnded_ = false;
  std::optional<unsigned> pollPendingFor_;

  CreditCardType cardType_ = CreditCardType::master;
  QString username_;
  QStringList pin_;
  QList<TRLDevice> devices_;
  std::optional<PageConfig> pageConfig_;
};

// A state machine with every step over one repository and the texts of the current language.
std::shared_ptr<TrelluBloc> makeTrelluBloc(std::shared_ptr<TrelluRepository> repository,
                                           const platform::Clock* clock = nullptr);

}  // namespace rododez::onboarding
