#pragma once

#include "account/core/page_context.h"
#include "account/features/activation/activation_route.h"
#include "account/features/activation/state_management/activation_bloc.h"
#include "framework/bloc/single_submission.h"
#include "platform/broadcast.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace rododez::kit {
class WlaHeader;
class WlaPasswordInputField;
class WlaPrimaryButton;
class WlaPrimaryTextLink;
class WlaTextInputField;
}  // namespace rododez::kit

class QVBoxLayout;

namespace rododez::account {

// What the onboarding flow is opened with, and how it hands user name and activation code back
// to the activation screen.
struct OnboardingHandBack {
  QStringList userList;  // the ids of the enrolled users, so an enrolled name can be refused
  QString loadingPopupText;
  QString secondaryLoadingPopupText;
  // Opens the set-new-PIN page for the received code and user name, directly above the
  // activation screen (everything the onboarding flow pushed is removed).
  std::function<void(const QString& activationCode, const QString& username)>
      onReceivedActivationCode;
  // Told once the start's answer came (the first page, or that it could not be had), or that no
  // start was made: the link takes another press.
  std::function<void()> onStartAnswered;
};
// Starts the onboarding flow. Without one, the link pushes TrelluRoute with the hand-back record
// as its argument.
using OnboardingLauncher = std::function<void(OnboardingHandBack)>;

// Where the onboarding flow plugs into the activation screen: a registry singleton of the "vokas"
// back end whose `start` the onboarding module sets at start-up.
class OnboardingEntry {
 public:
  OnboardingLauncher start;
};

// The screen where an enrolment starts: user name and activation code, or the link to the
// onboarding flow; Continue opens the set-new-PIN page with this screen's state machine.
class ActivationPage : public QWidget {
 public:
  // The onboarding flow starts through the context registry's OnboardingEntry, when it has one;
  // the update-necessary warning is the update hand-over's, when there is one.
  ActivationPage(PageContext context, ActivationRouteArgs args, QWidget* parent = nullptr);
  ~ActivationPage() override;

  [[nodiscard]] ActivationBloc& bloc() const { return *bloc_; }
  [[nodiscard]] const ActivationRouteArgs& args() const { return args_; }
  [[nodiscard]] kit::WlaHeader* header() const { return header_; }
  [[nodiscard]] kit::WlaTextInputField* usernameField() const { return usernameField_; }
  [[nodiscard]] kit::WlaPasswordInputField* activationCodeField() const { return codeField_; }
  [[nodiscard]] kit::WlaPrimaryButton* continueButton() const { return continueButton_; }
  [[nodiscard]] kit::WlaPrimaryTextLink* getActivationCodeLink() const { return getCodeLink_; }
  [[nodiscard]] kit::WlaPrimaryTextLink* contactSupportLink() const { return supportLink_; }
  [[nodiscard]] QWidget* updateNecessaryWarning() const { return warning_; }

  // The continue action: opens the set-new-PIN page when both inputs hold something.
  void continueToSetNewPin();
  // The onboarding link's action.
  void showTrelluScreen();

 private:
  void addHeader(QVBoxLayout* page);
  void addInputs(QVBoxLayout* column);
  void addWarningAndLinks(QVBoxLayout* column);
  void addFooter(QVBoxLayout* page);
  void _handleActivationState(const activation::ActivationState& state);
  [[nodiscard]] bool inputComplete() const;

  PageContext context_;
  ActivationRouteArgs args_;
  OnboardingLauncher startOnboarding_;
  // The onboarding's start, sent once per press of the link until its answer came.
  framework::SingleSubmission onboardingStart_;
  ActivationBloc* bloc_;
  kit::WlaHeader* header_ = nullptr;
  kit::WlaTextInputField* usernameField_ = nullptr;
  kit::WlaPasswordInputField* codeField_ = nullptr;
  kit::WlaPrimaryButton* continueButton_ = nullptr;
  kit::WlaPrimaryTextLink* getCodeLink_ = nullptr;
  kit::WlaPrimaryTextLink* supportLink_ = nullptr;
  QWidget* warning_ = nullptr;
  platform::Subscription states_;
};

// The pattern of every white-space character that the user-name and code fields refuse.
const QString& whitespacePattern();

}  // namespace rododez::account
