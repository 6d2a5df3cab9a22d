// The repository facade against the stand-in engine, through the real transport.

#include "bridge/domain/corvex_repo.h"
#include "bridge/transport_fixture.h"
#include "core_activation_generated.h"
#include "core_login_generated.h"
#include "core_properties_objects.h"
#include "core_users_objects.h"
#include "fakes/file_size_limit.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rododez::testing {
namespace {

using bridge::AuthState;
using bridge::CorvexRepo;
using bridge::CxSdkInitModel;
using bridge::RepoResult;
using bridge::SdkInitResponseModel;
using bridge::UserIdModel;

// The fixture hands this name to the engine as its storage folder, and storagePath() joins the
// same name to the data home. Tests that open the state file directly depend on both uses
// agreeing.
constexpr const char* kFolder = "rododez_repo_test";
// setPolicies() registers this code with the engine and enrol() uses it by default. The wrong
// codes in the activation cases, such as ACT-7730, must stay different from it.
constexpr const char* kActivationCode = "ACT-7731";
// Several expected texts spell this tenant out as "t1" instead of building it from the constant,
// so changing it here means changing those strings too.
constexpr const char* kTenant = "t1";
// The restart and logout helpers pass the same locale and the numbers 3, 1 and 25 as separate
// arguments. The Windows name and Windows minor version are both required:
// InitWithoutTheWindowsVersionFieldsFailsBeforeAnythingIsSent drops each in turn and expects a
// failure.
constexpr const char* kAppVersion =
    R"({"appName":"Rododez","windowsAppName":"Rododez","locale":"en","majorVersion":3,
        "minorVersion":1,"windowsMinorVersion":1,"buildNumber":25})";

// The two configurations are fixed minimal documents, so a start in these tests varies in its
// version text alone.
CxSdkInitModel initModel(const char* appVersion = kAppVersion) {
  CxSdkInitModel model;
  model.appVersion = QString::fromUtf8(appVersion);
  model.componentConfiguration = QStringLiteral("{}");
  model.engineConfiguration = QByteArray("<sdk/>");
  return model;
}

// Request id 1 is the cancel. The count covers whatever the engine has recorded so far, so a test
// that wants the cancels of one operation clears the records first and drains before it counts.
long cancelsSent() { return std::ranges::count(requestIds(), 1); }

// An outcome as one comparable text.
template <typename T>
QString describe(const RepoResult<T>& result, const std::function<QString(const T&)>& value) {
  // The prefix keeps a failure apart from a value, so a table row can expect either kind with one
  // plain string. The value callback is reached on success alone and may dereference freely.
  if (!result.has_value()) return "fail:" + result.errorText();
  return value(*result);
}

// A null pointer becomes "nothing", which is how a login that produced no result differs from one
// the engine refused. A refusal still has numbers, for example "login status 5 retry 2 delay 0"
// after one wrong PIN out of three.
QString describeLogin(const std::shared_ptr<const events::LoginResultEventT>& result) {
  if (!result) return "nothing";
  return "login status " + QString::number(static_cast<int>(result->status)) + " retry " +
         QString::number(result->retryCounter) + " delay " + QString::number(result->retryDelay);
}

// Users are appended in the order the model lists them, so an expected text with two users also
// fixes their order.
QString describeModel(const SdkInitResponseModel& model) {
  QString text = toString(model.authState);
  for (const UserIdModel& user : model.users) text += " " + user.toString();
  return text;
}

// Every test drives the repository synchronously through these helpers. SetUp leaves a running
// engine with policies set but not yet started: a test calls started() itself, or leaves it out to
// look at the state before a start.
class RepoTest : public RepoFixture {
 protected:
  RepoTest() : RepoFixture(QString(kFolder)) {}
  void SetUp() override {
    // The base set-up comes first because setPolicies() sends control commands to the engine it
    // prepares.
    RepoFixture::SetUp();
    setPolicies();
  }

  // A new engine instance over the same storage folder, as after a restart of the program.
  void startProcess(std::optional<QString> folder = QString(kFolder)) {
    // A missing folder means an engine that keeps its state in memory alone, while the default
    // argument returns to the folder the earlier instance wrote.
    RepoFixture::startProcess(std::move(folder));
    // The policies are sent again to each new instance, so the activation code and the attempt
    // limits hold after a restart as they did before it.
    setPolicies();
  }

  // Three attempts and a lock of 30 seconds are the source of the retry and delay numbers expected
  // below: wrong PINs count down 2, 1, 0, and the third one reports a delay of 30.
  void setPolicies() {
    control({{"command", "setActivationCode"}, {"code", kActivationCode}});
    control({{"command", "setLoginPolicy"}, {"maxAttempts", 3}, {"lockDelaySeconds", 30}});
  }

  QString storagePath() const { return dataHome_.path() + "/" + kFolder; }

  // waitFor() runs the event loop until the coroutine finishes, which lets a test read the outcome
  // as an ordinary return value. A failure is returned, not asserted, so tests of refused starts
  // use this instead of started().
  RepoResult<SdkInitResponseModel> init(const char* appVersion = kAppVersion) {
    return QCoro::waitFor(repo_->init(initModel(appVersion)));
  }

  // An ASSERT cannot be used in a function that returns a value, so a failed start is recorded
  // with EXPECT and a default model is returned. The test then carries on and its later checks may
  // fail as well.
  SdkInitResponseModel started() {
    auto result = init();
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.errorText().toStdString());
    return result ? *result : SdkInitResponseModel{};
  }

  // addUser chooses between activating the first user and adding one beside those already
  // enrolled. A refusal by the engine, such as a wrong code, still arrives as a result with a
  // status, so the EXPECT concerns the transport and decoding, and callers judge the status
  // themselves.
  std::shared_ptr<const events::LoginResultEventT> enrol(const QString& userId, const QString& pin,
                                                         bool addUser = false,
                                                         const QString& code = kActivationCode) {
    auto result = QCoro::waitFor(
        addUser ? repo_->activateMultiUserWithPinFlow(code, true, pin, kTenant, userId)
                : repo_->activateWithPinFlow(code, true, pin, kTenant, userId));
    EXPECT_TRUE(result.has_value());
    drain();
    return result ? *result : nullptr;
  }

  // An activation whose outcome does not matter to the test.
  std::shared_ptr<const events::LoginResultEventT> enrolOrNothing(const QString& userId) {
    // Unlike enrol(), this neither expects success nor drains, since it is used while the engine
    // is blocked and may answer with a failure. Callers that inspect files afterwards drain first.
    auto result =
        QCoro::waitFor(repo_->activateWithPinFlow(kActivationCode, true, "2468", kTenant, userId));
    return result ? *result : nullptr;
  }

  std::shared_ptr<const events::LoginResultEventT> login(const QString& userId,
                                                         const QString& pin) {
    // loginWithPin() reports failures as a null pointer and not as an error value, so there is
    // nothing to check here. Callers assert the pointer before they read the status.
    auto result = QCoro::waitFor(repo_->loginWithPin(pinOf(pin), kTenant, userId));
    drain();
    return result;
  }

  // Two kinds of absence are kept apart: a failed request is flagged by the EXPECT, while an entry
  // that does not exist is a successful answer holding nullopt.
  std::optional<QString> dataEntry(const QString& key) {
    auto result = QCoro::waitFor(repo_->getDataEntry(key));
    EXPECT_TRUE(result.has_value());
    return result ? *result : std::nullopt;
  }
};

// ---- Lifecycle ----

TEST_F(RepoTest, FreshStorageStartsInActivationRequired) {
  const SdkInitResponseModel model = started();
  EXPECT_EQ(model.authState, AuthState::activationRequired);
  EXPECT_TRUE(model.users.isEmpty());
  // The whole record is compared, so an additional request, or a different order, fails the test.
  // 46 is the start request, the same id the failure matrix scripts for init.
  EXPECT_EQ(requestIds(), (std::vector<int>{10009, 46}));
  const std::vector<LogLine> lines = programLogLines();
  EXPECT_NE(std::ranges::find(lines, LogLine{2, "UI.CorvexRepo", "SDK init success"}), lines.end());
}

// The enrolment is made in one engine instance and read back in another, so what the second one
// reports can come only from the storage folder.
TEST_F(RepoTest, ActivatedUserIsOfferedForLoginAfterARestartOfTheProgram) {
  started();
  const auto activation = enrol("alice", "1234");
  ASSERT_TRUE(activation);
  EXPECT_EQ(activation->status, schema::StatusType::ok);
  EXPECT_EQ(dataEntry("latestUser"), QString("alice"));

  // The listener is attached after the new process exists and before the start, because the login
  // prompt it waits for is sent as part of that start.
  startProcess();
  RecordingListener prompts({26});
  api_->addListener(&prompts);
  const SdkInitResponseModel model = started();
  // The prompt is a notification separate from the start's own answer, so it is let through before
  // the received events are counted.
  drain();
  EXPECT_EQ(model.authState, AuthState::loginRequired);
  EXPECT_EQ(model.users, (QList<UserIdModel>{{QString("alice"), QString(kTenant)}}));
  ASSERT_EQ(prompts.received.size(), 1U);
  // The cast to a reference throws std::bad_cast if the event is of another class, which the test
  // framework reports as a failure, so no null check follows.
  const auto& prompt = dynamic_cast<const events::StartLoginEventT&>(*prompts.received[0]);
  ASSERT_TRUE(prompt.enrolledUsers);
  EXPECT_EQ(prompt.enrolledUsers->at(0).userId, "alice");
  // The listener is a local variable whose address was given to api_, so it is taken off again
  // once its event has been checked.
  api_->removeListener(&prompts);

  // The restart reports the same.
  auto restarted = QCoro::waitFor(repo_->restart("Rododez", "en", 3, 1, 25));
  ASSERT_TRUE(restarted.has_value());
  EXPECT_EQ(describeModel(*restarted),
            "AuthState.loginRequired UserIdModel(userId: alice, tenantId: t1)");
}

// The search runs over the raw bytes of the file, so it would find the PIN under whatever key it
// was stored. Six digits are also less likely than four to turn up by chance inside a hash or a
// timestamp. Finding "alice" first shows that the file really holds the enrolment.
TEST_F(RepoTest, ThePinIsStoredOnlyAsASaltedHashInAPrivateFile) {
  started();
  ASSERT_TRUE(enrol("alice", "918273"));
  QFile file(storagePath() + "/standin_engine_state.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  EXPECT_TRUE(content.contains("alice"));
  EXPECT_FALSE(content.contains("918273"));
  EXPECT_FALSE(content.contains(kActivationCode));
  // The mask keeps the read and write bits of group and others, and comparing with an empty set
  // requires all four to be off. The owner's bits are masked out and not judged.
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
            QFileDevice::Permissions());
  // Nor does the PIN reach the engine's record of requests or its log.
  const QByteArray status = QJsonDocument(standinControl({{"command", "status"}})).toJson();
  // 226 is the activation request, the one that carried both the PIN and the code to the engine.
  EXPECT_FALSE(lastRequestBytes(226).contains("918273"));
  EXPECT_FALSE(lastRequestBytes(226).contains(kActivationCode));
  EXPECT_FALSE(status.contains("918273"));
}

// A state file the engine cannot read (damaged, or holding values out of range) refuses the start
// with its reason, and nothing written afterwards touches the file.
TEST_F(RepoTest, AnUnreadableStateFileRefusesTheStartAndIsNeverWrittenOver) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  QFile file(storagePath() + "/standin_engine_state.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The intact state is kept as an object, and the cases below are derived from it by changing one
  // field each. A refusal then points to that field and not to a file that was wrong in other
  // ways.
  const QJsonObject good = QJsonDocument::fromJson(file.readAll()).object();
  // The same QFile is opened again in every round below with other modes, so it has to be closed
  // between uses.
  file.close();
  ASSERT_FALSE(good.value("users").toArray().isEmpty());

  // One enrolled user with a field replaced.
  const auto withUserField = [&good](const char* key, const QJsonValue& value) {
    // Qt's JSON containers are values: root, users and user are copies. An edit to the user
    // therefore has to be put back into the array and the array back into the root, or the
    // returned document would equal the good one.
    QJsonObject root = good;
    QJsonArray users = root.value("users").toArray();
    QJsonObject user = users.at(0).toObject();
    user.insert(key, value);
    users.replace(0, user);
    root.insert("users", users);
    return QJsonDocument(root).toJson();
  };
  // This removes the key altogether, which differs from a zero or null value: it stands for a
  // state that has a PIN hash but no iteration count beside it.
  const auto withoutUserField = [&good](const char* key) {
    QJsonObject root = good;
    QJsonArray users = root.value("users").toArray();
    QJsonObject user = users.at(0).toObject();
    user.remove(key);
    users.replace(0, user);
    root.insert("users", users);
    return QJsonDocument(root).toJson();
  };
  // What the stand-in writes (fewer in the sanitized builds).
  const double iterations =
      good.value("users").toArray().at(0).toObject().value("iterations").toDouble();
  // A missing field would read as 0, and with a count of 1 or less the row "one iteration fewer"
  // would no longer test a count just below the real one.
  ASSERT_GT(iterations, 1.0);
  // The values sit at or beyond the edges of what the engine accepts. 2147483648 is one more than
  // a signed 32-bit integer can hold, and 1e300 is a valid JSON number far beyond any 64-bit time.
  // The iteration rows show that the lower bound is the engine's own count and not merely a
  // positive number.
  const struct {
    const char* name;
    QByteArray content;
    QString reason;
  } cases[] = {
      {"damaged", QByteArray("{\"version\": 1, \"users\": [tru"), "the state file is not readable"},
      {"huge iteration count", withUserField("iterations", 2147483648.0),
       "the state file holds an iteration count out of range"},
      // One iteration would make the stored hash cheap to search for the PIN.
      {"a single iteration", withUserField("iterations", 1.0),
       "the state file holds an iteration count out of range"},
      {"one iteration fewer than the stand-in uses", withUserField("iterations", iterations - 1.0),
       "the state file holds an iteration count out of range"},
      // Only a user without any PIN hash (one an identity-provider login brought) lacks it.
      {"a PIN hash without its iteration count", withoutUserField("iterations"),
       "the state file holds an iteration count out of range"},
      {"endless lock", withUserField("lockedUntilMs", 1e300),
       "the state file holds a lock time out of range"},
      {"negative lock", withUserField("lockedUntilMs", -5.0),
       "the state file holds a lock time out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Truncating matters because the damaged text is shorter than the good state: without it the
    // old tail would remain behind the new content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.content);
    // Closing flushes the buffered bytes, so the next engine instance reads the complete case
    // content.
    file.close();
    startProcess();
    const auto refused = init();
    ASSERT_FALSE(refused.has_value());
    // The reason appears twice, wrapped in the error the caller gets and bare in the engine's own
    // status. Both are checked, so the message cannot drift from the engine's record.
    EXPECT_EQ(refused.errorText(), "Bad state: Cannot read the engine state: " + c.reason);
    EXPECT_EQ(engineState().value("storageError").toString(), c.reason);

    // Writes of every kind leave the file as it was.
    (void)QCoro::waitFor(repo_->setDataEntry("latestUser", "mallory"));
    (void)QCoro::waitFor(repo_->setDeviceName(std::nullopt, QString("Rododez-X")));
    (void)enrolOrNothing("bob");
    drain();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so even rewriting the same damaged state in a normalised
    // form would count as touching the file.
    EXPECT_EQ(file.readAll(), c.content);
    file.close();
  }
}

// A state file far larger than the stand-in writes (the good state followed by 64 MiB of sparse
// zeros, which take no disk) refuses the start by its size as an unreadable file does, unread,
// and is never written over.
TEST_F(RepoTest, AStateFileFarAboveTheBoundRefusesTheStartAndIsNeverWrittenOver) {
  // The file begins with a valid state, so a reader that ignored its size could find alice there.
  // The refusal therefore has to come from the size.
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  // That is 67108864 bytes. Starting from qint64 carries out the multiplication in 64 bits.
  constexpr qint64 kSize = qint64{64} * 1024 * 1024;
  QFile file(storagePath() + "/standin_engine_state.json");
  // ReadWrite does not truncate, so the good content can be read first and the same open file
  // extended afterwards.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray good = file.readAll();
  ASSERT_TRUE(file.resize(kSize));
  file.close();

  startProcess();
  const auto refused = init();
  ASSERT_FALSE(refused.has_value());
  // The message goes on with the bound itself, so the checks match the beginning alone and do not
  // repeat the engine's number.
  const QString reason = QStringLiteral("the state file is larger than ");
  EXPECT_TRUE(refused.errorText().startsWith("Bad state: Cannot read the engine state: " + reason))
      << refused.errorText().toStdString();
  EXPECT_TRUE(engineState().value("storageError").toString().startsWith(reason));
  (void)QCoro::waitFor(repo_->setDataEntry("latestUser", "mallory"));
  (void)enrolOrNothing("bob");
  drain();
  // The size is asked for afresh here. A rewritten state would be far shorter than 64 MiB, so the
  // unchanged size together with the unchanged beginning shows the file was left alone without
  // reading it whole.
  EXPECT_EQ(QFileInfo(file).size(), kSize);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(good.size()), good);
}

TEST_F(RepoTest, InitWithoutTheWindowsVersionFieldsFailsBeforeAnythingIsSent) {
  // The first text lacks windowsAppName, the second lacks windowsMinorVersion although the general
  // minorVersion is there, and the third is not JSON at all.
  const char* cases[] = {
      R"({"appName":"A","locale":"en","majorVersion":3,"minorVersion":1,"windowsMinorVersion":1,
          "buildNumber":25})",
      R"({"appName":"A","windowsAppName":"A","locale":"en","majorVersion":3,"minorVersion":1,
          "buildNumber":25})",
      "not json"};
  for (const char* appVersion : cases) {
    const auto result = init(appVersion);
    ASSERT_FALSE(result.has_value()) << appVersion;
    // The start model's own failure, not wrapped into an SdkEventException.
    EXPECT_TRUE(std::holds_alternative<bridge::ModelException>(result.error())) << appVersion;
  }
  // Only the start request is counted, because a fresh instance may have other requests on record,
  // as the list in FreshStorageStartsInActivationRequired shows.
  EXPECT_EQ(std::ranges::count(requestIds(), 46), 0);
}

// ---- Storage folders ----

struct StorageFolderCase {
  const char* name;
  // nullopt asks for an engine without a storage folder, which is a valid choice and starts
  // normally.
  std::optional<QString> folder;
  bool starts;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in its
// reports instead of the raw bytes of the struct. It has to stay in the same namespace as the
// struct.
void PrintTo(const StorageFolderCase& c, std::ostream* out) { *out << c.name; }

class StorageFolderTest : public RepoTest,
                          public ::testing::WithParamInterface<StorageFolderCase> {};

TEST_P(StorageFolderTest, EscapingOrAbsoluteNamesAreRefused) {
  const StorageFolderCase& c = GetParam();
  // SetUp has already created an instance over the default folder, so it is replaced by one with
  // the folder under test. The name is judged at the start, not when the process is created, which
  // is why the refusal is looked for in init().
  startProcess(c.folder);
  const auto result = init();
  ASSERT_EQ(result.has_value(), c.starts) << (result ? "" : result.errorText().toStdString());
  if (!c.starts) {
    EXPECT_TRUE(result.errorText().startsWith("Bad state: Storage folder refused: "))
        << result.errorText().toStdString();
  }
}

// Backslashes count as separators here, so "a\b" is a nested folder and allowed. "a\..\..\escape"
// goes one level down and two up, ending outside the data home, which shows that the path is
// judged as a whole and not by its first part alone.
INSTANTIATE_TEST_SUITE_P(
    Folders, StorageFolderTest,
    ::testing::Values(StorageFolderCase{"plain", QString("rododez"), true},
                      StorageFolderCase{"nested", QString("a\\b"), true},
                      StorageFolderCase{"none (memory only)", std::nullopt, true},
                      StorageFolderCase{"parent", QString("..\\escape"), false},
                      StorageFolderCase{"inner parent", QString("a\\..\\..\\escape"), false},
                      StorageFolderCase{"absolute", QString("/tmp/escape"), false},
                      StorageFolderCase{"drive", QString("C:\\escape"), false}));

// ---- Login ----

struct LoginStep {
  // The PIN typed in this step. Alice is enrolled with 1234, so anything else is a wrong attempt.
  const char* pin;
  double advanceSeconds;  // moves the engine's clock first
  // The numeric status: 0 for a successful login, 5 for a wrong PIN and 27 for a locked user.
  int status;
  // Attempts left after this step, not attempts used. A successful login brings it back to 3.
  int retryCounter;
  // The seconds of lock left, given as an upper limit: the test accepts up to two fewer.
  int retryDelay;
};

// The steps share one engine and one user, so each step's expected numbers depend on all the steps
// before it.
struct LoginCase {
  const char* name;
  std::vector<LoginStep> steps;
};

void PrintTo(const LoginCase& c, std::ostream* out) { *out << c.name; }

class LoginTest : public RepoTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, CountsAttemptsAndLocksAfterTheLast) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  // The index is added to the messages, since several steps of a case use the same PIN and could
  // not be told apart by it.
  int index = 0;
  for (const LoginStep& step : GetParam().steps) {
    if (step.advanceSeconds > 0) {
      control({{"command", "advanceClock"}, {"seconds", step.advanceSeconds}});
    }
    const auto result = login("alice", step.pin);
    ASSERT_TRUE(result) << "step " << index;
    EXPECT_EQ(static_cast<int>(result->status), step.status) << "step " << index;
    EXPECT_EQ(result->retryCounter, step.retryCounter) << "step " << index;
    // The lock runs on the engine's real clock, which a loaded machine moves on while the PIN is
    // hashed: a second or two may have passed of what is left.
    EXPECT_LE(result->retryDelay, step.retryDelay) << "step " << index;
    EXPECT_GE(result->retryDelay, step.retryDelay - 2) << "step " << index;
    // A refused login must still name its user. The pointer is asserted first because the next
    // line dereferences it.
    ASSERT_TRUE(result->user);
    EXPECT_EQ(result->user->userId, "alice");
    ++index;
  }
}

// In "locked refuses even the right pin" three wrong PINs start the lock of 30 seconds; 10 seconds
// later 1234 is still answered with 27 and 20 seconds left. In "lock runs out" the clock moves 31
// seconds, past the end, so 1234 succeeds and the counter returns to 3.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LoginTest,
    ::testing::Values(
        LoginCase{"correct", {{"1234", 0, 0, 3, 0}}},
        LoginCase{"wrong then correct resets the counter",
                  {{"1111", 0, 5, 2, 0}, {"1234", 0, 0, 3, 0}, {"1111", 0, 5, 2, 0}}},
        LoginCase{"counter falls to a lock",
                  {{"1111", 0, 5, 2, 0}, {"2222", 0, 5, 1, 0}, {"3333", 0, 27, 0, 30}}},
        LoginCase{
            "locked refuses even the right pin",
            {{"1", 0, 5, 2, 0}, {"2", 0, 5, 1, 0}, {"3", 0, 27, 0, 30}, {"1234", 10, 27, 0, 20}}},
        LoginCase{
            "lock runs out",
            {{"1", 0, 5, 2, 0}, {"2", 0, 5, 1, 0}, {"3", 0, 27, 0, 30}, {"1234", 31, 0, 3, 0}}}));

// A status scripted for the next login (an update the bank requires, an unreachable server) is
// the answer only to the right PIN, and only that login spends it: a wrong PIN is counted and
// answered as wrong, and a locked user stays locked, the script waiting for the right PIN.
TEST_F(RepoTest, AScriptedLoginStatusAnswersOnlyTheRightPin) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  // The rows run in order on one engine. In the first group status 8 is scripted, the wrong PIN
  // gets its ordinary 5 and leaves the script, 1234 then receives 8, and the next 1234 gets a
  // plain 0. Each 1234 that is let through resets the counter, so the next group begins again with
  // three attempts.
  const struct {
    std::optional<int> scripted;  // scripted before this login
    int secondsLater;             // the engine's clock moved on before it
    const char* pin;
    const char* expected;
  } steps[] = {
      // A necessary update, then a wrong PIN: the right PIN after it still meets the update.
      {8, 0, "0000", "login status 5 retry 2 delay 0"},
      {{}, 0, "1234", "login status 8 retry 3 delay 0"},
      {{}, 0, "1234", "login status 0 retry 3 delay 0"},
      // The same for an available update.
      {1, 0, "0000", "login status 5 retry 2 delay 0"},
      {{}, 0, "1234", "login status 1 retry 3 delay 0"},
      {{}, 0, "1234", "login status 0 retry 3 delay 0"},
      // A status that refuses the login.
      {33, 0, "0000", "login status 5 retry 2 delay 0"},
      {{}, 0, "1234", "login status 33 retry 3 delay 0"},
      {{}, 0, "1234", "login status 0 retry 3 delay 0"},
      // Wrong PINs up to the lock; the locked user's right PIN is refused and leaves the script
      // too, which answers the first right PIN once the lock has run out.
      {8, 0, "0000", "login status 5 retry 2 delay 0"},
      {{}, 0, "0000", "login status 5 retry 1 delay 0"},
      // The lock runs on the engine's real clock, which goes on while a PIN is hashed on a busy
      // machine: the seconds left are not told here.
      {{}, 0, "0000", "login status 27 retry 0 delay "},
      {{}, 0, "1234", "login status 27 retry 0 delay "},
      {{}, 30, "1234", "login status 8 retry 3 delay 0"},
      {{}, 0, "1234", "login status 0 retry 3 delay 0"},
  };
  int index = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(index++);
    // Request 27 is the login. Rows without a status script nothing, so whatever they receive was
    // left over from an earlier row or is the engine's own answer.
    if (step.scripted) scriptReply({{"requestId", 27}, {"status", *step.scripted}});
    if (step.secondsLater > 0) {
      control({{"command", "advanceClock"}, {"seconds", step.secondsLater}});
    }
    const std::string answer = describeLogin(login("alice", step.pin)).toStdString();
    // An expected text that ends in a space is a prefix: the delay that follows it depends on real
    // time. The other rows are compared whole, so a trailing space must not slip into one of them.
    if (std::string_view(step.expected).ends_with(' ')) {
      EXPECT_TRUE(answer.starts_with(step.expected)) << answer;
    } else {
      EXPECT_EQ(answer, step.expected);
    }
  }
}

// The same for a status scripted for the next PIN change: it answers only the right current
// PIN; a wrong one is counted and answered as wrong and leaves the script for the next change.
TEST_F(RepoTest, AScriptedPinChangeStatusAnswersOnlyTheRightCurrentPin) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  // The counter is part of the text because it shows whether the current PIN was judged. A wrong
  // one leaves 2 attempts, while the right one gives 3 even when the scripted status refuses the
  // change.
  const auto change = [this](const char* current, const char* fresh) {
    const auto result = QCoro::waitFor(repo_->changePin(pinOf(current), pinOf(fresh)));
    drain();
    return result ? "change status " + std::to_string(static_cast<int>(result->status)) +
                        " retry " + std::to_string(result->retryCounter)
                  : std::string("nothing");
  };
  // Refused with the right PIN: the PIN stays.
  scriptReply({{"requestId", 20}, {"status", 39}});
  EXPECT_EQ(change("0000", "567890"), "change status 5 retry 2");
  EXPECT_EQ(change("1234", "567890"), "change status 39 retry 3");
  // This wrong login uses up one attempt, and the successful one after it restores the counter, so
  // the second half starts from three attempts again.
  EXPECT_EQ(login("alice", "567890")->status, schema::StatusType::invalidPin);
  EXPECT_EQ(login("alice", "1234")->status, schema::StatusType::ok);
  // Carried out with the right PIN, its status standing in for success.
  scriptReply({{"requestId", 20}, {"status", 42}});
  EXPECT_EQ(change("0000", "567890"), "change status 5 retry 2");
  EXPECT_EQ(change("1234", "567890"), "change status 42 retry 3");
  // The current PIN given here is the one set under status 42. Its acceptance proves that the
  // change was carried out, and the plain status 0 proves that the script was used up.
  EXPECT_EQ(change("567890", "246810"), "change status 0 retry 3");
  EXPECT_EQ(login("alice", "246810")->status, schema::StatusType::ok);
}

TEST_F(RepoTest, EveryLoginResultWritesTheLatestUserEvenAFailedOne) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  ASSERT_TRUE(enrol("bob", "5678", true));
  // Adding a user ends in a login result too, so bob is the latest user before alice's failed
  // login changes that.
  EXPECT_EQ(dataEntry("latestUser"), QString("bob"));
  const auto result = login("alice", "0000");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, schema::StatusType::invalidPin);
  EXPECT_EQ(dataEntry("latestUser"), QString("alice"));
}

TEST_F(RepoTest, LoginOfAnUnknownUserOrBeforeTheStart) {
  // No start has been made yet, and the login still gets an answer with a status instead of null
  // or a wait without end.
  const auto early = login("alice", "1234");
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, schema::StatusType::uninitialized);
  started();
  const auto unknown = login("nobody", "1234");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, schema::StatusType::invalidUserId);
}

// The first login result ends the login; one naming somebody else ends it as a failure that
// says so, never leaving it waiting.
TEST_F(RepoTest, ALoginResultForAnotherUserEndsTheLoginWithAClearError) {
  struct Case {
    const char* name;
    // Tenant and user are optional separately. When both are missing, the posted event carries no
    // user at all.
    std::optional<std::string> tenantId;
    std::optional<std::string> userId;
    QString expectedError;  // empty: the result is the login's own
  };
  // Tenant and user id must both match, and letter case counts, so "Alice" is somebody else. A
  // result that names nobody cannot be told apart from the login's own and is accepted as such.
  const Case cases[] = {
      {"another user", kTenant, "bob",
       R"(LoginEventT failed: the login result names tenant "t1", user "bob", not tenant "t1", user "alice" who is logging in)"},
      {"another tenant", "t2", "alice",
       R"(LoginEventT failed: the login result names tenant "t2", user "alice", not tenant "t1", user "alice" who is logging in)"},
      {"another letter case", kTenant, "Alice",
       R"(LoginEventT failed: the login result names tenant "t1", user "Alice", not tenant "t1", user "alice" who is logging in)"},
      {"no user named", std::nullopt, std::nullopt, ""},
  };
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This marker shows whether the login wrote the entry: it is still "before" after a result for
    // somebody else, and becomes "alice" when the result is accepted.
    ASSERT_TRUE(QCoro::waitFor(repo_->setDataEntry("latestUser", "before")).has_value());
    events::LoginResultEventT foreign;
    // The login below uses the right PIN, which the engine would answer with ok. Seeing invalidPin
    // therefore proves that the posted event ended the login and not the engine's own answer.
    foreign.status = schema::StatusType::invalidPin;
    foreign.retryCounter = 1;
    if (c.tenantId || c.userId) {
      events::UserIdentifierT user;
      user.tenantId = c.tenantId;
      user.userId = c.userId;
      foreign.user = user;
    }
    // Queued on the long-lived port before the engine's own answer to the login.
    standinPostEvent(53, packEvent(foreign));
    const auto result = QCoro::waitFor(repo_->loginWithPinResult(pinOf("1234"), kTenant, "alice"));
    // The engine's own answer to this login arrives after the posted one and has to be taken in
    // here, or it could end the login of the next case.
    drain();
    if (c.expectedError.isEmpty()) {
      ASSERT_TRUE(result.has_value());
      ASSERT_TRUE(*result);
      EXPECT_EQ((*result)->status, schema::StatusType::invalidPin);
      EXPECT_EQ(dataEntry("latestUser"), QString("alice"));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.errorText(), c.expectedError);
      EXPECT_EQ(dataEntry("latestUser"), QString("before"));
    }
    // A login ended by a foreign result must not leave its wait registered, where a later event
    // could still find it.
    EXPECT_EQ(api_->wrapper().pendingAsyncWaits(), 0U);
  }

  // The plain login yields nothing for that failure and writes its text to the engine log.
  control({{"command", "setLogSeverity"}, {"value", 0}});
  // The severity is lowered on the engine and on the wrapper, since the message looked for below
  // passes through both.
  api_->wrapper().setLogLevel(schema::LogSeverity::k0);
  control({{"command", "clearRecords"}});
  events::LoginResultEventT foreign;
  events::UserIdentifierT bob;
  bob.tenantId = kTenant;
  bob.userId = "bob";
  foreign.user = bob;
  standinPostEvent(53, packEvent(foreign));
  // loginWithPin() has no error to return, so the mismatch that loginWithPinResult() reports as
  // text shows up here as a null pointer, and the log is where the reason can be found.
  EXPECT_EQ(login("alice", "1234"), nullptr);
  bool logged = false;
  for (const LogLine& line : programLogLines()) {
    logged = logged || (line.tag == "UI.CorvexRepo" && line.message.contains("names tenant"));
  }
  EXPECT_TRUE(logged);
}

TEST_F(RepoTest, ThePinIsRedactedFromTheRecordedLoginRequest) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  ASSERT_TRUE(login("alice", "1234"));
  // GetRoot() returns a pointer into this buffer and copies nothing, so the bytes are kept in a
  // local that outlives every use of the request.
  const QByteArray bytes = lastRequestBytes(27);
  const auto* request = flatbuffers::GetRoot<schema::LoginEvent>(bytes.constData());
  ASSERT_NE(request->pin(), nullptr);
  // The login request holds the PIN as a list with one string for each character. The redaction
  // keeps the length, so 1234 leaves four entries.
  ASSERT_EQ(request->pin()->size(), 4U);
  for (const auto* character : *request->pin()) EXPECT_STREQ(character->c_str(), "*");
  EXPECT_STREQ(request->user()->userId()->c_str(), "alice");
}

// ---- Activation ----

struct ActivationCase {
  const char* name;
  bool addUser;
  // When set, alice is enrolled before bob's activation is tried.
  bool existingUser;
  const char* code;
  const char* pin;
  int status;
};

void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.name; }

class ActivationTest : public RepoTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(ActivationTest, ChecksTheCodeAndTheUsers) {
  const ActivationCase& c = GetParam();
  started();
  if (c.existingUser) {
    ASSERT_TRUE(enrol("alice", "1234"));
  }
  const auto result = enrol("bob", c.pin, c.addUser, c.code);
  ASSERT_TRUE(result);
  EXPECT_EQ(static_cast<int>(result->status), c.status);
  // The engine's own list is counted, so a refusal that still stored bob would be caught even
  // though its status looked right.
  const int users = static_cast<int>(engineState().value("users").toArray().size());
  // Bob adds one only with status 0. "add user" therefore ends with two users, "add user, wrong
  // code" with alice alone, and "wrong code" with none.
  EXPECT_EQ(users, (c.existingUser ? 1 : 0) + (c.status == 0 ? 1 : 0));
}

// A plain activation is accepted only while nobody is enrolled: with alice present the same valid
// code gives 19, and the add-user flow gives 0. The wrong code gives 9 in both flows, and an empty
// PIN is refused with 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationTest,
    ::testing::Values(ActivationCase{"first user", false, false, kActivationCode, "1234", 0},
                      ActivationCase{"wrong code", false, false, "ACT-0000", "1234", 9},
                      ActivationCase{"empty pin", false, false, kActivationCode, "", 20},
                      ActivationCase{"activate beside a user", false, true, kActivationCode, "5678",
                                     19},
                      ActivationCase{"add user", true, true, kActivationCode, "5678", 0},
                      ActivationCase{"add user, wrong code", true, true, "ACT-7730", "5678", 9}));

TEST_F(RepoTest, TheActivationFlagIsPassedThrough) {
  started();
  // The second round activates beside the user of the first, so its status may be a refusal. That
  // does not matter here: the test asks for an answer and then looks at the request as it was
  // sent.
  for (const bool flag : {false, true}) {
    auto result = QCoro::waitFor(
        repo_->activateWithPinFlow(kActivationCode, flag, "1234", kTenant, flag ? "b" : "a"));
    ASSERT_TRUE(result.has_value());
    const QByteArray bytes = lastRequestBytes(226);
    const auto* request = flatbuffers::GetRoot<schema::ActivateEvent>(bytes.constData());
    EXPECT_EQ(request->activationFlag(), flag);
    // The activation request carries the PIN as one string, not as a list like the login request,
    // so its redacted form is a single text of the same length.
    EXPECT_STREQ(request->pin()->c_str(), "****");
  }
}

// ---- PIN change ----

TEST_F(RepoTest, ChangePinSendsBothStepsAndReplacesThePin) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  // The start and the enrolment are on record by now. Clearing them lets the list below contain
  // the two PIN changes and nothing else.
  standinControl({{"command", "clearRecords"}});

  const auto wrong = QCoro::waitFor(repo_->changePin(pinOf("9999"), pinOf("5678")));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, schema::StatusType::invalidPin);
  EXPECT_EQ(wrong->retryCounter, 2);

  const auto changed = QCoro::waitFor(repo_->changePin(pinOf("1234"), pinOf("567890")));
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, schema::StatusType::ok);
  drain();
  // Each change sends 19 and then 20. The wrong current PIN is judged after both have gone out, so
  // the refused change leaves the same pair as the successful one.
  EXPECT_EQ(requestIds(), (std::vector<int>{19, 20, 19, 20}));

  // The order is deliberate in its effect: the old PIN costs one attempt, and the new one must
  // still succeed with the attempts that remain.
  EXPECT_EQ(login("alice", "1234")->status, schema::StatusType::invalidPin);
  EXPECT_EQ(login("alice", "567890")->status, schema::StatusType::ok);
}

TEST_F(RepoTest, ChangePinWithoutALoggedInUserIsRefused) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  // The enrolment logged alice in, and the new process ends that login while keeping the user. She
  // is known but not logged in, the state in which a change must be refused.
  startProcess();
  started();
  const auto result = QCoro::waitFor(repo_->changePin(pinOf("1234"), pinOf("5678")));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, schema::StatusType::loginRequired);
}

// ---- Removal ----

TEST_F(RepoTest, RemovingOneOfTwoUsersLeavesTheOther) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  ASSERT_TRUE(enrol("bob", "5678", true));
  standinControl({{"command", "clearRecords"}});

  const auto removed = QCoro::waitFor(repo_->removeUser(kTenant, "bob"));
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(*removed);
  drain();
  // A completed removal consists of these two steps and no cancel. The unknown user in the next
  // test adds the cancel, request 1, after the same two.
  EXPECT_EQ(requestIds(), (std::vector<int>{11, 12}));

  startProcess();
  EXPECT_EQ(describeModel(started()),
            "AuthState.loginRequired UserIdModel(userId: alice, tenantId: t1)");
  // invalidUserId, not invalidPin, shows that bob is gone altogether and not merely unable to log
  // in.
  EXPECT_EQ(login("bob", "5678")->status, schema::StatusType::invalidUserId);
}

TEST_F(RepoTest, RemovingAnUnknownUserGivesFalseAfterOneCancel) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  standinControl({{"command", "clearRecords"}});
  const auto removed = QCoro::waitFor(repo_->removeUser(kTenant, "nobody"));
  // An unknown user is not an error of the request: the result holds a value, and that value is
  // false.
  ASSERT_TRUE(removed.has_value());
  EXPECT_FALSE(*removed);
  drain();
  EXPECT_EQ(requestIds(), (std::vector<int>{11, 12, 1}));
  // The recorded request shows that the cancel was sent, and this count shows that the engine
  // handled it once.
  EXPECT_EQ(engineState().value("cancelCount").toInt(), 1);
}

TEST_F(RepoTest, RemovingTheLastUserBringsBackActivation) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  ASSERT_TRUE(*QCoro::waitFor(repo_->removeUser(kTenant, "alice")));
  startProcess();
  EXPECT_EQ(started().authState, AuthState::activationRequired);
}

// ---- Data entries ----

TEST_F(RepoTest, DataEntriesSurviveARestartOfTheProgram) {
  started();
  const auto written = QCoro::waitFor(repo_->setDataEntry("email", R"({"address":"a@b.c"})"));
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(*written);
  ASSERT_TRUE(*QCoro::waitFor(repo_->setDataEntry("deviceName", "first")));
  // Writing the same key again replaces its value and adds no second entry, so the later text is
  // the one that survives.
  ASSERT_TRUE(*QCoro::waitFor(repo_->setDataEntry("deviceName", "second")));

  startProcess();
  // The entries are read without started(): they are available before the engine has been started.
  EXPECT_EQ(dataEntry("email"), QString(R"({"address":"a@b.c"})"));
  EXPECT_EQ(dataEntry("deviceName"), QString("second"));
  EXPECT_EQ(dataEntry("missing"), std::nullopt);
}

TEST_F(RepoTest, WithoutAStorageFolderNothingSurvives) {
  // The second instance below is also without a folder, so the two have nothing in common through
  // which the entry could pass.
  startProcess(std::nullopt);
  ASSERT_TRUE(*QCoro::waitFor(repo_->setDataEntry("email", "x")));
  EXPECT_EQ(dataEntry("email"), QString("x"));
  startProcess(std::nullopt);
  EXPECT_EQ(dataEntry("email"), std::nullopt);
}

// ---- Notifications ----

TEST_F(RepoTest, ControlPostsRuntimeErrorsConnectionStatesAndLoginPrompts) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  RecordingListener listener({26, 44, 94});
  api_->addListener(&listener);
  // 4294967295 is the largest unsigned 32-bit value. It is written as a double because it does not
  // fit an int, and it must come back as the same unsigned number and not as -1.
  control({{"command", "postRuntimeError"}, {"code", 4294967295.0}});
  control({{"command", "postConnectionState"}, {"state", 5}});
  control({{"command", "postLoginPrompt"}});
  drain();
  // The events are expected in the order they were posted, so each index below also fixes the
  // class of the event at that place.
  ASSERT_EQ(listener.received.size(), 3U);
  EXPECT_EQ(dynamic_cast<const events::RuntimeErrorEventT&>(*listener.received[0]).errorCode,
            4294967295U);
  EXPECT_EQ(
      dynamic_cast<const events::ServerConnectionEventT&>(*listener.received[1]).connectionStatus,
      static_cast<schema::ConnectionState>(5));
  const auto& prompt = dynamic_cast<const events::StartLoginEventT&>(*listener.received[2]);
  ASSERT_TRUE(prompt.enrolledUsers);
  EXPECT_EQ(prompt.enrolledUsers->size(), 1U);
  api_->removeListener(&listener);
}

// ---- The failure matrix ----

QJsonObject statusFor(int requestId, int status) {
  // The script replaces the status and leaves the rest of the answer to the engine. This is why a
  // login scripted with 33 still reports 3 attempts, and a start scripted with 8 still lists
  // alice.
  return {{"requestId", requestId}, {"status", status}};
}

// Only the state is set, since the rows that use this check how the repository judges it. The cast
// lets a row name a state by its number.
events::StartResultEventT startResultInState(int state) {
  events::StartResultEventT result;
  result.sdkState = static_cast<schema::SdkState>(state);
  return result;
}

events::RestartResultEventT restartResultInState(int state) {
  events::RestartResultEventT result;
  result.sdkState = static_cast<schema::SdkState>(state);
  return result;
}

using Operation = std::function<QString(CorvexRepo&)>;

// Each run function turns one repository call into a text, so calls with different result types
// can share one table. The arguments are fixed to fit the engine the matrix prepares, with alice
// enrolled under the PIN 1234.
QString runInit(CorvexRepo& repo) {
  return describe<SdkInitResponseModel>(QCoro::waitFor(repo.init(initModel())), describeModel);
}
QString runRestart(CorvexRepo& repo) {
  return describe<SdkInitResponseModel>(QCoro::waitFor(repo.restart("Rododez", "en", 3, 1, 25)),
                                        describeModel);
}
// logout() has no error channel: a failed request and an answer of the wrong class both read as
// "nothing", and the matrix tells them apart by the number of cancels.
QString runLogout(CorvexRepo& repo) {
  const auto result = QCoro::waitFor(repo.logout("Rododez", "en", 3, 1, 25));
  return result ? "restart status " + QString::number(static_cast<int>(result->status))
                : QString("nothing");
}
QString runLogin(CorvexRepo& repo) {
  return describeLogin(QCoro::waitFor(repo.loginWithPin(pinOf("1234"), kTenant, "alice")));
}
QString runChangePin(CorvexRepo& repo) {
  const auto result = QCoro::waitFor(repo.changePin(pinOf("1234"), pinOf("5678")));
  return result ? "change status " + QString::number(static_cast<int>(result->status))
                : QString("nothing");
}
QString describeActivation(const RepoResult<std::shared_ptr<const events::LoginResultEventT>>& r) {
  return describe<std::shared_ptr<const events::LoginResultEventT>>(r, describeLogin);
}
QString runActivate(CorvexRepo& repo) {
  return describeActivation(
      QCoro::waitFor(repo.activateWithPinFlow(kActivationCode, true, "4321", kTenant, "bob")));
}
QString runAddUser(CorvexRepo& repo) {
  return describeActivation(QCoro::waitFor(
      repo.activateMultiUserWithPinFlow(kActivationCode, true, "4321", kTenant, "bob")));
}
// The type is named explicitly because a lambda is not a std::function, and the compiler could not
// deduce T from it.
QString describeBool(const RepoResult<bool>& result) {
  return describe<bool>(result,
                        [](const bool& value) { return QString(value ? "true" : "false"); });
}
QString runRemoveUser(CorvexRepo& repo) {
  return describeBool(QCoro::waitFor(repo.removeUser(kTenant, "alice")));
}
// This sends the user id outside a running removal, which the matrix expects to end in false and
// one cancel.
QString runProvideUserIdToDelete(CorvexRepo& repo) {
  return describeBool(QCoro::waitFor(repo.provideUserIdToDelete(kTenant, "alice")));
}
// Three outcomes stay distinct: a failed request gives "fail:...", an entry gives "value ...", and
// a successful answer without an entry gives "nothing".
QString runGetDataEntry(CorvexRepo& repo) {
  return describe<std::optional<QString>>(
      QCoro::waitFor(repo.getDataEntry("latestUser")),
      [](const std::optional<QString>& value) { return value ? "value " + *value : "nothing"; });
}
QString runSetDataEntry(CorvexRepo& repo) {
  return describeBool(QCoro::waitFor(repo.setDataEntry("email", "x")));
}

struct MatrixCase {
  const char* name;
  // A function and not a finished object, so the reply is built when the row runs and not when the
  // table is registered. An empty object means the engine answers by itself.
  std::function<QJsonObject()> script;
  Operation run;
  QString expected;
  // The number of cancels the operation itself must send, counted after the records of the set-up
  // were cleared.
  long cancels;
};

void PrintTo(const MatrixCase& c, std::ostream* out) { *out << c.name; }

class FailureMatrixTest : public RepoTest, public ::testing::WithParamInterface<MatrixCase> {};

TEST_P(FailureMatrixTest, TakesThePathOfItsRow) {
  const MatrixCase& c = GetParam();
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  standinControl({{"command", "clearRecords"}});
  const QJsonObject script = c.script();
  // The script is placed after the enrolment, so the set-up's own requests cannot use it up.
  if (!script.isEmpty()) scriptReply(script);
  EXPECT_EQ(c.run(*repo_), c.expected);
  // A cancel may still be on its way when the operation returns, so the count is taken after the
  // drain.
  drain();
  EXPECT_EQ(cancelsSent(), c.cancels);
}

// The rows combine an operation with an engine error, an answer of the wrong class, or a failing
// status. What follows differs by operation: a wrong class makes logout cancel once but activation
// not at all, and a refused removal gives false with one cancel while an error on either step
// fails without one. The spelling "unexcpected" belongs to the text being compared and must match
// the repository's message exactly.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureMatrixTest,
    ::testing::Values(
        MatrixCase{"init error", [] { return errorFor(46); }, runInit, "fail:" + kDown, 0},
        MatrixCase{"init other class",
                   [] { return replyWith(46, 93, events::SetDataEntryResultEventT()); }, runInit,
                   "fail:SdkEventException", 0},
        MatrixCase{"init engine state 2", [] { return replyWith(46, 48, startResultInState(2)); },
                   runInit, "fail:Exception", 0},
        MatrixCase{"init update necessary is not judged", [] { return statusFor(46, 8); }, runInit,
                   "AuthState.loginRequired UserIdModel(userId: alice, tenantId: t1)", 0},
        MatrixCase{"restart error", [] { return errorFor(47); }, runRestart, "fail:" + kDown, 0},
        MatrixCase{"restart other class", [] { return replyWith(47, 48, startResultInState(1)); },
                   runRestart, "fail:SdkEventException", 0},
        MatrixCase{"restart engine state 3",
                   [] { return replyWith(47, 95, restartResultInState(3)); }, runRestart,
                   "fail:Exception", 0},
        MatrixCase{"logout error", [] { return errorFor(47); }, runLogout, "nothing", 0},
        MatrixCase{"logout other class", [] { return replyWith(47, 48, startResultInState(1)); },
                   runLogout, "nothing", 1},
        MatrixCase{"logout status is returned", [] { return statusFor(47, 33); }, runLogout,
                   "restart status 33", 0},
        MatrixCase{"login error", [] { return errorFor(27); }, runLogin, "nothing", 0},
        MatrixCase{"login not reachable", [] { return statusFor(27, 33); }, runLogin,
                   "login status 33 retry 3 delay 0", 0},
        MatrixCase{"login update available", [] { return statusFor(27, 1); }, runLogin,
                   "login status 1 retry 3 delay 0", 0},
        MatrixCase{"change pin error", [] { return errorFor(20); }, runChangePin, "nothing", 0},
        MatrixCase{"activate error", [] { return errorFor(226); }, runActivate,
                   "fail:ActivateEventT failed with error: " + kDown, 0},
        MatrixCase{"activate other class",
                   [] { return replyWith(226, 93, events::SetDataEntryResultEventT()); },
                   runActivate, "nothing", 0},
        MatrixCase{"add user error", [] { return errorFor(229); }, runAddUser,
                   "fail:ActivateEventT failed with error: " + kDown, 0},
        MatrixCase{"add user update necessary", [] { return statusFor(229, 8); }, runAddUser,
                   "login status 8 retry 0 delay 0", 0},
        MatrixCase{"remove error on the first step", [] { return errorFor(11); }, runRemoveUser,
                   "fail:DeleteUserEventT failed with error: " + kDown, 0},
        MatrixCase{"remove error on the second step", [] { return errorFor(12); }, runRemoveUser,
                   "fail:DeleteUserEventT failed with error: " + kDown, 0},
        MatrixCase{"remove refused", [] { return statusFor(12, 1); }, runRemoveUser, "false", 1},
        MatrixCase{"provide user id without the dialogue", [] { return QJsonObject(); },
                   runProvideUserIdToDelete, "false", 1},
        MatrixCase{"get entry error", [] { return errorFor(90); }, runGetDataEntry,
                   "fail:GetDataEntryEventT failed with error: " + kDown, 0},
        MatrixCase{"get entry other class",
                   [] { return replyWith(90, 93, events::SetDataEntryResultEventT()); },
                   runGetDataEntry,
                   "fail:Got unexcpected response Instance of 'SetDataEntryResultEventT' for "
                   "GetDataEntryEventT",
                   0},
        MatrixCase{"get entry failing status", [] { return statusFor(90, 1); }, runGetDataEntry,
                   "nothing", 0},
        MatrixCase{"set entry error", [] { return errorFor(92); }, runSetDataEntry,
                   "fail:SetDataEntryEventT failed with error: " + kDown, 0},
        MatrixCase{"set entry other class",
                   [] { return replyWith(92, 91, events::GetDataEntryResultEventT()); },
                   runSetDataEntry,
                   "fail:Got unexcpected response Instance of 'GetDataEntryResultEventT' for "
                   "SetDataEntryEventT",
                   0},
        MatrixCase{"set entry failing status", [] { return statusFor(92, 3); }, runSetDataEntry,
                   "false", 0}));

TEST_F(RepoTest, AStatusOutsideItsEnumerationFailsTheReadWithTheDecodingError) {
  started();
  // Status 1 for the same request is a member of the enumeration and reads as "nothing" in the
  // matrix. 9 is not a member, so decoding stops and the read becomes a failure.
  scriptReply(statusFor(90, 9));
  const QString outcome = runGetDataEntry(*repo_);
  EXPECT_TRUE(outcome.startsWith("fail:GetDataEntryEventT failed with error: "))
      << outcome.toStdString();
  // The offending number must appear in the message, so the decoding error is passed on and not
  // replaced by a general one.
  EXPECT_TRUE(outcome.contains("9")) << outcome.toStdString();
}

TEST_F(RepoTest, LogoutAfterLoginGivesTheRestartResult) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  const auto result = QCoro::waitFor(repo_->logout("Rododez", "en", 3, 1, 25));
  ASSERT_TRUE(result);
  // A logout ends the login but keeps the enrolment: the engine asks for a login, not an
  // activation, and still lists alice.
  EXPECT_EQ(result->sdkState, schema::SdkState::loginRequired);
  ASSERT_TRUE(result->enrolledUsers);
  EXPECT_EQ(result->enrolledUsers->size(), 1U);
  const QByteArray bytes = lastRequestBytes(47);
  const auto* request = flatbuffers::GetRoot<schema::RestartEvent>(bytes.constData());
  EXPECT_STREQ(request->locale()->c_str(), "en");
  EXPECT_STREQ(request->windowsAppName()->c_str(), "Rododez");
  EXPECT_EQ(request->version()->buildNumber(), 25);
}

// ---- Saving the state ----

// The engine's users, their attempt counts, its data entries and properties, as one text.
QString engineSummary() {
  const QJsonObject state = engineState();
  // The parts come in a fixed order, users with their failed attempts first, then entry keys, then
  // properties. Alice after one wrong PIN gives "alice/1, entry latestUser". Entry values are left
  // out, so a changed value under an existing key does not show.
  QStringList parts;
  for (const auto& value : state.value("users").toArray()) {
    const QJsonObject user = value.toObject();
    parts << user.value("userId").toString() + "/" +
                 QString::number(user.value("failedAttempts").toInt());
  }
  for (const auto& key : state.value("dataEntryKeys").toArray()) parts << "entry " + key.toString();
  for (const auto& value : state.value("properties").toArray()) {
    const QJsonObject property = value.toObject();
    parts << "property " + property.value("name").toString() + "=" +
                 property.value("value").toString();
  }
  return parts.join(", ");
}

// A disk that fills up while a removal or a PIN change is saved: the request fails, and the state
// file still holds every user and the old PIN for the next start.
TEST_F(RepoTest, AFullDiskLosesNoUserAndNoPin) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  ASSERT_TRUE(enrol("bob", "5678", true));  // bob is logged in now
  {
    // The limit lasts for this block. It has to be gone before the restart, which checks what the
    // file held all along.
    FileSizeLimit full(64);
    // Without a limit in force the writes would succeed and the test would say nothing about a
    // full disk, so it stops here.
    ASSERT_TRUE(full.active());
    EXPECT_EQ(runRemoveUser(*repo_), "false");
    const auto change = QCoro::waitFor(repo_->changePin(pinOf("5678"), pinOf("909090")));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->status, schema::StatusType::internalError);
    drain();
  }
  // This reads the running engine, where both users must still be present. The restart below asks
  // the same of the file.
  EXPECT_EQ(engineSummary(), "alice/0, bob/0, entry latestUser");

  startProcess();
  EXPECT_EQ(describeModel(started()),
            "AuthState.loginRequired UserIdModel(userId: alice, tenantId: t1) "
            "UserIdModel(userId: bob, tenantId: t1)");
  // The users' names alone would not prove the state intact, so both old PINs have to work as
  // well, bob's included after the failed change to 909090.
  EXPECT_EQ(login("alice", "1234")->status, schema::StatusType::ok);
  EXPECT_EQ(login("bob", "5678")->status, schema::StatusType::ok);
}

// A change the engine cannot save is answered with a failure and leaves the engine as it was: it
// is neither reported as done nor held in memory until the next start drops it.
TEST_F(RepoTest, AChangeThatCannotBeSavedFailsAndChangesNothing) {
  // Every row is an operation that would succeed on a writable disk. Its expected text is the
  // failure the caller must see instead.
  const struct {
    const char* name;
    Operation run;
    QString expected;
  } cases[] = {
      {"add a user", runAddUser, "login status 11 retry 0 delay 0"},
      {"change the PIN", runChangePin, "change status 11"},
      {"remove a user", runRemoveUser, "false"},
      {"write a data entry", runSetDataEntry, "false"},
      {"name the device",
       [](CorvexRepo& repo) {
         return QString(QCoro::waitFor(repo.setDeviceName(std::nullopt, QString("Rododez-New")))
                            ? "true"
                            : "false");
       },
       "false"},
      // The user this login brings cannot be kept: the engine does not take the code.
      {"enrol through an identity-provider login",
       [](CorvexRepo& repo) {
         standinControl(
             {{"command", "setIamClaims"},
              {"claims", QJsonArray{QJsonObject{{"name", "sub"}, {"value", "u-anna"}}}}});
         standinControl({{"command", "registerAuthCode"}, {"code", "code-1"}});
         const QString taken = describeBool(QCoro::waitFor(repo.setAuthCode("code-1", "c", "t1")));
         // The tenant is missing from the status when nobody is signed in, and the default text
         // then makes that visible. A refused code must leave no sign-in behind either.
         return taken + " " + engineState().value("iamSignedInTenant").toString("signed out");
       },
       "false signed out"},
  };
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  ASSERT_TRUE(QCoro::waitFor(repo_->setDeviceName(std::nullopt, QString("Rododez-Old"))));
  const QString before = engineSummary();
  // The starting point is asserted in full, since later comparisons with it would prove little if
  // the property or the entry had never been stored.
  ASSERT_EQ(before, "alice/0, entry latestUser, property QV.DeviceName=Rododez-Old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      FileSizeLimit full(0);
      ASSERT_TRUE(full.active());
      EXPECT_EQ(c.run(*repo_), c.expected);
      drain();
      // The check is made while the limit still holds, so it shows that the engine's memory was
      // not changed. The same check after the restart covers the file.
      EXPECT_EQ(engineSummary(), before);
    }
    startProcess();
    started();
    EXPECT_EQ(engineSummary(), before);
    // The restart ended alice's login, and a PIN change in a following row needs a logged-in user:
    // without one it would be refused with loginRequired before anything had to be saved. The
    // login also shows that the old PIN still holds.
    ASSERT_EQ(login("alice", "1234")->status, schema::StatusType::ok);
  }
}

// ---- Identity-provider logins ----

// The engine keeps the user an identity-provider login brings: the token's subject under the
// tenant the code came for, once however often they log in, each further subject beside them; a
// refused code or a token without a subject enrols nobody. The next start reports them (so the
// program asks for their login), and a removal forgets them.
TEST_F(RepoTest, AnIdentityProviderLoginEnrolsItsSubjectForTheNextStart) {
  // Hands over a code of a login whose token names `subject` (none: no such claim); taken or not.
  const auto logIn = [this](const QString& code, const std::optional<QString>& subject,
                            const QString& tenant, bool registered = true) {
    // The email claim is present in every login, so a token without a subject still has claims,
    // and the missing "sub" is what keeps its user from being enrolled.
    QJsonArray claims{QJsonObject{{"name", "email"}, {"value", "a@b.c"}}};
    if (subject) claims.append(QJsonObject{{"name", "sub"}, {"value", *subject}});
    control({{"command", "setIamClaims"}, {"claims", claims}});
    // An unregistered code is one the engine has not issued, and it refuses it.
    if (registered) control({{"command", "registerAuthCode"}, {"code", code}});
    const auto taken = QCoro::waitFor(repo_->setAuthCode(code, "client", tenant));
    return taken.has_value() && *taken;
  };
  started();
  EXPECT_FALSE(logIn("code-1", QStringLiteral("u-eve"), kTenant, false));
  EXPECT_EQ(engineSummary(), "");
  // Logging in twice as u-anna leaves one entry, and u-beat is added beside it. The last two
  // logins, with no subject and with an empty one, are accepted as logins and yet enrol nobody, so
  // the list stays at two.
  EXPECT_TRUE(logIn("code-2", QStringLiteral("u-anna"), "t9"));
  EXPECT_EQ(engineSummary(), "u-anna/0");
  EXPECT_TRUE(logIn("code-3", QStringLiteral("u-anna"), "t9"));
  EXPECT_TRUE(logIn("code-4", QStringLiteral("u-beat"), kTenant));
  EXPECT_TRUE(logIn("code-5", std::nullopt, kTenant));
  EXPECT_TRUE(logIn("code-6", QString(), kTenant));
  EXPECT_EQ(engineSummary(), "u-anna/0, u-beat/0");

  startProcess();
  EXPECT_EQ(describeModel(started()),
            "AuthState.loginRequired UserIdModel(userId: u-anna, tenantId: t9) "
            "UserIdModel(userId: u-beat, tenantId: t1)");
  ASSERT_TRUE(*QCoro::waitFor(repo_->removeUser("t9", "u-anna")));
  startProcess();
  EXPECT_EQ(describeModel(started()),
            "AuthState.loginRequired UserIdModel(userId: u-beat, tenantId: t1)");
  // Such a user has no PIN with the engine: none logs them in.
  EXPECT_EQ(login("u-beat", "")->status, schema::StatusType::invalidPin);
}

// Every PIN attempt is counted on disk before it is judged: while the count cannot be saved no
// attempt is judged at all (the right PIN included, so the answers tell nothing about the PIN),
// and once it can, the count and the lock hold across restarts of the program.
TEST_F(RepoTest, APinAttemptWhoseCountCannotBeSavedIsRefused) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  {
    FileSizeLimit full(0);
    ASSERT_TRUE(full.active());
    // Five attempts are more than the three the policy allows. Since none can be counted, the
    // counter stays at 3, no lock begins, and the right PIN gets the same answer as the wrong
    // ones.
    for (const char* pin : {"1111", "2222", "3333", "4444", "1234"}) {
      SCOPED_TRACE(pin);
      EXPECT_EQ(describeLogin(login("alice", pin)), "login status 11 retry 3 delay 0");
    }
    EXPECT_EQ(engineSummary(), "alice/0, entry latestUser");
  }
  EXPECT_EQ(describeLogin(login("alice", "1111")), "login status 5 retry 2 delay 0");
  startProcess();
  started();
  // The wrong PIN was entered before the restart, so the 1 can come only from the file. The two
  // wrong PINs that follow bring the count to three and start the lock.
  EXPECT_EQ(engineSummary(), "alice/1, entry latestUser");
  EXPECT_EQ(describeLogin(login("alice", "2222")), "login status 5 retry 1 delay 0");
  EXPECT_EQ(describeLogin(login("alice", "3333")), "login status 27 retry 0 delay 30");
  startProcess();
  started();
  // The first 21 characters end after "retry", which is enough to see status 27. The numbers
  // behind them are left out because the lock keeps running during the restart.
  EXPECT_EQ(describeLogin(login("alice", "1234")).left(21), "login status 27 retry");

  // The PIN change's check of the current PIN counts the same way.
  control({{"command", "advanceClock"}, {"seconds", 31}});
  // 31 seconds take the engine past the 30-second lock. The login clears the failed attempts and
  // provides the logged-in user the PIN changes need.
  ASSERT_EQ(login("alice", "1234")->status, schema::StatusType::ok);
  {
    FileSizeLimit full(0);
    ASSERT_TRUE(full.active());
    // The wrong and the right current PIN must give the same status, so the answer does not reveal
    // which one was correct.
    for (const char* pin : {"1111", "1234"}) {
      SCOPED_TRACE(pin);
      const auto change = QCoro::waitFor(repo_->changePin(pinOf(pin), pinOf("909090")));
      ASSERT_TRUE(change);
      EXPECT_EQ(change->status, schema::StatusType::internalError);
    }
    drain();
    EXPECT_EQ(engineSummary(), "alice/0, entry latestUser");
  }
  const auto wrong = QCoro::waitFor(repo_->changePin(pinOf("1111"), pinOf("909090")));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, schema::StatusType::invalidPin);
  startProcess();
  started();
  // The one wrong PIN given through the change, once saving worked again, is on disk. The two
  // refused attempts before it left no trace in the count.
  EXPECT_EQ(engineSummary(), "alice/1, entry latestUser");
}

// A storage folder the engine cannot look into may hold every enrolled user: the start is refused
// with the cause, nothing is enrolled meanwhile, and once the folder is back its users are too.
TEST_F(RepoTest, AStorageFolderThatCannotBeLookedIntoRefusesTheStart) {
  started();
  ASSERT_TRUE(enrol("alice", "1234"));
  const QString folder = storagePath();
  // The real folder is moved to this sibling name, so the enrolled state survives while something
  // else stands in its place.
  const QString aside = folder + ".aside";
  const auto rights = [&folder](QFileDevice::Permissions permissions) {
    return QFile::setPermissions(folder, permissions);
  };
  // Read, write and execute for the owner: a directory needs the execute right before the files
  // inside it can be reached.
  const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  // Each row pairs a way to block the folder with the way to undo it. The && order matters in
  // both: the real folder moves away before something takes its name, and that thing is removed
  // before the folder moves back. The reasons end in the operating system's texts for the three
  // different causes, so none of them can pass for a missing state file, which would mean a fresh
  // start.
  const struct {
    const char* name;
    std::function<bool()> block;
    std::function<bool()> unblock;
    const char* reason;
  } cases[] = {
      {"a file where the folder belongs",
       [&] {
         QFile file(folder);
         return QDir().rename(folder, aside) && file.open(QIODevice::WriteOnly);
       },
       [&] { return QFile::remove(folder) && QDir().rename(aside, folder); },
       "cannot look for the state file: Not a directory"},
      {"a folder that links to itself",
       [&] { return QDir().rename(folder, aside) && QFile::link(folder, folder); },
       [&] { return QFile::remove(folder) && QDir().rename(aside, folder); },
       "cannot look for the state file: Too many levels of symbolic links"},
      // Root passes through any mode: this row shows something only for another user.
      {"a folder without any rights", [&] { return rights(QFileDevice::Permissions()); },
       [&] { return rights(owner); }, "cannot look for the state file: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.block());
    // If the state file can still be seen the block had no effect, as happens when root ignores
    // the folder's mode. The row is then undone and skipped, since its refusal could not occur.
    if (QFileInfo::exists(folder + "/standin_engine_state.json")) {
      ASSERT_TRUE(c.unblock());
      continue;
    }
    startProcess();
    const auto refused = init();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.errorText(), QString("Bad state: Cannot read the engine state: ") + c.reason);
    // The activation gets a refusing status, not a new user: enrolling bob here could otherwise
    // create a fresh state that hides alice.
    EXPECT_EQ(describeLogin(enrolOrNothing("bob")), "login status 38 retry 0 delay 0");
    EXPECT_EQ(runSetDataEntry(*repo_), "false");
    // The folder comes back before the next process starts, and alice alone must be reported then,
    // with no trace of bob. The following row also needs the real folder in place.
    ASSERT_TRUE(c.unblock());

    startProcess();
    EXPECT_EQ(describeModel(started()),
              "AuthState.loginRequired UserIdModel(userId: alice, tenantId: t1)");
  }
}

}  // namespace
}  // namespace rododez::testing
