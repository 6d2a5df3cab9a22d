// The account flows that report to the root view's loading indicator and popups once the engine
// has answered: the answer may come after the window, and those state machines with it, have
// gone. Then the flow reports nothing and touches nothing of theirs (under the address sanitizer a
// report to a freed state machine fails the run); while they stand, a flow whose own screen has
// gone still tells its outcome.

#include "account/authentication/auth_repository.h"
#include "account/authentication/use_cases.h"
#include "account/features/change_pin/state_management/change_pin_bloc.h"
#include "account/features/edit_user/state_management/edit_user_bloc.h"
#include "account/features/factory_reset/state_management/factory_reset_bloc.h"
#include "account/features/login/state_management/login_bloc.h"
#include "fakes/event_loop.h"

#include <QCoroTimer>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace rododez::account {
namespace {

using rododez::testing::runUntil;
using rododez::testing::settle;

// An engine that answers every operation with "no usable reply", once the gate opens.
class GatedAuthRepository final : public AuthRepository {
 public:
  GatedAuthRepository() {
    gate_.setSingleShot(true);
    gate_.start(std::chrono::hours(1));
  }

  [[nodiscard]] int calls() const { return calls_; }
  [[nodiscard]] int answered() const { return answered_; }
  void open() { gate_.start(0); }

  QCoro::Task<AuthResult<LoginResultEntity, LoginFailure>> loginWithPin(
      QStringList, AuthUserIdentifier) override {
    return failAfterGate<LoginResultEntity, LoginFailure>();
  }
  QCoro::Task<AuthResult<ActivationResultEntity, ActivationFailure>> activateWithPinFlow(
      QString, bool, QString, AuthUserIdentifier) override {
    return failAfterGate<ActivationResultEntity, ActivationFailure>();
  }
  QCoro::Task<AuthResult<AddUserResultEntity, AddUserFailure>> activateMultiUserWithPinFlow(
      QString, bool, QString, AuthUserIdentifier) override {
    return failAfterGate<AddUserResultEntity, AddUserFailure>();
  }
  QCoro::Task<AuthResult<ChangePinResultEntity, ChangePinFailure>> changePin(QStringList,
                                                                             QStringList) override {
    return failAfterGate<ChangePinResultEntity, ChangePinFailure>();
  }
  QCoro::Task<AuthResult<LogoutResultEntity, LogoutFailure>> logout(AuthAppVersionConfig) override {
    return failAfterGate<LogoutResultEntity, LogoutFailure>();
  }
  QCoro::Task<AuthResult<RemoveUserResultEntity, RemoveUserFailure>> removeUser(
      AuthUserIdentifier) override {
    return failAfterGate<RemoveUserResultEntity, RemoveUserFailure>();
  }
  QCoro::Task<bool> sendLoginTransaction(QString) override { co_return false; }

 private:
  template <typename T, typename Failure>
  QCoro::Task<AuthResult<T, Failure>> failAfterGate() {
    ++calls_;
    auto waiting = qCoro(&gate_).waitForTimeout();
    co_await waiting;
    ++answered_;
    co_return AuthResult<T, Failure>::failure(Failure{});
  }

  QTimer gate_;
  int calls_ = 0;
  int answered_ = 0;
};

// The root view's state machines, as the window holds them.
struct Root {
  shell::AppInitBloc appInit{shell::AppInitBloc::Dependencies{}};
  shell::LoadingIndicatorBloc loading;
  shell::PopupBloc popup;

  PageContext context() {
    PageContext context;
    context.appInitBloc = &appInit;
    context.loadingIndicatorBloc = &loading;
    context.popupBloc = &popup;
    return context;
  }
};

QList<shell::UserDetailsPtr> oneUser() {
  return {std::make_shared<const shell::UserDetails>(
      shell::UserDetails{QStringLiteral("alice"), QStringLiteral("tenant"), QString()})};
}

// The state machines of a screen that has started a flow awaiting the engine. Destroying them is
// the screen going.
using Screen = std::vector<std::shared_ptr<QObject>>;

struct FlowCase {
  const char* name;
  std::function<Screen(const PageContext&, const std::shared_ptr<AuthRepository>&)> start;
};

const FlowCase kFlows[] = {
    {"login",
     [](const PageContext& context, const std::shared_ptr<AuthRepository>& repo) -> Screen {
       auto bloc =
           std::make_shared<LoginBloc>(context, std::make_shared<LoginWithPin>(repo), oneUser());
       bloc->add(login::LoginWithPinEvent{bridge::SecretList({"1", "3", "5", "7", "9", "0"}),
                                          *oneUser().front()});
       return {bloc};
     }},
    {"PIN change",
     [](const PageContext& context, const std::shared_ptr<AuthRepository>& repo) -> Screen {
       auto bloc = std::make_shared<ChangePinBloc>(context, std::make_shared<ChangePin>(repo));
       const bridge::SecretList pin({"A", "b", "c", "d", "e", "f", "1", "2"});
       bloc->add(change_pin::UpdateNewPinEvent{pin});
       bloc->add(change_pin::UpdateConfirmPinEvent{pin});
       bloc->add(change_pin::ChangeUserPinEvent{bridge::SecretList({"X", "y", "z", "9"}), pin});
       return {bloc};
     }},
    {"user removal",
     [](const PageContext& context, const std::shared_ptr<AuthRepository>& repo) -> Screen {
       auto bloc = std::make_shared<EditUserBloc>(context, std::make_shared<RemoveUser>(repo),
                                                  QPointer<LoginBloc>());
       bloc->add(edit_user::RemoveUserEvent{
           bridge::UserIdModel{QStringLiteral("alice"), QStringLiteral("tenant")}});
       return {bloc};
     }},
    {"factory reset",
     [](const PageContext& context, const std::shared_ptr<AuthRepository>& repo) -> Screen {
       // The reset reads the users from the login screen's state machine.
       auto login = std::make_shared<LoginBloc>(context, nullptr, oneUser());
       auto bloc = std::make_shared<FactoryResetBloc>(context, std::make_shared<RemoveUser>(repo),
                                                      QPointer<LoginBloc>(login.get()));
       bloc->add(factory_reset::StartFactoryResetEvent{});
       return {bloc, login};
     }},
};

class WindowGone : public ::testing::TestWithParam<FlowCase> {};

TEST_P(WindowGone, AnAnswerAfterTheWindowWentReportsToNothing) {
  const auto repo = std::make_shared<GatedAuthRepository>();
  auto root = std::make_unique<Root>();
  Screen screen = GetParam().start(root->context(), repo);
  ASSERT_TRUE(runUntil([&] { return repo->calls() > 0; }));
  // The window closes: its pages first, then its own state machines.
  screen.clear();
  root.reset();
  repo->open();
  ASSERT_TRUE(runUntil([&] { return repo->answered() == repo->calls(); }));
  settle();
}

TEST_P(WindowGone, WhileTheWindowStandsTheOutcomeOfAGoneScreenIsStillTold) {
  const auto repo = std::make_shared<GatedAuthRepository>();
  Root root;
  Screen screen = GetParam().start(root.context(), repo);
  ASSERT_TRUE(runUntil([&] { return repo->calls() > 0; }));
  ASSERT_TRUE(runUntil([&] { return shell::isLoadingIndicatorShown(root.loading.state()); }));
  screen.clear();
  repo->open();
  EXPECT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::ShowSingleButtonPopup>(root.popup.state()); }));
  EXPECT_TRUE(runUntil([&] { return !shell::isLoadingIndicatorShown(root.loading.state()); }));
}

INSTANTIATE_TEST_SUITE_P(Flows, WindowGone, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<FlowCase>& flow) {
                           QString name = QString::fromLatin1(flow.param.name);
                           name.remove(QLatin1Char(' '));
                           return name.toStdString();
                         });

}  // namespace
}  // namespace rododez::account
