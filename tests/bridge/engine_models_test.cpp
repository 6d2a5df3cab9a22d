/*
 * Checks the bridge's value types against fixed inputs: results and their failures, models read
 * from JSON or engine events, request events built for the engine, and PIN texts that are
 * overwritten on release. Tables of cases feed the parameterized tests, where one field says
 * whether a value or a refusal is expected, and a refusal is checked through its error. The two
 * small builder helpers, one for init models and one for user identifiers, give tests a valid base
 * that differs only in the part under test. The tests share no variables, so each can be read and
 * changed alone.
 */
#include "bridge/api/task_result.h"
#include "bridge/cx_event_builder/login_event_builder.h"
#include "bridge/cx_event_builder/pin_texts.h"
#include "bridge/cx_event_builder/provide_set_new_pin_event_builder.h"
#include "bridge/cx_event_builder/start_event_builder.h"
#include "bridge/domain/repo_result.h"
#include "bridge/exception/sdk_event_exception.h"
#include "bridge/model/cx_sdk_init_model.h"
#include "bridge/model/sdk_init_response_model.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace rododez::bridge {
namespace {

// Both result names are the one wrapper, each with its failure type and the same members.
TEST(ResultWrapper, TaskAndRepoResultsShareOneTemplate) {
  // These are compile-time checks: if either alias stops naming the shared template with its own
  // failure type, the file no longer builds.
  static_assert(std::is_same_v<TaskResult<int>, Result<int, events::EventError>>);
  static_assert(std::is_same_v<RepoResult<int>, Result<int, RepoFailure>>);

  // The error text puts the kind in front of the message, so "port closed" reads as "Bad state:
  // port closed". An EventError is not an SdkEventException, so the exception accessor gives null
  // and callers must test it before use.
  const TaskResult<int> sent = TaskResult<int>::failure(events::EventError::state("port closed"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind, events::ErrorKind::State);
  EXPECT_EQ(sent.errorText(), "Bad state: port closed");
  EXPECT_EQ(sent.sdkEventException(), nullptr);
  // A plain value converts to a successful result without a factory call, while a failure has to
  // go through failure().
  const TaskResult<int> value = 7;
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, 7);
  EXPECT_EQ(value.expected().value(), 7);

  // A repo failure can hold either exception type. Both give an error text, but only the
  // SdkEventException can be fetched as one; for a ModelException the accessor returns null.
  const RepoResult<int> failed = RepoResult<int>::failure(SdkEventException("refused"));
  EXPECT_EQ(failed.errorText(), "refused");
  ASSERT_NE(failed.sdkEventException(), nullptr);
  EXPECT_EQ(RepoResult<int>::failure(ModelException()).errorText(), "Exception");
  EXPECT_EQ(RepoResult<int>::failure(ModelException()).sdkEventException(), nullptr);
}

// Text that does not parse gives a null document and so an empty object, not an error. A typo in a
// case's JSON therefore looks like missing keys, and a case that expects a refusal would still
// pass.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// ---- AppVersion ----

struct AppVersionCase {
  // Shown in failure output through PrintTo; it plays no part in the checks.
  const char* name;
  const char* json;
  // When false, the fields below are fillers, because the test returns before comparing them.
  bool ok;
  std::optional<int> windowsMinorVersion;
  std::optional<QString> macAppName;
  int majorVersion;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it, a failing case would be printed as raw bytes instead of its name.
void PrintTo(const AppVersionCase& c, std::ostream* out) { *out << c.name; }

class AppVersionFromJsonTest : public ::testing::TestWithParam<AppVersionCase> {};

TEST_P(AppVersionFromJsonTest, ReadsOrRefuses) {
  const AppVersionCase& c = GetParam();
  const auto version = AppVersion::fromJson(json(c.json));
  // This must be an ASSERT: going on after a mismatch would dereference a result that holds no
  // version. The streamed text picks the version or the error, whichever the result really holds.
  ASSERT_EQ(version.has_value(), c.ok)
      << (version ? version->toString().toStdString() : version.error().toString().toStdString());
  if (!c.ok) {
    // A refused version carries a message, unlike the refusal of an unknown SDK state further
    // down, which has none.
    EXPECT_TRUE(version.error().message().has_value());
    return;
  }
  EXPECT_EQ(version->windowsMinorVersion, c.windowsMinorVersion);
  EXPECT_EQ(version->macAppName, c.macAppName);
  EXPECT_EQ(version->majorVersion, c.majorVersion);
}

// Absent and null mean the same for an optional key, but null in a required key such as locale is
// refused. A wrong type is refused even where the key is optional. Fractions lose their decimals
// toward zero, so -3.7 becomes -3 and 2.9 becomes 2, while 3e12 lies above the int maximum of
// 2147483647 and is refused, not clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppVersionFromJsonTest,
    ::testing::Values(
        AppVersionCase{"complete",
                       R"({"appName":"A","macAppName":"M","windowsAppName":"W","locale":"de",
                           "majorVersion":3,"minorVersion":1,"macOsMinorVersion":4,
                           "windowsMinorVersion":2,"buildNumber":25})",
                       true, 2, QString("M"), 3},
        AppVersionCase{"optional keys absent",
                       R"({"appName":"A","locale":"de","majorVersion":3,"minorVersion":1,
                           "buildNumber":25})",
                       true, std::nullopt, std::nullopt, 3},
        AppVersionCase{"optional keys null",
                       R"({"appName":"A","macAppName":null,"windowsAppName":null,"locale":"de",
                           "majorVersion":3,"minorVersion":1,"macOsMinorVersion":null,
                           "windowsMinorVersion":null,"buildNumber":25})",
                       true, std::nullopt, std::nullopt, 3},
        AppVersionCase{"fractions truncate toward zero",
                       R"({"appName":"A","locale":"de","majorVersion":-3.7,"minorVersion":1,
                           "windowsMinorVersion":2.9,"buildNumber":25})",
                       true, 2, std::nullopt, -3},
        AppVersionCase{"missing appName",
                       R"({"locale":"de","majorVersion":3,"minorVersion":1,"buildNumber":25})",
                       false, std::nullopt, std::nullopt, 0},
        AppVersionCase{"missing buildNumber",
                       R"({"appName":"A","locale":"de","majorVersion":3,"minorVersion":1})", false,
                       std::nullopt, std::nullopt, 0},
        AppVersionCase{"required text null",
                       R"({"appName":"A","locale":null,"majorVersion":3,"minorVersion":1,
                           "buildNumber":25})",
                       false, std::nullopt, std::nullopt, 0},
        AppVersionCase{"number as text",
                       R"({"appName":"A","locale":"de","majorVersion":"3","minorVersion":1,
                           "buildNumber":25})",
                       false, std::nullopt, std::nullopt, 0},
        AppVersionCase{"optional text of wrong type",
                       R"({"appName":"A","windowsAppName":7,"locale":"de","majorVersion":3,
                           "minorVersion":1,"buildNumber":25})",
                       false, std::nullopt, std::nullopt, 0},
        AppVersionCase{"optional number of wrong type",
                       R"({"appName":"A","locale":"de","majorVersion":3,"minorVersion":1,
                           "windowsMinorVersion":"2","buildNumber":25})",
                       false, std::nullopt, std::nullopt, 0},
        AppVersionCase{"number beyond int",
                       R"({"appName":"A","locale":"de","majorVersion":3e12,"minorVersion":1,
                           "buildNumber":25})",
                       false, std::nullopt, std::nullopt, 0}));

TEST(AppVersionTest, TextFormJsonEqualityAndHash) {
  const auto version = AppVersion::fromJson(json(
      R"({"appName":"A","windowsAppName":"W","locale":"de","majorVersion":3,"minorVersion":1,
          "windowsMinorVersion":2,"buildNumber":25})"));
  ASSERT_TRUE(version.has_value());
  // The two keys missing from the input, macAppName and macOsMinorVersion, are printed as null,
  // not left out.
  EXPECT_EQ(version->toString(),
            "AppVersion(appName: A, macAppName: null, windowsAppName: W, locale: de, "
            "majorVersion: 3, minorVersion: 1, macOsMinorVersion: null, windowsMinorVersion: 2, "
            "buildNumber: 25)");
  // The input has seven keys, yet nine are written, because absent optionals become explicit
  // nulls. Reading the object back gives an equal version only because the parser treats null as
  // absent.
  const QJsonObject back = version->toJson();
  EXPECT_EQ(back.size(), 9);
  EXPECT_TRUE(back.value("macAppName").isNull());
  EXPECT_EQ(AppVersion::fromJson(back), *version);

  AppVersion other = *version;
  EXPECT_EQ(qHash(other), qHash(*version));
  other.macOsMinorVersion = 0;  // present zero differs from absent
  EXPECT_NE(other, *version);
  // Unequal values may share a hash in general, so this pins the outcome for this one pair, which
  // differs only in absent against zero.
  EXPECT_NE(qHash(other), qHash(*version));
}

// ---- StartEventBuilder ----

CxSdkInitModel initModel(const char* appVersion) {
  // The certificate fields are left untouched, so a test that expects one in the event has to set
  // it first, as the start event test does with iamCertificates.
  CxSdkInitModel model;
  model.appVersion = QString::fromUtf8(appVersion);
  model.componentConfiguration = QStringLiteral(R"({"useQirn":false})");
  model.engineConfiguration = QByteArray("<sdk/>");
  return model;
}

// The two minor versions differ, 1 and 2.9, so that the event's minor version shows which one it
// was taken from: 2 can only be the truncated Windows value.
constexpr const char* kFullVersion =
    R"({"appName":"A","windowsAppName":"W","locale":"de","majorVersion":3,"minorVersion":1,
        "windowsMinorVersion":2.9,"buildNumber":25})";

TEST(StartEventBuilderTest, FillsTheStartEventFromTheModel) {
  CxSdkInitModel model = initModel(kFullVersion);
  model.iamCertificates = QByteArray("iam");
  const auto event = StartEventBuilder::buildStartEvent(model);
  ASSERT_TRUE(event.has_value()) << event.error().toString().toStdString();
  EXPECT_EQ(static_cast<int>(event->eventid), 46);
  EXPECT_EQ(event->locale, "de");
  // The version is a nested object behind a pointer, so its presence is asserted before the
  // members are read.
  ASSERT_TRUE(event->version);
  EXPECT_EQ(event->version->majorVersion, 3);
  EXPECT_EQ(event->version->minorVersion, 2);  // Windows minor version, truncated
  EXPECT_EQ(event->version->buildNumber, 25);
  EXPECT_FALSE(event->version->versionText.has_value());
  EXPECT_EQ(event->windowsAppName, "W");
  EXPECT_EQ(event->componentConfiguration, R"({"useQirn":false})");
  // The configuration bytes reach the event unchanged and without a terminating zero: six
  // characters give six elements.
  EXPECT_EQ(event->engineConfiguration, (std::vector<std::uint8_t>{'<', 's', 'd', 'k', '/', '>'}));
  // Certificates not set in the model stay absent in the event; they do not turn into empty byte
  // lists.
  EXPECT_FALSE(event->qirnCertificates.has_value());
  EXPECT_EQ(event->iamCertificates, (std::vector<std::uint8_t>{'i', 'a', 'm'}));
  EXPECT_FALSE(event->tiloriaCertificates.has_value());
  EXPECT_FALSE(event->table8);
  EXPECT_FALSE(event->string11.has_value());
  EXPECT_FALSE(event->traceContext);
}

struct BadVersionCase {
  const char* name;
  const char* appVersion;
};

void PrintTo(const BadVersionCase& c, std::ostream* out) { *out << c.name; }

class StartEventBuilderRefusalTest : public ::testing::TestWithParam<BadVersionCase> {};

// The rest of the model is filled in as for the successful build, so the refusal comes from the
// version text alone.
TEST_P(StartEventBuilderRefusalTest, Fails) {
  const auto event = StartEventBuilder::buildStartEvent(initModel(GetParam().appVersion));
  ASSERT_FALSE(event.has_value());
  EXPECT_TRUE(event.error().message().has_value());
}

// The builder is stricter than the version parser: windowsAppName and windowsMinorVersion are
// optional when parsing, but a start event cannot be built without them. The array case is valid
// JSON and is still refused, since an object is needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartEventBuilderRefusalTest,
    ::testing::Values(
        BadVersionCase{"not json", "appName: A"}, BadVersionCase{"json array", "[1,2]"},
        BadVersionCase{"no windowsAppName",
                       R"({"appName":"A","locale":"de","majorVersion":3,"minorVersion":1,
                           "windowsMinorVersion":2,"buildNumber":25})"},
        BadVersionCase{"no windowsMinorVersion",
                       R"({"appName":"A","windowsAppName":"W","locale":"de","majorVersion":3,
                           "minorVersion":1,"buildNumber":25})"},
        BadVersionCase{"no locale",
                       R"({"appName":"A","windowsAppName":"W","majorVersion":3,"minorVersion":1,
                           "windowsMinorVersion":2,"buildNumber":25})"}));

// ---- SdkInitResponseModel, AuthState, UserIdModel ----

events::UserIdentifierT identifier(std::optional<std::string> tenant,
                                   std::optional<std::string> user) {
  events::UserIdentifierT id;
  id.tenantId = std::move(tenant);
  id.userId = std::move(user);
  return id;
}

// An empty expected value means that the state has no AuthState and both conversions must fail.
struct StateCase {
  int sdkState;
  std::optional<AuthState> expected;
};

class SdkStateTest : public ::testing::TestWithParam<StateCase> {};

// Start and restart results go through separate conversions, so each case feeds the same state to
// both and requires them to agree.
TEST_P(SdkStateTest, MapsStartAndRestartResults) {
  const StateCase& c = GetParam();
  events::StartResultEventT start;
  start.sdkState = static_cast<schema::SdkState>(c.sdkState);
  events::RestartResultEventT restart;
  restart.sdkState = static_cast<schema::SdkState>(c.sdkState);
  const auto fromStart = SdkInitResponseModel::fromEvent(start);
  const auto fromRestart = SdkInitResponseModel::fromRestartEvent(restart);
  EXPECT_EQ(authStateFromSdkState(start.sdkState), c.expected);
  ASSERT_EQ(fromStart.has_value(), c.expected.has_value());
  ASSERT_EQ(fromRestart.has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(fromStart->authState, *c.expected);
    EXPECT_TRUE(fromStart->users.isEmpty());  // absent list: empty, never absent
    EXPECT_EQ(*fromStart, *fromRestart);
  } else {
    // An unmapped state fails with an exception that has no message, so its text falls back to
    // "Exception".
    EXPECT_EQ(fromStart.error().toString(), "Exception");
    EXPECT_FALSE(fromStart.error().message().has_value());
  }
}

// States 0 and 1 map to an AuthState; 2 and 3 do not, so they must end in a failure and not in
// some default state.
INSTANTIATE_TEST_SUITE_P(States, SdkStateTest,
                         ::testing::Values(StateCase{0, AuthState::activationRequired},
                                           StateCase{1, AuthState::loginRequired},
                                           StateCase{2, std::nullopt}, StateCase{3, std::nullopt}));

TEST(SdkInitResponseModelTest, KeepsTheEnginesUserOrderAndAbsentTenants) {
  events::StartResultEventT start;
  start.sdkState = schema::SdkState::loginRequired;
  // bob stands before alice, so sorting by name would swap them and fail the index checks below.
  // The second user has no tenant, which must stay absent and not become an empty text.
  start.enrolledUsers = std::vector<events::UserIdentifierT>{identifier("t1", "bob"),
                                                             identifier(std::nullopt, "alice")};
  const auto model = SdkInitResponseModel::fromEvent(start);
  ASSERT_TRUE(model.has_value());
  ASSERT_EQ(model->users.size(), 2);
  EXPECT_EQ(model->users[0], (UserIdModel{QString("bob"), QString("t1")}));
  EXPECT_EQ(model->users[1], (UserIdModel{QString("alice"), std::nullopt}));
  EXPECT_EQ(toString(model->authState), "AuthState.loginRequired");
  EXPECT_EQ(toString(AuthState::activationRequired), "AuthState.activationRequired");
}

TEST(UserIdModelTest, ValueEqualityHashJsonAndText) {
  const UserIdModel a{QString("alice"), QString("t1")};
  const UserIdModel b{QString("alice"), QString("t1")};
  const UserIdModel noTenant{QString("alice"), std::nullopt};
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // Needs std::hash and equality to agree: two equal ids must collapse into one entry.
  EXPECT_EQ(std::unordered_set<UserIdModel>({a, b}).size(), 1U);
  EXPECT_NE(a, noTenant);
  EXPECT_EQ(a.toString(), "UserIdModel(userId: alice, tenantId: t1)");
  EXPECT_EQ(noTenant.toString(), "UserIdModel(userId: alice, tenantId: null)");
  // The absent tenant is written as a null key, not dropped, so both keys are present in the
  // object.
  EXPECT_EQ(noTenant.toJson(), json(R"({"userId":"alice","tenantId":null})"));
}

// ---- Request builders ----

TEST(LoginEventBuilderTest, OneTextPerPinCharacterAndTheUser) {
  const events::LoginEventT event =
      LoginEventBuilder::build({"1", "2", "3", "4"}, QStringLiteral("t1"), QStringLiteral("alice"));
  EXPECT_EQ(static_cast<int>(event.eventid), 27);
  ASSERT_TRUE(event.user);
  EXPECT_EQ(event.user->tenantId, "t1");
  EXPECT_EQ(event.user->userId, "alice");
  EXPECT_EQ(event.pin, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_FALSE(event.string3.has_value());
  EXPECT_FALSE(event.traceContext);
}

// The two PINs differ in length, four and six characters, so neither the order nor the size of one
// can be mistaken for the other.
TEST(ProvideSetNewPinEventBuilderTest, CurrentAndNewPinOnly) {
  const events::ProvideSetNewPinEventT event =
      ProvideSetNewPinEventBuilder::build({"1", "2", "3", "4"}, {"9", "8", "7", "6", "5", "4"});
  EXPECT_EQ(static_cast<int>(event.eventid), 20);
  EXPECT_EQ(event.currentPin, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(event.newPin, (std::vector<std::string>{"9", "8", "7", "6", "5", "4"}));
  EXPECT_FALSE(event.string2.has_value());
  EXPECT_FALSE(event.string3.has_value());
}

TEST(PinWipeTest, OverwritesOwnedTextsAndEmptiesThem) {
  // Wiping an optional list resets the optional itself, so afterwards there is no list at all, not
  // an empty one.
  std::optional<std::vector<std::string>> pin = std::vector<std::string>{"1", "2"};
  wipe(pin);
  EXPECT_FALSE(pin.has_value());

  std::string text = "123456789012345678901234567890";  // on the heap
  // Taken before the wipe so that the old bytes can be examined afterwards. This relies on wipe
  // keeping the buffer allocated while setting the length to zero; the check below looks at the
  // first five of the thirty bytes.
  const char* storage = text.data();
  wipe(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(std::string(storage, 5), std::string(5, '\0'));

  QString owned = QStringLiteral("1234").toLower();
  QString keep = QStringLiteral("5678");
  // Copying a QString shares its buffer, so overwriting through this copy would also destroy the
  // text in keep.
  QString shared = keep;
  wipe(owned);
  wipe(shared);
  EXPECT_TRUE(owned.isEmpty());
  EXPECT_TRUE(shared.isEmpty());
  EXPECT_EQ(keep, "5678");  // a copy that is not ours alone is only released
}

// The characters of a PIN a screen holds are its own: a copy of the list copies them, and each
// list overwrites its characters when it lets them go, also while someone still looks at them.
TEST(SecretListTest, EachListOwnsItsCharactersAndOverwritesThemWhenItGoes) {
  const QStringList typed = {QStringLiteral("4").toLower(), QStringLiteral("7").toLower()};
  QStringList seen;
  QStringList seenOfCopy;
  {
    // Held by pointer so that the list can be destroyed at a chosen moment, while its copy is
    // still alive in the same block.
    auto held = std::make_unique<SecretList>(typed);
    EXPECT_EQ(held->characters(), typed);
    EXPECT_NE(held->characters().front().constData(), typed.front().constData()) << "not shared";
    const SecretList copy = *held;
    EXPECT_EQ(copy, *held);
    EXPECT_NE(copy.characters().front().constData(), held->characters().front().constData());
    // Copying a QStringList is shallow, so these refer to the lists' own character buffers. That
    // makes the overwriting visible: after the reset, the two characters of seen are still there
    // but both are zero. Unlike wipe on a QString, the list overwrites even when others share the
    // buffer.
    seen = held->characters();
    seenOfCopy = copy.characters();
    held.reset();
    EXPECT_EQ(seen.join(QString()), QString(2, QChar(u'\0'))) << "overwritten where it lay";
    EXPECT_EQ(seenOfCopy.join(QString()), QStringLiteral("47")) << "the copy keeps its own";
  }
  // The copy was destroyed at the end of the block, so its characters are now zeroed too, while
  // the list both were made from keeps "47".
  EXPECT_EQ(seenOfCopy.join(QString()), QString(2, QChar(u'\0')));
  EXPECT_EQ(typed.join(QString()), QStringLiteral("47"))
      << "the field's characters are the field's";

  SecretList moved(typed);
  SecretList target(std::move(moved));
  EXPECT_TRUE(moved.isEmpty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  EXPECT_EQ(target.size(), 2);
  // Shares the buffers before the clear, to show that clear overwrites the characters and does not
  // merely drop them.
  const QStringList beforeClear = target.characters();
  target.clear();
  EXPECT_TRUE(target.isEmpty());
  EXPECT_EQ(beforeClear.join(QString()), QString(2, QChar(u'\0')));

  // A literal is not the list's to change; it is only released.
  QString literal = QStringLiteral("1234");
  overwrite(literal);
  EXPECT_TRUE(literal.isEmpty());
  EXPECT_EQ(QStringLiteral("1234"), "1234");
}

// ---- Exceptions ----

TEST(SdkEventExceptionTest, TextIsTheMessageOrTheTypeName) {
  // Without a message the text is the type's own name, and toString and what agree in both cases.
  // ModelException gives "Exception" instead of its C++ name.
  EXPECT_EQ(SdkEventException().toString(), "SdkEventException");
  EXPECT_STREQ(SdkEventException().what(), "SdkEventException");
  EXPECT_EQ(SdkEventException("boom").toString(), "boom");
  EXPECT_STREQ(SdkEventException("boom").what(), "boom");
  EXPECT_EQ(ModelException().toString(), "Exception");
  // failureText accepts either kind of failure and gives the same text as that exception's
  // toString.
  EXPECT_EQ(failureText(RepoFailure(SdkEventException("x"))), "x");
  EXPECT_EQ(failureText(RepoFailure(ModelException())), "Exception");
  const auto failed = RepoResult<bool>::failure(SdkEventException("x"));
  ASSERT_NE(failed.sdkEventException(), nullptr);
  EXPECT_EQ(failed.errorText(), "x");
  // Asking a successful result for its exception is allowed and gives null, so callers need not
  // check for success first.
  EXPECT_EQ(RepoResult<bool>(true).sdkEventException(), nullptr);
}

}  // namespace
}  // namespace rododez::bridge
