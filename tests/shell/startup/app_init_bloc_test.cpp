/*
 * Drives AppInitBloc against a fake engine repository and checks the states it publishes, the
 * entries it stores, the errors it lets out and the routes it leaves on the router. The fixture
 * reads a sample configuration and puts the initial route on the stack. A test queues the engine's
 * answers in `repo`, changes `settings` if it has to, and only then calls makeBloc(), because both
 * are handed over there. Events then go in through addAndSettle(), or through `listener` for what
 * the engine sends itself, and results are read from the bloc, `states`, `errors` and `router`.
 */
#include "shell/features/home/state_management/app_init_bloc.h"
#include "fake_repo.h"
#include "platform/unhandled_error.h"
#include "shell/core/services/configs_service.h"
#include "test_support.h"

#include "core_login_objects.h"

#include <gtest/gtest.h>

namespace rododez::shell {
namespace {

using testing::FakeRepo;

// Flattens the listed users into one string, so that order and content are compared together. A
// user without an address leaves a trailing slash, as in "B/tenant/". In any other state the
// marker text is returned, so the comparison fails readably instead of reaching into the wrong
// alternative.
QString userIds(const AppInitState& state) {
  const auto* login = std::get_if<LoginRequired>(&state);
  if (login == nullptr) return QStringLiteral("<not LoginRequired>");
  QStringList ids;
  for (const auto& user : login->users)
    ids << user->userId + "/" + user->tenantId + "/" + user->email;
  return ids.join(' ');
}

class AppInitBlocTest : public ::testing::Test {
 protected:
  // The ASSERTs guard the dereferences below them: a fatal failure here ends SetUp and the test
  // body is not run.
  void SetUp() override {
    const QString archive = QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/vokas/localize");
    ASSERT_TRUE(StorageService::initializeAssetsBundle(archive).has_value());
    storage = std::make_shared<StorageService>();
    const auto configs = ConfigsService::read(*storage);
    ASSERT_TRUE(configs.has_value());
    // Filled by position, not by name: a member added or moved in Settings needs the same change
    // here. front() relies on the sample configuration naming at least one server.
    settings =
        SdkInitService::Settings{configs->feature.servers.front().name, configs->cx.useQirn,
                                 configs->cx.useTokenBasedLogin,        configs->cx.useTiloria,
                                 configs->cx.vyrServerBackend,          configs->version};
    navigator.resize(432, 750);
    navigator.setTransitionDuration(0);
    router.attach(&navigator);
    router.replaceAll({AppRouter::initialRoute()});
    // Unhandled errors are collected as text instead of going to the handler installed before,
    // which is kept for TearDown.
    previous = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { errors.emplace_back(text); });
  }
  // The bloc goes first, while the collecting handler is still in place. The old handler must then
  // come back, because the collecting one captures this fixture, which is about to be destroyed.
  void TearDown() override {
    bloc.reset();
    platform::setUnhandledErrorHandler(previous);
  }

  // Replaces the bloc of an earlier call, so one test can run several in turn. `states` is not
  // cleared here: a test that needs only the new bloc's states clears it itself.
  AppInitBloc& makeBloc(bool pinLogin = true) {
    AppInitBloc::Dependencies deps;
    deps.repo = repo;
    deps.sdkInitService = std::make_shared<SdkInitService>(repo, storage, settings);
    deps.tenant = QStringLiteral("configured-tenant");
    deps.authEventListener = listener;
    // A plain pointer: the fixture owns the router, and TearDown destroys the bloc before the
    // router goes.
    deps.router = &router;
    deps.pinLoginRegistered = [pinLogin] { return pinLogin; };
    bloc = std::make_unique<AppInitBloc>(std::move(deps));
    subscription = bloc->listen([this](const AppInitState& state) { states.push_back(state); });
    return *bloc;
  }

  // The handler starts at once and, on answers without a delay, has ended when `add` returns;
  // what is left is the delivery of its states.
  void addAndSettle(AppInitEvent event) {
    bloc->add(std::move(event));
    testing::settle();
  }

  // Shared with the bloc and its SdkInitService, so a test can still queue answers and read the
  // call counters after makeBloc().
  std::shared_ptr<FakeRepo> repo = std::make_shared<FakeRepo>();
  std::shared_ptr<bridge::AuthEventListener> listener =
      std::make_shared<bridge::AuthEventListener>();
  std::shared_ptr<StorageService> storage;
  SdkInitService::Settings settings;
  framework::Navigator navigator;
  AppRouter router;
  std::unique_ptr<AppInitBloc> bloc;
  platform::Subscription subscription;
  // Published states in order of delivery, across all blocs made in the test.
  std::vector<AppInitState> states;
  std::vector<std::string> errors;
  platform::UnhandledErrorHandler previous;
};

TEST_F(AppInitBlocTest, AnEngineWithoutUsersNeedsAnActivation) {
  repo->answers.push_back(
      {bridge::SdkInitResponseModel{bridge::AuthState::activationRequired, {}}});
  makeBloc();
  EXPECT_TRUE(std::holds_alternative<AppSdkNotInitialized>(bloc->state()));
  addAndSettle(InitAppSdk{});
  // The state the bloc is created in is not delivered to the listener, so only the two changes
  // count.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<AppSdkInitializing>(states[0]));
  // The flag is false when the engine asks for the activation; ActivateNewUser sets it to true.
  EXPECT_EQ(states[1], AppInitState(ActivationRequired{false}));
  EXPECT_EQ(repo->inits, 1);
}

TEST_F(AppInitBlocTest, UsersAreListedMostRecentFirst) {
  struct Case {
    // nullopt leaves the entry out altogether, while "" stores an empty one; both keep the
    // engine's order.
    std::optional<QString> latestUser;
    QList<bridge::UserIdModel> engineUsers;
    QString expected;
  };
  // The latest user moves to the front and the others keep their order: A, B, C with "B" gives B,
  // A, C. With B under t1 and t2, the first match, t1, is the one that moves.
  const Case cases[] = {
      {"B",
       {FakeRepo::user("A"), FakeRepo::user("B"), FakeRepo::user("C")},
       "B/tenant/ A/tenant/ C/tenant/"},
      {std::nullopt, {FakeRepo::user("A"), FakeRepo::user("B")}, "A/tenant/ B/tenant/"},
      {"", {FakeRepo::user("A"), FakeRepo::user("B")}, "A/tenant/ B/tenant/"},
      {"nobody", {FakeRepo::user("A"), FakeRepo::user("B")}, "A/tenant/ B/tenant/"},
      // The same user id under another tenant stays in the list.
      {"B",
       {FakeRepo::user("A"), FakeRepo::user("B", "t1"), FakeRepo::user("B", "t2")},
       "B/t1/ A/tenant/ B/t2/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    // A fresh repository, so that no entry of the previous case carries over. It must be in place
    // before makeBloc().
    repo = std::make_shared<FakeRepo>();
    if (c.latestUser) repo->entries.insert("latestUser", *c.latestUser);
    repo->answers.push_back({FakeRepo::loginRequired(c.engineUsers)});
    states.clear();
    makeBloc();
    addAndSettle(InitAppSdk{});
    EXPECT_EQ(userIds(bloc->state()), c.expected);
    EXPECT_EQ(std::get<LoginRequired>(bloc->state()).selectedUser,
              std::get<LoginRequired>(bloc->state()).users.front());
  }
}

TEST_F(AppInitBlocTest, EmailAddressesComeFromTheirEntryWhateverItHolds) {
  struct Case {
    QString entry;
    QString expected;
  };
  // The entry is a JSON object from user id to address. A value that is not a string, such as the
  // 3 for B, costs only that user the address; text that is not such an object costs everyone
  // theirs, but the users are still listed.
  const Case cases[] = {
      {R"({"A": "a@example.com", "B": 3})", "A/tenant/a@example.com B/tenant/"},
      {"not json", "A/tenant/ B/tenant/"},
      {"[1, 2]", "A/tenant/ B/tenant/"},
  };
  for (const Case& c : cases) {
    repo = std::make_shared<FakeRepo>();
    repo->entries.insert("email", c.entry);
    repo->answers.push_back({FakeRepo::loginRequired({FakeRepo::user("A"), FakeRepo::user("B")})});
    makeBloc();
    addAndSettle(InitAppSdk{});
    EXPECT_EQ(userIds(bloc->state()), c.expected) << c.entry.toStdString();
  }
}

TEST_F(AppInitBlocTest, LoginRequiredWithoutUsableUsersFallsBackToActivation) {
  repo->answers.push_back({FakeRepo::loginRequired({})});
  // This user has no user id and is dropped, which leaves the list as empty as in the first
  // answer. The start takes the first answer, the restart the second.
  repo->answers.push_back({FakeRepo::loginRequired({bridge::UserIdModel{std::nullopt, "tenant"}})});
  makeBloc();
  addAndSettle(InitAppSdk{});
  EXPECT_EQ(bloc->state(), AppInitState(ActivationRequired{false}));
  addAndSettle(RestartAppSdk{});
  EXPECT_EQ(bloc->state(), AppInitState(ActivationRequired{false}));
}

TEST_F(AppInitBlocTest, UnreadableEntriesDoNotBlockTheLogin) {
  repo->failEntryReads = true;
  repo->answers.push_back({FakeRepo::loginRequired({FakeRepo::user("A"), FakeRepo::user("B")})});
  makeBloc();
  addAndSettle(InitAppSdk{});
  // Neither the latest user nor the addresses can be read, so the engine's order stands and the
  // addresses are empty.
  EXPECT_EQ(userIds(bloc->state()), QStringLiteral("A/tenant/ B/tenant/"));
}

TEST_F(AppInitBlocTest, AStaleStartCannotOverwriteALaterRestart) {
  repo->answers.push_back({FakeRepo::loginRequired({FakeRepo::user("old")}), 150});
  repo->answers.push_back(
      {bridge::SdkInitResponseModel{bridge::AuthState::activationRequired, {}}, 0});
  makeBloc();
  // Added without settling in between, so the restart begins while the start is still waiting for
  // its delayed answer.
  bloc->add(InitAppSdk{});
  bloc->add(RestartAppSdk{});
  // Both answered, the stale start's answer last.
  ASSERT_TRUE(testing::runUntil([&] { return repo->answered == 2; }));
  testing::settle();
  EXPECT_EQ(bloc->state(), AppInitState(ActivationRequired{false}));
  // Both calls reach the engine: the stale start is not held back, only its result is dropped.
  EXPECT_EQ(repo->inits, 1);
  EXPECT_EQ(repo->restarts, 1);
}

// The root view, and the state machine with it, goes while the engine starts (the window is
// closed): the late answer, a success or a failure, touches neither.
TEST_F(AppInitBlocTest, AStartWhoseStateMachineHasGoneEndsQuietly) {
  struct Case {
    const char* name;
    AppInitEvent event;
    FakeRepo::Answer answer;
  } cases[] = {
      {"start with users", InitAppSdk{}, {FakeRepo::loginRequired({FakeRepo::user("A")}), 30}},
      {"restart with users", RestartAppSdk{}, {FakeRepo::loginRequired({FakeRepo::user("A")}), 30}},
      {"failed start",
       InitAppSdk{},
       {bridge::RepoResult<bridge::SdkInitResponseModel>::failure(
            bridge::SdkEventException(QStringLiteral("engine refused"))),
        30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo->answers.push_back(c.answer);
    makeBloc();
    states.clear();
    bloc->add(c.event);
    // The repository is shared by the cases, so its counter keeps growing and is compared with its
    // value before the reset.
    const int answered = repo->answered;
    // The answer's delay of 30 keeps the call pending here, so it arrives after the bloc has gone.
    bloc.reset();
    ASSERT_TRUE(testing::runUntil([&] { return repo->answered > answered; }));
    testing::settle();
    // Only what the start published before it went.
    for (const AppInitState& state : states) {
      EXPECT_TRUE(std::holds_alternative<AppSdkInitializing>(state));
    }
    // front() is evaluated only when the check fails, that is, when there is at least one error.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(router.navigator()->routeNames(), QStringList{AppRouter::initialRoute().routeName});
  }
}

TEST_F(AppInitBlocTest, AFailedStartEndsInNotInitializedWithItsReason) {
  repo->answers.push_back({bridge::RepoResult<bridge::SdkInitResponseModel>::failure(
      bridge::SdkEventException(QStringLiteral("engine refused")))});
  makeBloc();
  ::testing::internal::CaptureStderr();
  addAndSettle(InitAppSdk{});
  const std::string refusal = ::testing::internal::GetCapturedStderr();
  // The engine's own reason is kept for the splash screen and written out.
  EXPECT_EQ(bloc->state(), AppInitState(AppSdkNotInitialized{QStringLiteral("engine refused")}));
  EXPECT_NE(refusal.find("Cannot start the security engine: engine refused"), std::string::npos);

  // A start file missing from the archive: the reason is kept for the splash screen.
  settings.serverFolder = QStringLiteral("no-such-server");
  // A new bloc is needed because the changed settings reach SdkInitService only when it is
  // constructed.
  makeBloc();
  ::testing::internal::CaptureStderr();
  addAndSettle(InitAppSdk{});
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const auto* failed = std::get_if<AppSdkNotInitialized>(&bloc->state());
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->failure.contains("vokas_config.json"));
  EXPECT_NE(printed.find("Cannot start the security engine"), std::string::npos);
}

TEST_F(AppInitBlocTest, ARestartNeedsTheWindowsAppNameAndVersion) {
  settings.version.windowsAppName.reset();
  makeBloc();
  ::testing::internal::CaptureStderr();
  addAndSettle(RestartAppSdk{});
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::holds_alternative<AppSdkNotInitialized>(bloc->state()));
  // The missing name stops the restart before the engine is called.
  EXPECT_EQ(repo->restarts, 0);
}

TEST_F(AppInitBlocTest, SwitchingUsersAndAddingAccounts) {
  repo->entries.insert("email", R"({"A": "a@x", "B": "b@x"})");
  repo->answers.push_back({FakeRepo::loginRequired({FakeRepo::user("A"), FakeRepo::user("B")})});
  makeBloc();

  addAndSettle(SwitchUserForLogin{"b@x"});  // not yet LoginRequired: the handler fails
  // The failure goes to the unhandled error handler, not into a state.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("[SwitchUserForLogin] can be called only if state is [LoginRequired]"),
            std::string::npos);

  addAndSettle(InitAppSdk{});
  addAndSettle(SwitchUserForLogin{"b@x"});
  EXPECT_EQ(std::get<LoginRequired>(bloc->state()).selectedUser->userId, QStringLiteral("B"));
  const std::size_t emitted = states.size();
  addAndSettle(SwitchUserForLogin{"b@x"});  // already selected: nothing new
  EXPECT_EQ(states.size(), emitted);
  addAndSettle(SwitchUserForLogin{"nobody@x"});
  // An unknown address selects the first user of the list, here A, and does not keep B.
  EXPECT_EQ(std::get<LoginRequired>(bloc->state()).selectedUser->userId, QStringLiteral("A"));

  addAndSettle(ActivateNewUser{});
  addAndSettle(ActivateNewUser{});
  EXPECT_EQ(bloc->state(), AppInitState(ActivationRequired{true}));
  // The second ActivateNewUser leads to an equal state, which is not published again.
  EXPECT_EQ(std::count(states.begin(), states.end(), AppInitState(ActivationRequired{true})), 1);
}

TEST_F(AppInitBlocTest, ALoggedInUserIsRememberedWithTheConfiguredTenant) {
  repo->entries.insert("deviceName", R"({"sub-1": "Office PC"})");
  makeBloc();
  addAndSettle(UserLoggedIn{LoggedInUser{"sub-1", "Ada", "Lovelace", "ada@example.com"}});
  // The tenant comes from the dependencies, the full name from joining first and last name with a
  // space, and the device name from the entry under the user's id.
  EXPECT_EQ(bloc->state(), AppInitState(LoggedIn{"sub-1", "configured-tenant", "ada@example.com",
                                                 "Ada Lovelace", "Office PC"}));
  EXPECT_EQ(repo->entries.value("email"), QStringLiteral(R"({"sub-1":"ada@example.com"})"));

  repo->entries.insert("deviceName", "garbage");
  addAndSettle(UserLoggedIn{LoggedInUser{"sub-2", "", "", "x@example.com"}});
  // With both names empty only the joining space is left, and an unreadable device entry gives an
  // empty device name.
  EXPECT_EQ(bloc->state(),
            AppInitState(LoggedIn{"sub-2", "configured-tenant", "x@example.com", " ", ""}));
}

TEST_F(AppInitBlocTest, TheEnginesLoginPromptShowsTheLoginScreen) {
  makeBloc();
  auto prompt = std::make_shared<events::StartLoginEventT>();
  events::UserIdentifierT identifier;
  identifier.userId = "A";
  identifier.tenantId = "tenant";
  prompt->enrolledUsers = std::vector<events::UserIdentifierT>{identifier};
  listener->onEventReceived(prompt);
  testing::settle();
  // The login screen takes the place of the splash screen and is not pushed on top of it.
  EXPECT_EQ(router.stackNames(), QStringList{"LoginRoute"});

  // Already on the login screen: nothing changes.
  router.push(WelcomeRoute());
  listener->onEventReceived(prompt);
  testing::settle();
  // LoginRoute lies under WelcomeRoute here, and the prompt neither adds a second one nor removes
  // what is above it.
  EXPECT_EQ(router.stackNames(), (QStringList{"LoginRoute", "WelcomeRoute"}));
}

TEST_F(AppInitBlocTest, WithoutPinLoginTheLoginPromptChangesNothing) {
  makeBloc(/*pinLogin=*/false);
  listener->onEventReceived(std::make_shared<events::StartLoginEventT>());
  testing::settle();
  // The initial route is still the only one on the stack.
  EXPECT_EQ(router.stackNames(), QStringList{"SplashRoute"});
}

}  // namespace
}  // namespace rododez::shell
