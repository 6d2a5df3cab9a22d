// The authentication use cases over the real facade, transport and stand-in engine.

#include "account/authentication/auth_repository_impl.h"
#include "account/authentication/register_authentication.h"
#include "account/authentication/use_cases.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/transport_fixture.h"
#include "common_generated.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace rododez::account {
namespace {

using testing::control;
using testing::scriptReply;
using testing::standinControl;

constexpr const char* kFolder = "rododez_account_auth_test";
constexpr const char* kCode = "ACT-2024";
constexpr const char* kTenant = "t1";
// Carries the same name, locale, version 3.1 and build 25 that logout() passes, so the restart
// presents the same program as the first init.
constexpr const char* kAppVersion =
    R"({"appName":"Rododez","windowsAppName":"Rododez","locale":"en","majorVersion":3,
        "minorVersion":1,"windowsMinorVersion":1,"buildNumber":25})";

// Login and PIN change take the PIN as a list with one string per digit, while the activations
// take it whole: "135790" becomes six entries, "1" to "0".
QStringList pinOf(const QString& digits) {
  QStringList pin;
  for (const QChar character : digits) pin.append(QString(character));
  return pin;
}

// Joins the ids in list order, for example "B,A,C". The tenant is left out, so users who differ
// only by tenant look alike here; an empty list gives an empty string.
QString names(const QList<AuthUserIdentifier>& users) {
  QStringList ids;
  for (const auto& user : users) ids.append(user.userId);
  return ids.join(',');
}

// Builds the stack from the transport up to the repository anew for each test: api_ is the
// connection, corvex_ works on it, and repository_ is what the use cases are given. The helpers
// wait for the use case and then deliver posted events, so a test continues with nothing left
// queued from the previous call.
class AuthenticationTest : public testing::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    control({{"command", "setAccountEngine"}, {"enabled", true}});
    control({{"command", "clearScripts"}});
    ASSERT_TRUE(dataHome_.isValid());
    // Has to precede createApi, so that the engine's folder is created under this test's temporary
    // directory and no users carry over from another test.
    qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
    api_ = createApi(QString(kFolder));
    ASSERT_TRUE(api_);
    // The repository is built on a reference to the connection, so api_ must outlive corvex_.
    corvex_ = std::make_shared<bridge::CorvexRepo>(*api_);
    control({{"command", "setActivationCode"}, {"code", kCode}});
    // The counters in the tests come from these numbers: with three attempts the first wrong PIN
    // leaves 2, and the third locks the user for up to 90 seconds.
    control({{"command", "setLoginPolicy"}, {"maxAttempts", 3}, {"lockDelaySeconds", 90}});
    bridge::CxSdkInitModel model;
    model.appVersion = QString::fromUtf8(kAppVersion);
    model.componentConfiguration = QStringLiteral("{}");
    model.engineConfiguration = QByteArray("<sdk/>");
    ASSERT_TRUE(QCoro::waitFor(corvex_->init(model)).has_value());
    // The second argument is the data entry that holds the most recent user; the logout test
    // writes to the same key to steer the order of the list.
    repository_ = std::make_shared<AuthRepositoryImpl>(corvex_, QStringLiteral("latestUser"));
  }

  // Posted events are delivered while their receivers still exist. The objects then go in the
  // reverse order of their creation, because repository_ shares corvex_ and corvex_ refers to
  // *api_.
  void TearDown() override {
    control({{"command", "clearScripts"}});
    testing::deliverPosted();
    repository_.reset();
    corvex_.reset();
    api_.reset();
  }

  // Enrols a user through the real use cases. The first user of a test needs the plain activation
  // and each later one the multi-user activation, so with alice then bob, bob takes the second
  // branch. A failed ASSERT ends only this helper; the test itself goes on.
  void enrol(const QString& userId, const QString& pin) {
    const bool first = !enrolledAny_;
    // Set before the activation is tried, so a failed first enrolment still sends the next user
    // down the multi-user branch.
    enrolledAny_ = true;
    if (first) {
      ActivateWithPinFlowCode useCase(repository_);
      const auto result = QCoro::waitFor(useCase.call({{kTenant, userId}, kCode, pin, true}));
      ASSERT_TRUE(result.has_value());
      ASSERT_EQ(result->status, AuthStatusType::ok);
    } else {
      ActivateMultiUserWithPinFlowCode useCase(repository_);
      const auto result = QCoro::waitFor(useCase.call({{kTenant, userId}, kCode, pin, true}));
      ASSERT_TRUE(result.has_value());
      ASSERT_EQ(result->status, AuthStatusType::ok);
    }
    testing::deliverPosted();
  }

  // Returns the raw result: an engine refusal such as a wrong PIN is a value with a status, and
  // only a missing or unusable reply is an error. Callers need to check has_value before they read
  // the status.
  LoginWithPin::Result login(const QString& userId, const QString& pin) {
    LoginWithPin useCase(repository_);
    auto result = QCoro::waitFor(useCase.call({{kTenant, userId}, pinOf(pin)}));
    testing::deliverPosted();
    return result;
  }

  Logout::Result logout() {
    Logout useCase(repository_);
    auto result = QCoro::waitFor(useCase.call({{"Rododez", "en", 3, 1, 25}}));
    testing::deliverPosted();
    return result;
  }

  QTemporaryDir dataHome_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> corvex_;
  std::shared_ptr<AuthRepositoryImpl> repository_;
  // Starts false in each test, since googletest creates a new fixture object for every one.
  bool enrolledAny_ = false;
};

TEST(AuthTypes, StatusesAndStatesFollowTheEngineNumbersAndNames) {
  // Walks the whole table, so a status added, dropped or moved on one side only shows up as a name
  // that no longer matches the schema's name for that number.
  for (int n = 0; n < kAuthStatusTypeCount; ++n) {
    const auto status = authStatusFromNumber(n);
    ASSERT_TRUE(status.has_value()) << n;
    EXPECT_EQ(toString(*status),
              QStringLiteral("StatusType.") + QString::fromLatin1(schema::EnumNameStatusType(
                                                  static_cast<schema::StatusType>(n))));
  }
  // Numbers past the end and below zero give no value instead of being cast to an enumerator that
  // does not exist. The tests below script status 53 for this reason.
  EXPECT_FALSE(authStatusFromNumber(53).has_value());
  EXPECT_FALSE(authStatusFromNumber(-1).has_value());
  for (int n = 0; n < kAuthSdkStateCount; ++n) {
    const auto state = authSdkStateFromNumber(n);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(toString(*state),
              QStringLiteral("SdkState.") +
                  QString::fromLatin1(schema::EnumNameSdkState(static_cast<schema::SdkState>(n))));
  }
  EXPECT_FALSE(authSdkStateFromNumber(4).has_value());
  // One name is spelled out, because the loop above compares the two tables only with each other.
  EXPECT_EQ(toString(AuthStatusType::temporaryLocked), "StatusType.temporaryLocked");
}

// A failure made without a status stands for failed, so LoginFailure() equals
// LoginFailure(failed). The tests below rely on this when they compare an error with a
// default-constructed failure.
TEST(AuthTypes, FailuresOfOneClassCompareByStatus) {
  EXPECT_EQ(LoginFailure(), LoginFailure(AuthStatusType::failed));
  EXPECT_EQ(LoginFailure().status(), AuthStatusType::failed);
  EXPECT_FALSE(LoginFailure() == LoginFailure(AuthStatusType::invalidPin));
}

// B appears twice under different tenants, which brings out that the match looks at the user id
// alone. An entry that is empty, unknown or in another case ("b") matches nobody and leaves the
// list as it was, repeated ids included.
TEST(AuthTypes, MostRecentUserComesFirstByUserIdOnly) {
  const QList<AuthUserIdentifier> users{{"t1", "A"}, {"t2", "B"}, {"t1", "C"}, {"t3", "B"}};
  struct Case {
    QString entry;
    QString expected;
  } cases[] = {
      {"B", "B,A,C"},  // the first B leads, every other B is dropped with it
      {"C", "C,A,B,B"}, {"A", "A,B,C,B"}, {"", "A,B,C,B"}, {"Z", "A,B,C,B"}, {"b", "A,B,C,B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(AuthRepositoryImpl::mostRecentFirst(users, c.entry)).toStdString(),
              c.expected.toStdString());
  }
  // The B that leads is the first in the list, from t2; the one from t3 is the one dropped.
  const auto ordered = AuthRepositoryImpl::mostRecentFirst(users, "B");
  EXPECT_EQ(ordered.front().tenantId, "t2");
}

// Follows the counter down from the limit of three set in SetUp. The correct login costs nothing,
// the first wrong PIN leaves 2, and the third brings the counter to 0 and turns the status from
// invalidPin into temporaryLocked.
TEST_F(AuthenticationTest, LoginOutcomesCarryTheEngineStatusAndCounters) {
  enrol("alice", "135790");
  const auto right = login("alice", "135790");
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->status, AuthStatusType::ok);
  ASSERT_TRUE(right->userIdentifier.has_value());
  EXPECT_EQ(*right->userIdentifier, (AuthUserIdentifier{kTenant, "alice"}));

  const auto wrong = login("alice", "000000");
  ASSERT_TRUE(wrong.has_value()) << "a refusal is a result, not a failure";
  EXPECT_EQ(wrong->status, AuthStatusType::invalidPin);
  EXPECT_EQ(wrong->retryCounter, 2);
  EXPECT_EQ(wrong->retryDelay, 0);

  (void)login("alice", "000000");
  const auto locked = login("alice", "000000");
  ASSERT_TRUE(locked.has_value());
  EXPECT_EQ(locked->status, AuthStatusType::temporaryLocked);
  EXPECT_EQ(locked->retryCounter, 0);
  // The delay counts down from 90 seconds, so the check allows for time that has passed instead of
  // asking for the exact figure.
  EXPECT_GT(locked->retryDelay, 60);

  // An id that is not enrolled gets its own status, even though the PIN is one that alice uses.
  const auto unknown = login("nobody", "135790");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->status, AuthStatusType::invalidUserId);
}

TEST_F(AuthenticationTest, LoginWithoutUsableReplyIsAFailedLoginFailure) {
  enrol("alice", "135790");
  // Two ways for a reply to be unusable: it carries no status at all, or a number for which
  // authStatusFromNumber has no value. Both end in the same failure, so a caller cannot tell them
  // apart.
  struct Case {
    const char* name;
    QJsonObject script;
  } cases[] = {
      {"error reply", {{"requestId", 27}, {"error", "engine down"}}},
      {"status outside the enumeration", {{"requestId", 27}, {"status", 53}}},
  };
  for (const Case& c : cases) {
    scriptReply(c.script);
    const auto result = login("alice", "135790");
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), LoginFailure(AuthStatusType::failed)) << c.name;
  }
  // A scripted status within the table is a result that carries it.
  scriptReply({{"requestId", 27}, {"status", 33}});
  const auto unreachable = login("alice", "135790");
  ASSERT_TRUE(unreachable.has_value());
  EXPECT_EQ(unreachable->status, AuthStatusType::notReachable);
}

TEST_F(AuthenticationTest, ActivationsTurnEveryEngineErrorIntoTheirFailure) {
  ActivateWithPinFlowCode first(repository_);
  // A script answers one request and is then used up: the next call, with the wrong code, already
  // gets the engine's own answer. Each failure therefore has to be scripted again right before the
  // call it is meant for.
  scriptReply({{"requestId", 226}, {"error", "engine down"}});
  const auto failed = QCoro::waitFor(first.call({{kTenant, "alice"}, kCode, "135790", true}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), ActivationFailure());

  // A wrong code is an answer from the engine, so it comes back as a result with a status and not
  // as an ActivationFailure.
  const auto wrongCode = QCoro::waitFor(first.call({{kTenant, "alice"}, "WRONG", "135790", true}));
  ASSERT_TRUE(wrongCode.has_value());
  EXPECT_EQ(wrongCode->status, AuthStatusType::wrongCredentials);

  // The multi-user activation comes after a first user exists, so alice is enrolled before it is
  // tried.
  enrol("alice", "135790");
  ActivateMultiUserWithPinFlowCode further(repository_);
  scriptReply({{"requestId", 229}, {"error", "engine down"}});
  const auto addFailed = QCoro::waitFor(further.call({{kTenant, "bob"}, kCode, "246801", true}));
  ASSERT_FALSE(addFailed.has_value());
  EXPECT_EQ(addFailed.error(), AddUserFailure());
  // As with login, a status outside the table counts as a failure and not as a result.
  scriptReply({{"requestId", 229}, {"status", 53}});
  const auto outside = QCoro::waitFor(further.call({{kTenant, "bob"}, kCode, "246801", true}));
  ASSERT_FALSE(outside.has_value());

  // Adding an enrolled user again is refused with a status of its own. The different PIN does not
  // matter, and the refusal is a result, not a failure.
  const auto again = QCoro::waitFor(further.call({{kTenant, "alice"}, kCode, "246801", true}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->status, AuthStatusType::userIdAlreadyExists);
}

TEST_F(AuthenticationTest, ChangePinChecksTheCurrentPinAndStoresTheNewOne) {
  enrol("alice", "135790");
  ASSERT_TRUE(login("alice", "135790").has_value());
  ChangePin useCase(repository_);
  // The first list is the current PIN and the second the new one. A wrong current PIN uses up an
  // attempt just as a wrong login does, so the counter falls from 3 to 2.
  const auto wrong = QCoro::waitFor(useCase.call({pinOf("999999"), pinOf("24680246")}));
  ASSERT_TRUE(wrong.has_value());
  EXPECT_EQ(wrong->status, AuthStatusType::invalidPin);
  EXPECT_EQ(wrong->retryCounter, 2);
  const auto changed = QCoro::waitFor(useCase.call({pinOf("135790"), pinOf("24680246")}));
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->status, AuthStatusType::ok);
  testing::deliverPosted();
  // The old PIN is tried first: its refusal shows that the new PIN replaced it and was not merely
  // added beside it.
  EXPECT_EQ(login("alice", "135790")->status, AuthStatusType::invalidPin);
  EXPECT_EQ(login("alice", "24680246")->status, AuthStatusType::ok);

  scriptReply({{"requestId", 20}, {"error", "engine down"}});
  // The current PIN given here is the correct one, so the scripted error is the only reason for
  // the failure.
  const auto failed = QCoro::waitFor(useCase.call({pinOf("24680246"), pinOf("11112222")}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), ChangePinFailure());
}

// Removal is stricter than login and activation: a refusal by the engine, such as for an unknown
// user, becomes a RemoveUserFailure instead of a result that carries the status. A caller that
// gets a value can therefore take the user as gone.
TEST_F(AuthenticationTest, RemovalSucceedsOnlyWhenTheEngineRemovedTheUser) {
  enrol("alice", "135790");
  enrol("bob", "246801");
  RemoveUser useCase(repository_);
  const auto unknown = QCoro::waitFor(useCase.call({{kTenant, "nobody"}}));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), RemoveUserFailure());
  scriptReply({{"requestId", 11}, {"error", "engine down"}});
  const auto engineError = QCoro::waitFor(useCase.call({{kTenant, "bob"}}));
  ASSERT_FALSE(engineError.has_value()) << "an engine error is reported as a failed removal";
  // The same request as before, now answered by the engine itself. It succeeds, so bob was still
  // enrolled after the failed attempt.
  const auto removed = QCoro::waitFor(useCase.call({{kTenant, "bob"}}));
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->status, AuthStatusType::ok);
  testing::deliverPosted();
  // Asks the engine for its users instead of trusting the reply, and finds that only alice is
  // left.
  const QJsonArray users = control({{"command", "engineState"}}).value("users").toArray();
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users.at(0).toObject().value("userId").toString(), "alice");
}

// The engine lists the users in the order of enrolment, A,B,C, and the entry moves one of them to
// the front. Enrolment writes the entry too, so after C was added last the first logout gives
// C,A,B.
TEST_F(AuthenticationTest, LogoutRestartsAndOrdersTheUsersByTheLatestEntry) {
  enrol("A", "135790");
  enrol("B", "246801");
  enrol("C", "975310");
  struct Case {
    std::optional<QString> entry;  // none: leave what the last enrolment wrote
    QString expected;
  } cases[] = {
      {std::nullopt, "C,A,B"},
      {QString("B"), "B,A,C"},
      {QString(""), "A,B,C"},
      {QString("Z"), "A,B,C"},
  };
  for (const Case& c : cases) {
    // No entry and an empty entry are different cases: the first writes nothing and keeps C from
    // the enrolment, the second overwrites it with "", which matches nobody and leaves A,B,C.
    if (c.entry) {
      ASSERT_TRUE(*QCoro::waitFor(corvex_->setDataEntry("latestUser", *c.entry)));
    }
    const auto result = logout();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, AuthStatusType::ok);
    EXPECT_EQ(result->sdkState, AuthSdkState::loginRequired);
    EXPECT_EQ(names(result->userList).toStdString(), c.expected.toStdString());
  }

  // A restart that reports another status gives no users, whatever the reply lists.
  scriptReply({{"requestId", 47}, {"status", 1}});
  const auto update = logout();
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->status, AuthStatusType::updateAvailable);
  EXPECT_TRUE(update->userList.isEmpty());

  scriptReply({{"requestId", 47}, {"error", "engine down"}});
  const auto failed = logout();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), LogoutFailure());

  // An entry that cannot be read fails the logout instead of escaping as an error.
  scriptReply({{"requestId", 90}, {"error", "engine down"}});
  // The restart itself is not scripted here; reading the latest user afterwards is what goes
  // wrong, and that alone makes the whole logout a failure.
  EXPECT_FALSE(logout().has_value());
}

// This call goes to the repository directly and gives a plain bool: true for the engine's normal
// answer, false for the scripted status 20. The status itself does not reach the caller.
TEST_F(AuthenticationTest, TheLoginTransactionNumberIsPassedThrough) {
  enrol("alice", "135790");
  EXPECT_TRUE(QCoro::waitFor(repository_->sendLoginTransaction("123456")));
  scriptReply({{"requestId", 50}, {"status", 20}});
  EXPECT_FALSE(QCoro::waitFor(repository_->sendLoginTransaction("123456")));
}

// Registers into local registries and not the shared instance, so nothing is left behind for other
// tests. The engine's repository has to be registered first, under its interface type, since the
// authentication is built on it.
TEST_F(AuthenticationTest, RegistrationFollowsTheTokenSetting) {
  framework::ServiceRegistry registry;
  registry.registerSingleton<bridge::SdkHandlerRepo>(corvex_);
  registerAuthentication(registry, false);
  EXPECT_TRUE(pinLoginRegistered(registry));
  EXPECT_TRUE(registry.isRegistered<AuthRepository>());
  EXPECT_TRUE(registry.isRegistered<Logout>());
  EXPECT_TRUE(registry.isRegistered<RemoveUser>());
  EXPECT_TRUE(registry.isRegistered<ChangePin>());
  EXPECT_TRUE(registry.isRegistered<ActivateWithActivationCode>());
  EXPECT_TRUE(registry.isRegistered<AddUserAndActivateWithActivationCode>());
  EXPECT_TRUE(registry.isRegistered<ActivateWithPinFlowCode>());
  EXPECT_TRUE(registry.isRegistered<ActivateMultiUserWithPinFlowCode>());
  EXPECT_FALSE(registry.isRegistered<LoginWithToken>());
  EXPECT_FALSE(registry.isRegistered<ActivateWithToken>());
  // One repository for the run; a fresh use case at every lookup.
  EXPECT_EQ(registry.get<AuthRepository>(), registry.get<AuthRepository>());
  const auto first = registry.get<LoginWithPin>();
  const auto second = registry.get<LoginWithPin>();
  EXPECT_NE(first, second);
  // The use cases are separate objects but share the one repository, so a fresh lookup loses no
  // state held there.
  EXPECT_EQ(first->repository, registry.get<AuthRepository>());
  // The key is read from the implementation class, hence the cast. It must be the entry the engine
  // side writes at enrolment, or logout would not put the latest user first.
  auto* impl = dynamic_cast<AuthRepositoryImpl*>(registry.get<AuthRepository>().get());
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->latestUserKey(), "latestUser");

  // A second registry, because the two settings exclude each other: with tokens on, PIN login and
  // PIN activation must be absent, and the first registry already holds them. Logout is there
  // under both settings.
  framework::ServiceRegistry tokens;
  tokens.registerSingleton<bridge::SdkHandlerRepo>(corvex_);
  registerAuthentication(tokens, true);
  EXPECT_FALSE(pinLoginRegistered(tokens));
  EXPECT_TRUE(tokens.isRegistered<LoginWithToken>());
  EXPECT_TRUE(tokens.isRegistered<ActivateWithToken>());
  EXPECT_TRUE(tokens.isRegistered<Logout>());
  EXPECT_FALSE(tokens.isRegistered<ActivateWithPinFlowCode>());
}

}  // namespace
}  // namespace rododez::account
