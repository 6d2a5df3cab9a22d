/*
 * Leads a user from name and PIN through a device, letter, card or nonce step to an activation
 * code, turning events into page states. handle() passes each event to its handler; handlers with
 * a request await a use case, check that the object still exists, then emit the outcome or queue
 * the next step with addLater. During a device confirmation a repeating poll and one time-out run
 * beside the handlers, and waitingRun_ separates answers for the present wait from older ones. An
 * error raised on a page is followed by a page state, so that the user has something to go on
 * from.
 */
#include "onboarding/trellu/state_management/trellu_bloc.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

#include "onboarding/trellu_domain/failures.h"
#include "platform/overloaded.h"
#include "shell/core/extensions/outside_text.h"

namespace rododez::onboarding {
namespace {

// One static object, because callers hold the result by reference; a temporary would be gone
// before the page state is built from it.
const PageModelFields& emptyModel() {
  static const PageModelFields model;
  return model;
}

// Colours and texts are read from the first button only. A model without buttons gives an empty
// button text and passes an absent colour on to parseColor.
PageFields pageFields(const PageModelFields& model) {
  PageFields fields;
  fields.pageBgColor = parseColor(model.pageBgClr);
  fields.title = desktopText(model.formDisplayTitle);
  fields.titleColor = parseColor(model.formDisplayTitleClr);
  fields.description = desktopText(model.formDescription);
  fields.descriptionColor = parseColor(model.formDescriptionClr);
  const FormDisplayButtonModel* button = model.firstButton();
  fields.buttonText = button ? desktopText(button->btnText) : QString();
  fields.buttonTextColor = parseColor(button ? button->btnTextClr : std::nullopt);
  fields.buttonColor = parseColor(button ? button->btnEnabledBgClr : std::nullopt);
  return fields;
}

LayoutFields layoutFields(const PageModelFields& model) {
  LayoutFields fields;
  fields.titleAlign = model.formDisplayTitleAlign.value_or(QString());
  fields.descriptionAlign = model.formDescriptionAlign.value_or(QString());
  const FormDisplayButtonModel* button = model.firstButton();
  fields.buttonDisabledColor = parseColor(button ? button->btnDisabledBgClr : std::nullopt);
  fields.includeFooter = model.includeFooter.value_or(false);
  return fields;
}

FooterFields footerFields(const PageModelFields& model) {
  return {desktopText(model.footerTxt), desktopText(model.footerLink),
          parseColor(model.footerTxtClr)};
}

// Assigning through the base class replaces only the PageFields part and leaves the rest of the
// target alone. The footer and layout parts are filled in the same way, so the order of these
// assignments does not matter.
template <typename Target>
void assignPage(Target& target, const PageModelFields& model) {
  static_cast<PageFields&>(target) = pageFields(model);
}

// A page that ends in the help footer and may take the focus on its input.
template <typename State>
State footerPage(const PageModelFields& model, bool autofocus) {
  State state;
  assignPage(state, model);
  static_cast<FooterFields&>(state) = footerFields(model);
  state.autofocus = autofocus;
  return state;
}

// A page whose title, description and button follow the configured alignment and colours.
template <typename State>
State layoutPage(const PageModelFields& model) {
  State state;
  assignPage(state, model);
  static_cast<LayoutFields&>(state) = layoutFields(model);
  return state;
}

// Used for the nonce page's input and for the message about an empty PIN, which names the field by
// its placeholder.
QString firstInputPlaceholder(const PageModelFields& model) {
  const FormInputModel* input = model.firstInput();
  return input ? desktopText(input->placeholderTxt) : QString();
}

// A time-out the server gives in seconds, held to a sane range so that any two add up without
// overflow and a timer can hold them; nothing when it is not an integer.
std::optional<std::chrono::seconds> boundedTimeout(const QString& text) {
  bool ok = false;
  // Digits too large for 64 bits also fail the conversion, so they count as no time-out rather
  // than as the longest one. A negative number does convert and is raised to the shortest.
  const qlonglong seconds = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return std::chrono::seconds(std::clamp<qlonglong>(seconds, TrelluBloc::kShortestTimeout.count(),
                                                    TrelluBloc::kLongestTimeout.count()));
}

// The page as it is shown while its request runs.
template <typename State>
State loadingCopy(const State& current) {
  // Working on a copy keeps the texts, colours and choices of the page on the screen under the
  // overlay.
  State loading = current;
  loading.isLoading = true;
  loading.showSecondaryText = false;
  return loading;
}

}  // namespace

// A null clock means the system clock. A clock passed in is kept as a pointer, so it must outlive
// this object.
TrelluBloc::TrelluBloc(TrelluUseCases useCases, StringsModel strings, const platform::Clock* clock)
    : Bloc(makeState(TrelluInitialState{})),
      useCases_(std::move(useCases)),
      strings_(std::move(strings)),
      clock_(clock != nullptr ? clock : &platform::Clock::system()) {}

// Covers an object destroyed without close(); after close() the repeated calls do no harm, as
// conversationEnded_ stops a second end of the conversation.
TrelluBloc::~TrelluBloc() {
  cancelPolling();
  cancelTimeTracker();
  endConversation();
}

void TrelluBloc::close() {
  cancelPolling();
  cancelTimeTracker();
  // Makes a status check that is still unanswered count as belonging to an older wait, so its
  // answer is dropped.
  ++waitingRun_;
  endConversation();
  Bloc::close();
}

void TrelluBloc::endConversation() {
  if (conversationEnded_) return;
  // The flag is set before the call, so that even a call that leads back here cannot end the
  // conversation twice.
  conversationEnded_ = true;
  if (useCases_.getPages) useCases_.getPages->endConversation();
}

// Queues the event for a later turn of the event loop, so the running handler can finish and emit
// its remaining states before the next step begins.
void TrelluBloc::addLater(TrelluEvent event) {
  const platform::Liveness::Watch alive = liveness_.watch();
  // The context object is the application, so Qt does not drop the call when this object is
  // destroyed. The watch does that instead.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive, event = std::move(event)]() mutable {
        if (alive) add(std::move(event));
      },
      Qt::QueuedConnection);
}

// --- Page states -------------------------------------------------------------------------------

#define TRELLU_MODEL(field)                                              \
  (pageConfig_ && pageConfig_->pages && pageConfig_->pages->field        \
       ? static_cast<const PageModelFields&>(*pageConfig_->pages->field) \
       : emptyModel())

// TRELLU_MODEL gives the named page's model, or emptyModel() when the configuration, its pages or
// that page is absent. It yields a reference and copies nothing, so the result must not be kept
// beyond a change of pageConfig_.
GetUsername TrelluBloc::usernameState(bool autofocus) const {
  return footerPage<GetUsername>(TRELLU_MODEL(username), autofocus);
}

GetPin TrelluBloc::pinState(bool autofocus) const {
  return footerPage<GetPin>(TRELLU_MODEL(pin), autofocus);
}

QString TrelluBloc::pinPlaceholder() const { return firstInputPlaceholder(TRELLU_MODEL(pin)); }

Device TrelluBloc::deviceState() const {
  Device state = layoutPage<Device>(TRELLU_MODEL(device));
  // The choices come from the last successful PIN check, so returning here after an error or a
  // cancelled confirmation needs no new request.
  state.devices = devices_;
  return state;
}

CardState TrelluBloc::cardState() const {
  CardState state = layoutPage<CardState>(TRELLU_MODEL(card));
  // The chosen type is kept outside the state, so a page rebuilt after a refused card still shows
  // the same choice.
  state.cardType = cardType_;
  return state;
}

LetterState TrelluBloc::letterState() const {
  LetterState state;
  assignPage(state, TRELLU_MODEL(letter));
  return state;
}

VerifyWaitingState TrelluBloc::waitingState() const {
  return layoutPage<VerifyWaitingState>(TRELLU_MODEL(verifyWaiting));
}

ActivateWithNoncePageState TrelluBloc::nonceState(bool autofocus) const {
  const PageModelFields& model = TRELLU_MODEL(nonce);
  auto state = footerPage<ActivateWithNoncePageState>(model, autofocus);
  state.inputPlaceholder = firstInputPlaceholder(model);
  return state;
}

// The waiting page with its loader, shown while a cancellation or a time-out is reported. The
// configured loader title replaces the loading text only when the title, its desktop variant and a
// local text all exist; otherwise the text of the current state stays.
VerifyWaitingState TrelluBloc::cancellingState(const VerifyWaitingState& current) const {
  VerifyWaitingState loading = loadingCopy(current);
  if (pageConfig_ && pageConfig_->pages && pageConfig_->pages->cancelTransactionLoader) {
    const auto& title = pageConfig_->pages->cancelTransactionLoader->loaderTitle;
    if (title && title->desktop) {
      if (auto text = title->desktop->getLocal()) {
        // The title comes from the configuration, so direction controls are taken out before it is
        // shown.
        loading.customLoadingText = shell::withoutBidiControls(*text);
      }
    }
  }
  return loading;
}

#undef TRELLU_MODEL

// --- Errors ------------------------------------------------------------------------------------

ErrorFields TrelluBloc::errorFor(const domain::Failure& failure, bool noncePage) const {
  // Exactly one of the two error kinds is set: the server's own error page when there is one, else
  // a fixed message. On the nonce page that message repeats the title as its body; elsewhere the
  // body is the connection text.
  ErrorFields fields;
  if (const auto* backend = failure.as<BackendFailure>()) {
    fields.jsonError = backend->jsonError();
  } else if (noncePage) {
    fields.customError =
        CustomError{strings_.activationFailedTitle, strings_.activationFailedTitle};
  } else {
    fields.customError = CustomError{strings_.activationFailedTitle, strings_.noInternetMessage};
  }
  return fields;
}

// For cases where the server answered but gave nothing to go on with. The body stays empty,
// because the connection text would mislead.
ErrorFields TrelluBloc::refusal() const {
  ErrorFields fields;
  fields.customError = CustomError{strings_.activationFailedTitle, QString()};
  return fields;
}

// The other two overloads build their ErrorFields and end here, so each error state goes out
// through this one place.
template <typename ErrorState>
void TrelluBloc::emitError(ErrorFields error) {
  ErrorState state;
  static_cast<ErrorFields&>(state) = std::move(error);
  emitState(makeState(std::move(state)));
}

template <typename ErrorState>
void TrelluBloc::emitError(const domain::Failure& failure, bool noncePage) {
  emitError<ErrorState>(errorFor(failure, noncePage));
}

template <typename ErrorState>
void TrelluBloc::emitError(CustomError error) {
  ErrorFields fields;
  fields.customError = std::move(error);
  emitError<ErrorState>(std::move(fields));
}

// Used when the activation code does not arrive, which can happen after the PIN, card or nonce
// step. The page shown at that moment decides the error type and the page to return to: a PIN
// error leads back to the user name, and the waiting page leads back to the devices. Where no
// known page is shown, the flow closes.
void TrelluBloc::failOnCurrentPage(ErrorFields error) {
  const TrelluState current = state();
  if (stateAs<GetPin>(current) != nullptr) {
    emitError<GetPinError>(std::move(error));
    // The error state is not a page, so readyForAnotherAttempt() refuses it. The page state that
    // follows is built anew instead of being copied from the loading one.
    emitState(makeState(usernameState(false)));
  } else if (stateAs<CardState>(current) != nullptr) {
    emitError<CardPageError>(std::move(error));
    emitState(makeState(cardState()));
  } else if (stateAs<ActivateWithNoncePageState>(current) != nullptr) {
    emitError<NoncePageError>(std::move(error));
    emitState(makeState(nonceState(false)));
  } else if (stateAs<Device>(current) != nullptr ||
             stateAs<VerifyWaitingState>(current) != nullptr) {
    emitError<DevicePageError>(std::move(error));
    emitState(makeState(deviceState()));
  } else {
    emitState(makeState(PopPage{}));
  }
}

// --- Timers ------------------------------------------------------------------------------------

// Each timer's run is a watch of its own liveness: cancelling renews it, which ends the run, and
// destroying the state machine ends every run.

void TrelluBloc::startPolling() {
  // The caller checks polling_ first. A second call without cancelPolling() would start another
  // chain of ticks on the same run.
  polling_ = true;
  schedulePoll(pollRun_.watch());
}

// Each tick arranges the next, so the first check comes one full interval after the start. The
// ticks do not wait for answers; onCheckTransactionStatus() skips those that come too early.
void TrelluBloc::schedulePoll(platform::Liveness::Watch run) {
  clock_->runAfter(kPollInterval, [this, run] {
    if (!run) return;
    add(CheckTransactionStatusEvent{});
    // Tested again because adding the event may have cancelled the polling or destroyed this
    // object. The watch is the callback's own copy, so reading it is valid even then.
    if (run) schedulePoll(run);
  });
}

void TrelluBloc::startTimeTracker(std::chrono::seconds after, PoolerTimeoutEvent event) {
  // Ends the run of an earlier tracker, so at most one time-out can still fire.
  timeTrackerRun_.renew();
  trackingTimeout_ = true;
  clock_->runAfter(after, [this, run = timeTrackerRun_.watch(), event = std::move(event)] {
    if (!run) return;
    trackingTimeout_ = false;
    // Polling ends before the event is added, so that no further tick starts a check while the
    // time-out is being handled.
    cancelPolling();
    add(event);
  });
}

void TrelluBloc::cancelPolling() {
  // Callbacks already handed to the clock are not withdrawn. They still fire, find their watch
  // expired and do nothing.
  pollRun_.renew();
  polling_ = false;
}

void TrelluBloc::cancelTimeTracker() {
  timeTrackerRun_.renew();
  trackingTimeout_ = false;
}

// --- Handlers ----------------------------------------------------------------------------------

bool TrelluBloc::isSubmission(const TrelluEvent& event) const {
  // The handlers of these six events call submission_.reopen() when their page is no longer shown.
  // An event added to this list needs the same in its handler.
  return std::holds_alternative<SubmitPinEvent>(event) ||
         std::holds_alternative<LetterFlow>(event) ||
         std::holds_alternative<DeviceSelectFlow>(event) ||
         std::holds_alternative<SubmitCardEvent>(event) ||
         std::holds_alternative<CancelTransactionEvent>(event) ||
         std::holds_alternative<SubmitNonceEvent>(event);
}

bool TrelluBloc::readyForAnotherAttempt(const TrelluState& state) const {
  if (!state) return false;
  const bool page = std::visit(
      [](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        // The states that show a page the user can act on. Error states, the loading of the
        // configuration and the received code are left out, so a new page state has to be added
        // here to accept another attempt.
        return std::is_same_v<S, GetUsername> || std::is_same_v<S, GetPin> ||
               std::is_same_v<S, Device> || std::is_same_v<S, CardState> ||
               std::is_same_v<S, LetterState> || std::is_same_v<S, VerifyWaitingState> ||
               std::is_same_v<S, ActivateWithNoncePageState>;
      },
      *state);
  return page && !baseOf(state).isLoading;
}

QCoro::Task<void> TrelluBloc::handle(TrelluEvent event) {
  // The lambdas only return the task of a member coroutine and are not coroutines themselves: the
  // visitor and its captures are gone by the time the task is awaited. Handlers that go on using
  // the event after a suspension take it by value, and those that finish at once return a
  // completed task.
  auto handling = std::visit(
      platform::Overloaded{
          [this](const StartActivation&) { return onStartActivation(); },
          [this](const RestartTrelluFlow&) {
            emitState(makeState(usernameState(true)));
            return platform::finishedTask();
          },
          [this](const SubmitUsernameEvent& submitUsername) {
            onSubmitUsername(submitUsername);
            return platform::finishedTask();
          },
          [this](const VerifyUsername&) { return onVerifyUsername(); },
          [this](const SubmitPinEvent& submitPin) {
            onSubmitPin(submitPin);
            return platform::finishedTask();
          },
          [this](const VerifyPin&) { return onVerifyPin(); },
          [this](const GetActivationCodeEvent&) { return onGetActivationCode(); },
          [this](LetterFlow& letter) { return onLetterFlow(std::move(letter)); },
          [this](const CardFlow&) {
            // Entering the card page starts with this type each time; SelectCardType changes it
            // afterwards.
            cardType_ = CreditCardType::master;
            emitState(makeState(cardState()));
            return platform::finishedTask();
          },
          [this](DeviceSelectFlow& device) { return onDeviceSelectFlow(std::move(device)); },
          [this](const SelectCardType& select) {
            cardType_ = select.cardType;
            emitState(makeState(cardState()));
            return platform::finishedTask();
          },
          [this](SubmitCardEvent& card) { return onSubmitCard(std::move(card)); },
          [this](const ShowDevicePagEvent&) {
            emitState(makeState(deviceState()));
            return platform::finishedTask();
          },
          [this](const CancelTransactionEvent&) { return onCancelTransaction(); },
          [this](PoolerTimeoutEvent& timeout) { return onPoolerTimeout(std::move(timeout)); },
          [this](const CheckTransactionStatusEvent&) { return onCheckTransactionStatus(); },
          [this](const ActivateWithNonceEvent&) {
            emitState(makeState(nonceState(true)));
            return platform::finishedTask();
          },
          [this](SubmitNonceEvent& nonce) { return onSubmitNonce(std::move(nonce)); },
      },
      event);
  // Nothing may follow this line that uses the object, since it can be destroyed while the handler
  // is suspended.
  co_await handling;
}

QCoro::Task<void> TrelluBloc::onStartActivation() {
  // Taken before the first suspension and tested right after it. The object may be destroyed while
  // the request runs, and touching a member then would be undefined behaviour. The other handlers
  // with a request follow the same pattern.
  const platform::Liveness::Watch alive = liveness_.watch();
  emitState(makeState(GettingPages{}));
  auto task = useCases_.getPages->call(GetPagesParam{});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    // Drops the configuration of an earlier start, so a failed reload does not leave old pages in
    // use.
    pageConfig_.reset();
    emitState(makeState(ErrorGettingPageConfig{}));
    co_return;
  }
  pageConfig_ = std::move(*result);
  // The user name page is the entry to the flow, so a configuration without it counts as a
  // failure. Other pages may be absent and are then built from the empty model.
  if (pageConfig_->pages && pageConfig_->pages->username) {
    emitState(makeState(usernameState(true)));
  } else {
    emitState(makeState(ErrorGettingPageConfig{}));
  }
}

// Checks the name without asking the server. The name is only stored here; onVerifyUsername()
// sends it once the PIN has been entered too.
void TrelluBloc::onSubmitUsername(const SubmitUsernameEvent& event) {
  const QString trimmed = event.username.trimmed();
  if (trimmed.isEmpty()) {
    emitError<GetUsernameError>(CustomError{strings_.usernameEmptyMessage, QString()});
    emitState(makeState(usernameState(false)));
    return;
  }
  if (event.userList.contains(trimmed)) {
    emitError<GetUsernameError>(CustomError{strings_.userAlreadyRegisteredMessage, QString()});
    emitState(makeState(usernameState(false)));
    return;
  }
  username_ = event.username;
  emitState(makeState(pinState(true)));
}

// Starts the chain of requests behind one loading overlay: VerifyUsername sends the name, its
// success queues VerifyPin, and that leads to the devices, the letter page or the activation code.
void TrelluBloc::onSubmitPin(const SubmitPinEvent& event) {
  const auto* current = stateAs<GetPin>(state());
  if (current == nullptr) {
    // A press of a page that has gone meanwhile sends nothing.
    submission_.reopen();
    return;
  }
  // No request has been sent at this point, so the user stays on the PIN page. The message ends
  // with the input's placeholder to name the empty field.
  if (event.pin.isEmpty()) {
    emitError<GetPinError>(
        CustomError{strings_.dataEmptyMessage + QLatin1Char(' ') + pinPlaceholder(), QString()});
    emitState(makeState(pinState(false)));
    return;
  }
  pin_ = event.pin;
  // Set by hand instead of through loadingCopy(), because this overlay shows the secondary text
  // and clears a custom one.
  GetPin loading = *current;
  loading.isLoading = true;
  loading.showSecondaryText = true;
  loading.autofocus = false;
  loading.customLoadingText.clear();
  emitState(makeState(std::move(loading)));
  addLater(VerifyUsername{});
}

QCoro::Task<void> TrelluBloc::onVerifyUsername() {
  const platform::Liveness::Watch alive = liveness_.watch();
  auto task = useCases_.submitUsername->call(UsernameParam{username_});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (result) {
    // The PIN page's loading state stays up, so both requests look like one wait to the user.
    addLater(VerifyPin{});
    co_return;
  }
  emitError<GetUsernameError>(result.error());
  emitState(makeState(usernameState(false)));
}

QCoro::Task<void> TrelluBloc::onVerifyPin() {
  const platform::Liveness::Watch alive = liveness_.watch();
  auto task = useCases_.submitPin->call(PinParam{pin_});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    // A refused PIN leads back to the user name page, not to the PIN page, so the next attempt
    // sends the name again first.
    emitError<GetPinError>(result.error());
    emitState(makeState(usernameState(false)));
    co_return;
  }
  // The order decides: devices win over a letter form found in the same answer, and with neither
  // the code is requested directly.
  if (!result->devices.isEmpty()) {
    devices_ = result->devices;
    emitState(makeState(deviceState()));
  } else if (result->letterFormFound) {
    emitState(makeState(letterState()));
  } else {
    addLater(GetActivationCodeEvent{});
  }
}

// Last step of the paths through the PIN, the card and the nonce. The answer has three outcomes: a
// failure, a success without a code, and a success with one.
QCoro::Task<void> TrelluBloc::onGetActivationCode() {
  const platform::Liveness::Watch alive = liveness_.watch();
  auto task = useCases_.getActivationCode->call(GetActivationCodeParam{});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    // The server's page in place of the code: its error, on the page the user is on.
    if (const auto* backend = result.error().as<BackendFailure>()) {
      ErrorFields error;
      error.jsonError = backend->jsonError();
      failOnCurrentPage(std::move(error));
    } else {
      // Other failures, such as a lost connection, close the flow without an error state.
      emitState(makeState(PopPage{}));
    }
    co_return;
  }
  if (!*result) {
    // Without a code the flow cannot go on: say so instead of leaving the overlay up. The server
    // did answer, so this is no connection problem.
    failOnCurrentPage(refusal());
    co_return;
  }
  ActivationCodeReceived received;
  // The first star opens the result and the second the optional inside it; both were checked
  // above.
  received.activationCode = **result;
  received.username = username_;
  emitState(makeState(std::move(received)));
}

QCoro::Task<void> TrelluBloc::onLetterFlow(LetterFlow event) {
  // The event may come from a page that has been replaced since the press. Reopening the
  // submission lets the user press again on the page now shown.
  const auto* current = stateAs<Device>(state());
  if (current == nullptr) {
    submission_.reopen();
    co_return;
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  // Copies the current state before it is replaced; the pointer must not be used after this line.
  emitState(makeState(loadingCopy(*current)));
  auto task = useCases_.sendLetter->call(SendLetterParam{std::move(event.id)});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    emitError<DevicePageError>(result.error());
    emitState(makeState(deviceState()));
    co_return;
  }
  if (*result) emitState(makeState(letterState()));
}

QCoro::Task<void> TrelluBloc::onDeviceSelectFlow(DeviceSelectFlow event) {
  const auto* current = stateAs<Device>(state());
  if (current == nullptr) {
    submission_.reopen();
    co_return;
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  emitState(makeState(loadingCopy(*current)));
  auto task = useCases_.sendTransaction->call(SendTransactionParam{event.deviceId});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    emitError<DevicePageError>(result.error());
    emitState(makeState(deviceState()));
    co_return;
  }
  const std::optional<std::chrono::seconds> deviceTimeout = boundedTimeout(result->deviceTimeout);
  const std::optional<std::chrono::seconds> transactionTimeout =
      boundedTimeout(result->transactionTimeout);
  // All three conditions are needed: without a usable limit the wait could not be timed, so a
  // success status with an unreadable time-out is treated as a refusal too.
  if (result->transactionStatus.trimmed() != QLatin1String("CREATE_TRANSACTION_SUCCESS") ||
      !deviceTimeout || !transactionTimeout) {
    // The server answered but the confirmation did not start: back to the choices with a refusal
    // (not the connection text) instead of an endless overlay.
    emitError<DevicePageError>(refusal());
    emitState(makeState(deviceState()));
    co_return;
  }
  // Starts a new wait, so an answer to a status check from an earlier one no longer counts.
  ++waitingRun_;
  cancelTimeTracker();
  // The limit is the sum of both times: with both inside the allowed range, "60" and "120" end the
  // wait after 180 seconds. The event carries the server's original texts, because
  // onPoolerTimeout() passes them back unchanged.
  startTimeTracker(
      *deviceTimeout + *transactionTimeout,
      PoolerTimeoutEvent{event.deviceId, result->deviceTimeout, result->transactionTimeout});
  emitState(makeState(waitingState()));
  // A polling run that is still going is kept, since a second one would double the checks.
  if (!polling_) startPolling();
}

QCoro::Task<void> TrelluBloc::onSubmitCard(SubmitCardEvent event) {
  const auto* current = stateAs<CardState>(state());
  if (current == nullptr) {
    submission_.reopen();
    co_return;
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  emitState(makeState(loadingCopy(*current)));
  const bool master = cardType_ == CreditCardType::master;
  // The number goes out in the first argument and again in the one for the chosen type: the second
  // for a master card, the third otherwise. The one not chosen stays empty.
  auto task =
      useCases_.submitCard->call(CardParam{event.cardNumber, master ? event.cardNumber : QString(),
                                           master ? QString() : event.cardNumber});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    emitError<CardPageError>(result.error());
    emitState(makeState(cardState()));
    co_return;
  }
  if (*result) addLater(GetActivationCodeEvent{});
}

// Reached by the user's press and also from onCheckTransactionStatus() when a check fails without
// an answer from the server.
QCoro::Task<void> TrelluBloc::onCancelTransaction() {
  const auto* current = stateAs<VerifyWaitingState>(state());
  if (current == nullptr) {
    submission_.reopen();
    co_return;
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  // Both timers stop before the request, so neither a tick nor the time-out can act on a
  // confirmation that is being cancelled.
  cancelPolling();
  cancelTimeTracker();
  ++waitingRun_;
  emitState(makeState(cancellingState(*current)));
  auto task = useCases_.cancelTransaction->call(CancelTransactionParam{kStatusCancelTransaction});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  // This only queues the event, so an error emitted on the next line still comes first and the
  // device page follows it.
  addLater(ShowDevicePagEvent{});
  if (!result) emitError<DevicePageError>(result.error());
}

QCoro::Task<void> TrelluBloc::onPoolerTimeout(PoolerTimeoutEvent event) {
  const auto* current = stateAs<VerifyWaitingState>(state());
  // This event comes from the timer and not from a press, so there is no submission to reopen.
  if (current == nullptr) co_return;
  const platform::Liveness::Watch alive = liveness_.watch();
  // The time tracker needs no cancelling here, as its callback has already run and cleared its
  // flag.
  cancelPolling();
  ++waitingRun_;
  emitState(makeState(cancellingState(*current)));
  auto task = useCases_.handlePoolerTimeout->call(HandlePoolerTimeoutParam{
      kStatusTwofaTimeout, event.deviceId, event.deviceTimeout, event.transactionTimeout});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  addLater(ShowDevicePagEvent{});
  if (!result) emitError<DevicePageError>(result.error());
}

QCoro::Task<void> TrelluBloc::onCheckTransactionStatus() {
  // Remembers which wait this check belongs to, as waitingRun_ may move on while the request is
  // unanswered.
  const unsigned run = waitingRun_;
  // One status check at a time: a tick while the last one is unanswered starts nothing.
  if (pollPendingFor_ == run) co_return;
  pollPendingFor_ = run;
  const platform::Liveness::Watch alive = liveness_.watch();
  auto task = useCases_.checkTransactionStatus->call(CheckTransactionStatusParam{kStatusValidate});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  // Cleared only when it is still this check's own mark. A late answer for run 4 must leave the
  // mark of run 6 in place, or a second check could start beside the one still running.
  if (pollPendingFor_ == run) pollPendingFor_.reset();
  // An answer that comes after the wait was cancelled, timed out or ended counts for nothing.
  if (run != waitingRun_ || isClosed()) co_return;
  if (result) {
    // This is the one answer that ends the wait with success. With any other text, or none, the
    // state stays as it is and the next tick asks again.
    if (*result && (*result)->trimmed() == QLatin1String("nonceScreen")) {
      cancelTimeTracker();
      cancelPolling();
      ++waitingRun_;
      addLater(ActivateWithNonceEvent{});
    }
    co_return;
  }
  // The server itself reported an error, so the wait is over and no cancellation is sent. The
  // error goes out at once and the queued event then brings the device page.
  if (result.error().is<BackendFailure>()) {
    cancelTimeTracker();
    cancelPolling();
    ++waitingRun_;
    emitError<DevicePageError>(result.error());
    addLater(ShowDevicePagEvent{});
    co_return;
  }
  // Without an answer from the server the confirmation may still be open there, so it is cancelled
  // in the same way as by the user. That handler also stops the timers.
  addLater(CancelTransactionEvent{});
}

QCoro::Task<void> TrelluBloc::onSubmitNonce(SubmitNonceEvent event) {
  const auto* current = stateAs<ActivateWithNoncePageState>(state());
  if (current == nullptr) {
    submission_.reopen();
    co_return;
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  ActivateWithNoncePageState loading = *current;
  loading.isLoading = true;
  emitState(makeState(std::move(loading)));
  auto task = useCases_.submitNonce->call(NonceParam{std::move(event.nonce)});
  auto result = co_await std::move(task);
  if (!alive) co_return;
  if (!result) {
    // The flag selects the nonce page's own message for failures that carry no server page.
    emitError<NoncePageError>(result.error(), true);
    emitState(makeState(nonceState(false)));
    co_return;
  }
  if (*result) addLater(GetActivationCodeEvent{});
}

// Builds the state machine with all use cases on one shared repository. The use cases are matched
// to the fields of TrelluUseCases by position, so their order here must follow that type. The
// clock may be null, in which case the constructor takes the system clock.
std::shared_ptr<TrelluBloc> makeTrelluBloc(std::shared_ptr<TrelluRepository> repository,
                                           const platform::Clock* clock) {
  TrelluUseCases useCases{std::make_shared<GetPages>(repository),
                          std::make_shared<SubmitUsername>(repository),
                          std::make_shared<SubmitPin>(repository),
                          std::make_shared<SubmitCard>(repository),
                          std::make_shared<SendLetter>(repository),
                          std::make_shared<SendTransaction>(repository),
                          std::make_shared<CancelTransaction>(repository),
                          std::make_shared<HandlePoolerTimeout>(repository),
                          std::make_shared<CheckTransactionStatus>(repository),
                          std::make_shared<GetActivationCode>(repository),
                          std::make_shared<SubmitNonce>(repository)};
  return std::make_shared<TrelluBloc>(std::move(useCases), StringsModel::fromMessages(), clock);
}

}  // namespace rododez::onboarding
