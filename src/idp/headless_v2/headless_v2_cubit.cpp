/*
 * Drives the server-described sign-in form on behalf of the screen and the field controls. User
 * actions either publish a changed copy of the state, call a callback supplied at construction, or
 * send fields of the current form. The two resend operations must first obtain the submission gate
 * through begin(), and a path that then sends nothing has to reopen it.
 */
#include "idp/headless_v2/headless_v2_cubit.h"

#include "idp/headless_v2/url_builder.h"

#include <algorithm>

namespace rododez::idp {

// The authorize address and the identity origin are computed from config_ and scope_, as
// params.config has been moved from by then. Those members must therefore stay declared ahead of
// the two derived ones.
HeadlessV2Cubit::HeadlessV2Cubit(Params params)
    : Cubit(HeadlessV2State{}),
      config_(std::move(params.config)),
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

// Runs while the members still exist, so saved inputs, posted secrets and secret fields are
// cleared before their memory is released.
HeadlessV2Cubit::~HeadlessV2Cubit() {
  forgetSavedInputs();
  forgetPostedSecrets();
  wipeSecretFields();
}

// Whatever `change` does not touch carries over from the current state; emitFresh() instead drops
// everything back to defaults.
void HeadlessV2Cubit::emitCopy(const Mutation& change) {
  HeadlessV2State next = state();
  change(next);
  emitState(std::move(next));
}

void HeadlessV2Cubit::emitFresh() { emitState(HeadlessV2State{}); }

void HeadlessV2Cubit::runPopRoute() {
  if (popRoute_) popRoute_();
}

// An origin with no cookies stored gives an empty list.
std::vector<std::pair<QString, QString>> HeadlessV2Cubit::cookiesFor(const QString& origin) const {
  const auto found = cookies_.find(origin);
  return found == cookies_.end() ? std::vector<std::pair<QString, QString>>{}
                                 : found->second.cookies();
}

// The origin has to equal that of the configured base address. The emptiness test matters because
// two empty origins would otherwise compare equal.
bool HeadlessV2Cubit::allowedTarget(const QUrl& url) const {
  return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
         !identityOrigin_.isEmpty() && originOf(url) == identityOrigin_;
}

bool HeadlessV2Cubit::isNetworkFailure(const bridge::HttpResponseModel& response) {
  return response.status == bridge::HttpResponseStatus::serverNotRechable ||
         response.status == bridge::HttpResponseStatus::timeout;
}

// The operations the screen and the field controls call.

void HeadlessV2Cubit::triggerRemoveAccount() {
  emitCopy([](HeadlessV2State& s) { s.doRemoveAccount = true; });
}

void HeadlessV2Cubit::logout() {
  if (onLogout_) onLogout_();
}

void HeadlessV2Cubit::exitFlow() { runPopRoute(); }

void HeadlessV2Cubit::resendEmail() {
  // The form is tested first, so the gate is not taken when there is nothing to send.
  if (!currentForm_ || !submission_.begin()) return;
  const auto field =
      std::find_if(currentForm_->fields.begin(), currentForm_->fields.end(),
                   [](const FormFieldModel& f) { return f.key == QStringLiteral("userIdentity"); });
  if (field == currentForm_->fields.end()) {
    // Nothing goes out on this path, so the gate is given back; otherwise later submissions would
    // find it taken.
    submission_.reopen();
    return;
  }
  // The resend mark goes on a copy, so the form's own field stays unmarked. Only this one field is
  // sent.
  FormFieldModel copy = *field;
  if (copy.attributes) {
    Attributes attributes = copy.attributes->copyWith();
    ResendCodeModel resend;
    resend.resend = true;
    attributes.resendCodeModel = resend;
    copy.attributes = attributes;
  }
  send({copy});
}

// The state changes before the popup is requested, so the Resend button its text refers to is
// already enabled.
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

// Ends only the wait for a resend; the code's remaining session time is left alone.
void HeadlessV2Cubit::enableResendButton() {
  emitCopy([](HeadlessV2State& s) {
    s.showOtpResendButton = true;
    s.otpResendRemTime = 0;
  });
}

void HeadlessV2Cubit::resendOtp() {
  if (!submission_.begin()) return;
  // The server may check the whole form again on a resend: it goes out as it was posted.
  restorePostedSecrets();
  // Without a current form an empty field list is sent.
  send(currentForm_ ? currentForm_->fields : std::vector<FormFieldModel>{});
  // Lifts the expiry and any lock on the input, and hides the button again until the next wait
  // ends.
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

// One countdown serves two purposes: 30 seconds go to otpDisabledRemTime while the input is
// locked, otherwise to otpResendRemTime, and the other counter keeps its value.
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
