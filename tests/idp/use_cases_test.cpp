// The identity-provider use cases over the repository and the stand-in engine.

#include "idp/authentication_domain/use_cases.h"
#include "bridge/domain/corvex_api.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "idp/authentication_data/auth_repo_impl.h"
#include "idp/authentication_data/user_model.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rododez::idp {
namespace {

using testing::standinControl;

// Builds the claim list as an array of name/value objects, not one object keyed by claim: {{"sub",
// "u-1"}} becomes [{"name": "sub", "value": "u-1"}]. Order is kept and a repeated name would stay
// as two entries.
QJsonArray claims(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  QJsonArray list;
  for (const auto& [name, value] : pairs)
    list.append(QJsonObject{{"name", name}, {"value", value}});
  return list;
}

class UseCasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    // Other tests here script error replies; one left over must not answer a request of this test.
    standinControl({{"command", "clearScripts"}});
    // A fatal assertion in SetUp skips the test body but TearDown still runs, so the pointers may
    // be null there.
    ASSERT_TRUE(dataHome_.isValid());
    // The variable is process-wide, so it is set before the API is created and replaced by each
    // test's own directory.
    qputenv("XDG_DATA_HOME", dataHome_.path().toUtf8());
    auto created = QCoro::waitFor(bridge::CorvexApi::create(std::nullopt, std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_shared<bridge::CorvexRepo>(*api_);
    authRepo_ = std::make_shared<AuthRepoImpl>(repo_);
  }
  // Releases in reverse order of construction: repo_ was built from a reference to *api_, so api_
  // has to go last.
  void TearDown() override {
    testing::settle();
    authRepo_.reset();
    repo_.reset();
    api_.reset();
  }

  // Blocks until the coroutine has finished, so tests can read the result directly. Only the code
  // varies between calls.
  domain::UseCaseResult<User> login(const QString& code) {
    Login useCase(authRepo_);
    return QCoro::waitFor(useCase.call(LoginParams{code, "rododez-login", "skelmar"}));
  }

  QJsonObject engineState() { return standinControl({{"command", "engineState"}}); }

  QTemporaryDir dataHome_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> repo_;
  std::shared_ptr<AuthRepoImpl> authRepo_;
};

TEST_F(UseCasesTest, LoginHandsTheCodeToTheEngineAndReadsTheUserFromItsClaims) {
  struct Case {
    const char* name;
    QJsonArray claims;
    // False leaves the code unknown to the engine, so login fails although that row's claims are
    // complete.
    bool registered;
    // Empty means the login is expected to fail. The tenant comes from the claims: "no names"
    // expects "t" although login() passes "skelmar".
    std::optional<User> user;
    // Read only for failing rows. It tells the two failures apart: a missing e-mail carries a
    // message, a refused code does not.
    bool failureHasMessage;
  };
  const Case cases[] = {
      {"all claims",
       claims({{"sub", "u-1"},
               {"tenantId", "skelmar"},
               {"given_name", "Anna"},
               {"family_name", "Müster"},
               {"email", "a@b.c"}}),
       true, User{"u-1", "skelmar", "Anna", "Müster", "a@b.c"}, false},
      {"no names", claims({{"sub", "u-2"}, {"tenantId", "t"}, {"email", "x@y.z"}}), true,
       User{"u-2", "t", "", "", "x@y.z"}, false},
      {"no e-mail", claims({{"sub", "u-3"}, {"tenantId", "t"}}), true, std::nullopt, true},
      {"code the engine refuses", claims({{"sub", "u-4"}, {"tenantId", "t"}, {"email", "e"}}),
       false, std::nullopt, false},
  };
  int serial = 0;
  for (const auto& c : cases) {
    // A fresh code per row, "code-1" to "code-4", keeps an earlier registration from letting the
    // refused row through.
    const QString code = QStringLiteral("code-%1").arg(++serial);
    standinControl({{"command", "setIamClaims"}, {"claims", c.claims}});
    if (c.registered) standinControl({{"command", "registerAuthCode"}, {"code", code}});
    const auto result = login(code);
    // Fatal, because the branches below dereference the result or read its error according to
    // c.user.
    ASSERT_EQ(result.has_value(), c.user.has_value()) << c.name;
    if (c.user) {
      EXPECT_EQ(*result, *c.user) << c.name;
      EXPECT_EQ(authRepo_->currentUser(), *c.user) << c.name;
    } else {
      // Fatal as well, since the next line dereferences what as<EventFailure>() returns.
      ASSERT_TRUE(result.error().is<EventFailure>()) << c.name;
      EXPECT_EQ(result.error().as<EventFailure>()->message().has_value(), c.failureHasMessage)
          << c.name;
    }
  }
  // An empty code never reaches the engine and fails like a refused one.
  EXPECT_TRUE(login(QString()).error() == EventFailure());
}

TEST_F(UseCasesTest, LogoutClearsTheGivenUsersTokensAndReportsAFailedClear) {
  IdpLogout logout(authRepo_);
  // Before any login of the run: a user identifier with nothing in it.
  const int clearsBefore = engineState().value("iamTokenCacheClears").toInt();
  auto first = QCoro::waitFor(logout.call({}));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(*first);
  // Compared with the reading taken before the call, so the check holds whatever the counter
  // started at.
  EXPECT_EQ(engineState().value("iamTokenCacheClears").toInt(), clearsBefore + 1);

  // The engine answers the clear with an error: a failure, never a success.
  standinControl({{"command", "scriptReply"}, {"requestId", 202}, {"error", "cache locked"}});
  bridge::UserIdModel user;
  user.userId = QStringLiteral("u-1");
  user.tenantId = QStringLiteral("skelmar");
  auto failed = QCoro::waitFor(logout.call(IdpLogoutParams{user}));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().is<EventFailure>());
}

TEST_F(UseCasesTest, RemoveUserAnswersWithTheEnginesVerdict) {
  IdpRemoveUser remove(authRepo_);
  // Nobody is enrolled: the engine refuses, which is a false, not a failure.
  auto refused = QCoro::waitFor(remove.call(IdpRemoveUserParams{"nobody", "skelmar"}));
  // Two layers: has_value() says the request was answered, the bool inside is the engine's
  // verdict.
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(*refused);
  standinControl({{"command", "scriptReply"}, {"requestId", 11}, {"error", "engine gone"}});
  // Same arguments as before, so only the scripted error can turn the false into a failure.
  auto failed = QCoro::waitFor(remove.call(IdpRemoveUserParams{"nobody", "skelmar"}));
  ASSERT_FALSE(failed.has_value());
  ASSERT_TRUE(failed.error().as<EventFailure>() != nullptr);
  EXPECT_TRUE(
      failed.error().as<EventFailure>()->message()->contains(QStringLiteral("engine gone")));
}

TEST(UserModelTest, RequiredClaimsAndDefaults) {
  // Covers both ways a name can be lacking: given_name is present without a value, family_name is
  // not listed at all. Both must end up as empty strings.
  const bridge::IamTokenClaims full{
      {"sub", "s"}, {"tenantId", "t"}, {"email", "e"}, {"given_name", std::nullopt}};
  const User user = UserModel::fromMap(full);
  EXPECT_EQ(user.givenName, QString());
  EXPECT_EQ(user.familyName, QString());
  for (const char* missing : {"sub", "tenantId", "email"}) {
    // Rebuilt on each pass so that exactly one required claim is gone: for "email", sub, tenantId
    // and the valueless given_name remain.
    bridge::IamTokenClaims partial;
    for (const auto& entry : full) {
      if (entry.first != QLatin1String(missing)) partial.append(entry);
    }
    EXPECT_THROW(UserModel::fromMap(partial), ClaimError) << missing;
  }
}

}  // namespace
}  // namespace rododez::idp
