/*
 * Runs the headless login driver against a fake identity server over HTTPS and checks both sides
 * of the talk. A typical test prepares canned pages, builds a driver for a scope, loads a page,
 * submits the shown form, and then compares the driver's state with the requests the server
 * recorded and the popups, successes and counters collected for the host. Those collections belong
 * to the fixture and add up during one test, so loops over cases clear the ones they count. Canned
 * answers have to be in place before the load or post that asks for them, and waitIdle has to
 * follow a bare load or submit before its result is read. A few tests at the end of each group
 * need no driver and check the address builder, the page reader and the redirect comparison
 * directly.
 */
#include "idp/idp_flow_fixture.h"

#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/url_builder.h"
#include "platform/cookie_jar.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

namespace rododez::testing {
namespace {

using idp::JsonFormScope;

// The account the tests sign in with. With this PIN the server moves on to the code form, while
// 000000 brings the login form back. The scope table further down spells both values out as
// literals, so a change here has to be made there too.
const QString kAnna = QStringLiteral("anna.muster@example.com");
const QString kAnnaPin = QStringLiteral("246810");

// Gives an empty string both when no form is shown and when the form has no id. A failed
// comparison then prints an empty id instead of reading through an empty optional.
QString formIdOf(const idp::HeadlessV2Cubit& driver) {
  return driver.currentForm() ? driver.currentForm()->formId.value_or(QString()) : QString();
}

// ---- whole flows

TEST_F(IdpFlowTest, LoginRunsFromTheAuthorizePageToTheCodeTheEngineAccepts) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("login-form"));
  EXPECT_FALSE(driver->state().isLoading);
  EXPECT_TRUE(driver->state().showHeaderLogo);
  // One control for each of the two inputs, userIdentity and pin.
  EXPECT_EQ(driver->state().forms.size(), 2u);
  EXPECT_FALSE(driver->state().isNextButtonEnabled);  // both required inputs are empty

  // The first page load: client data headers, no cookie, no token, the authorize parameters.
  const auto loads = requestsTo(QStringLiteral("/auth"));
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].headers.value("x-quorvan-vyrclientdata"), QStringLiteral("client-data-1"));
  EXPECT_EQ(loads[0].headers.value("x-quorvan-vyrclientid"), QStringLiteral("rododez-desktop"));
  // Nothing was answered before this request, so the jar has no cookie to offer. The token is
  // missing because of the login scope, and the user header because makeDriver was given no e-mail
  // address.
  EXPECT_FALSE(loads[0].headers.contains("cookie"));
  EXPECT_FALSE(loads[0].headers.contains("token"));
  EXPECT_FALSE(loads[0].headers.contains("x-quorvan-vyruserid"));
  EXPECT_EQ(loads[0].query.value("client_id"), QStringLiteral("rododez-login"));
  // The nonce is random, so only its shape can be checked: exactly 11 lower-case letters or
  // digits.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{11}$"))
                  .match(loads[0].query.value("nonce"))
                  .hasMatch());

  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
  EXPECT_FALSE(driver->state().showNextButton);
  const auto posts = requestsTo(QStringLiteral("/login-actions/authenticate"));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].headers.value("content-type"),
            QStringLiteral("application/x-www-form-urlencoded"));
  // The authorize page set this cookie. It was the first one stored and cookies go out in the
  // order they were stored, so it opens the header.
  EXPECT_TRUE(posts[0].headers.value("cookie").startsWith(QStringLiteral("IDP_SESSION=")));

  enterCode(*driver, server_.options().otp);
  ASSERT_EQ(successes_.size(), 1u);
  EXPECT_EQ(successes_[0].scope, JsonFormScope::login);
  ASSERT_TRUE(successes_[0].authCode.has_value());
  // Comparing with a list of one element checks two things at once: the server issued a single
  // code during the whole flow, and the driver handed over that very code.
  EXPECT_EQ(server_.issuedCodes(), QStringList{*successes_[0].authCode});
  EXPECT_TRUE(driver->state().isLoading);  // the flow ended: the host takes over

  // setAuthCode is asynchronous, and waitFor blocks the test until its result is in. The client id
  // has to be the one of the login scope, since the code was issued for that client.
  const auto accepted = QCoro::waitFor(
      repo_->setAuthCode(*successes_[0].authCode, FakeIdpServer::clientIdFor("login"), "skelmar"));
  ASSERT_TRUE(accepted.has_value());
  EXPECT_TRUE(*accepted);
  // Each code is accepted once, and only codes the server issued.
  const auto again = QCoro::waitFor(
      repo_->setAuthCode(*successes_[0].authCode, FakeIdpServer::clientIdFor("login"), "skelmar"));
  // A refusal may come back as a result without a value or as a plain false, and both count. The
  // has_value test stands first because the value must not be read when there is none.
  EXPECT_FALSE(again.has_value() && *again);
  const auto invented =
      QCoro::waitFor(repo_->setAuthCode("code-invented", "rododez-login", "skelmar"));
  EXPECT_FALSE(invented.has_value() && *invented);
}

// One whole flow as data. The pages vector holds one map for each page in the order of appearance,
// so login has two: address and PIN, then the code. A userEmail is passed to makeDriver and later
// looked for in the header of the page load.
struct ScopeCase {
  const char* name;
  JsonFormScope scope;
  // Needed for the scopes that send the engine's access token with the page load. Without a
  // sign-in the header would go out empty and the server would answer with a 403 instead of the
  // form.
  bool needsSignedInEngine;
  std::optional<QString> userEmail;
  std::vector<std::map<QString, QString>>
      pages;  // what to type on each page; "otp" goes to the code input
  bool expectCode;
};

class ScopeFlowTest : public IdpFlowTest, public ::testing::WithParamInterface<ScopeCase> {};

// Plays one ScopeCase from the first page to onSuccess. After the last page there must be exactly
// one success, carrying the case's scope, and a code only where the case expects one.
TEST_P(ScopeFlowTest, EndsWithOnSuccessForItsScope) {
  const ScopeCase& c = GetParam();
  if (c.needsSignedInEngine) signInEngine();
  auto driver = makeDriver(c.scope, c.userEmail);
  start(*driver);
  for (const auto& values : c.pages) {
    // Checked before each page is filled, so a flow that ended too early or raised a popup fails
    // at that page with the form id or popup text, and not later at a count that says nothing
    // about the cause.
    ASSERT_TRUE(successes_.empty()) << formIdOf(*driver).toStdString();
    ASSERT_TRUE(popups_.empty()) << (popups_.empty()
                                         ? ""
                                         : popups_[0].message.value_or("").toStdString());
    // The key "otp" sends the value to the code input through enterCode; other maps are typed into
    // the controls by key. An empty map takes the second way and submits the page with nothing
    // typed.
    if (values.contains("otp")) {
      enterCode(*driver, values.at("otp"));
    } else {
      fillAndSubmit(*driver, values);
    }
  }
  ASSERT_EQ(successes_.size(), 1u) << formIdOf(*driver).toStdString();
  EXPECT_EQ(successes_[0].scope, c.scope);
  EXPECT_EQ(successes_[0].authCode.has_value(), c.expectCode);
  if (c.userEmail) {
    const auto loads = requestsTo(QStringLiteral("/auth"));
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back().headers.value("x-quorvan-vyruserid"), *c.userEmail);
  }
}

// The second braces in removeDevice's {{}} matter: they make one page with no values, so its form
// is still submitted once, whereas {} would mean no page at all. In forgotPin the first page takes
// only the address and the second the new PIN twice. The lambda at the end turns each name into
// part of the test name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Scopes, ScopeFlowTest,
    ::testing::Values(
        ScopeCase{
            "login",
            JsonFormScope::login,
            false,
            std::nullopt,
            {{{"userIdentity", "anna.muster@example.com"}, {"pin", "246810"}}, {{"otp", "135790"}}},
            true},
        // The user-name field comes filled from the user header.
        ScopeCase{"subsequentLogin",
                  JsonFormScope::subsequentLogin,
                  false,
                  QStringLiteral("beat.beispiel@example.com"),
                  {{{"pin", "135791"}}, {{"otp", "135790"}}},
                  true},
        ScopeCase{"forgotPin",
                  JsonFormScope::forgotPin,
                  false,
                  std::nullopt,
                  {{{"userIdentity", "anna.muster@example.com"}},
                   {{"newPin", "112233"}, {"confirmPin", "112233"}}},
                  true},
        ScopeCase{"changePin",
                  JsonFormScope::changePin,
                  true,
                  std::nullopt,
                  {{{"currentPin", "246810"}, {"newPin", "445566"}, {"confirmPin", "445566"}}},
                  true},
        ScopeCase{"removeDevice", JsonFormScope::removeDevice, true, std::nullopt, {{}}, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(IdpFlowTest, ARedirectPageHandsOverCodeAndToken) {
  FakeIdpServer::Options options;
  // With this off, the last answer is a page whose form holds the code and an access token, and
  // not a 302 with the code in its address. That is why an access token is expected here.
  options.endWithRedirect = false;
  // The option has to be set before the server is built, so this test runs a server of its own.
  // The driver must get that server's configuration, and the issued codes are read from it as
  // well, because the fixture's server_ sees nothing of this flow.
  FakeIdpServer pageServer(options);
  pageServer.start();
  auto driver = makeDriver(JsonFormScope::login, std::nullopt,
                           idp::HeadlessV2ConfigModel::fromJson(pageServer.configJson()));
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  enterCode(*driver, options.otp);
  ASSERT_EQ(successes_.size(), 1u);
  EXPECT_EQ(successes_[0].authCode, pageServer.issuedCodes().value(0));
  ASSERT_TRUE(successes_[0].accessToken.has_value());
  EXPECT_TRUE(successes_[0].accessToken->startsWith(QStringLiteral("at-")));
}

// ---- headers of page loads

TEST_F(IdpFlowTest, TokenHeaderOnlyForPinChangeAndDeviceRemoval) {
  // The engine has a token to give in every case below, so a missing header can only be due to the
  // scope.
  signInEngine();
  struct Case {
    JsonFormScope scope;
    bool token;
  };
  const Case cases[] = {{JsonFormScope::login, false},
                        {JsonFormScope::subsequentLogin, false},
                        {JsonFormScope::forgotPin, false},
                        {JsonFormScope::changePin, true},
                        {JsonFormScope::removeDevice, true}};
  for (const auto& c : cases) {
    // Drops the page load of the case before. Otherwise the second case would find two loads of
    // /auth and the size check would fail.
    server_.clearRequests();
    auto driver = makeDriver(c.scope);
    start(*driver);
    const auto loads = requestsTo(QStringLiteral("/auth"));
    ASSERT_EQ(loads.size(), 1u) << idp::toString(c.scope).toStdString();
    EXPECT_EQ(loads[0].headers.contains("token"), c.token) << idp::toString(c.scope).toStdString();
    // A header can be present and still empty, which is what an engine without a token leads to,
    // so the value is checked as well as the presence.
    if (c.token) {
      EXPECT_FALSE(loads[0].headers.value("token").isEmpty());
    }
  }
}

TEST_F(IdpFlowTest, WithoutAnEngineTokenTheServerRefusesWithA403) {
  // The engine is not signed in, so it gives no token: the header goes out empty.
  auto driver = makeDriver(JsonFormScope::changePin);
  start(*driver);
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].title, QStringLiteral("Sitzung beendet"));
  EXPECT_FALSE(driver->state().isLoading);
  // Its button closes the popup, closes the screen, then logs out.
  ASSERT_EQ(popups_[0].actions.size(), 1u);
  popups_[0].actions[0].onTap();
  EXPECT_EQ(popRoutes_, 1);  // an ok button does not close twice
  EXPECT_EQ(logouts_, 1);
}

// ---- cookies

TEST_F(IdpFlowTest, CookiesAreKeptInOrderAndSentOnlyWithPosts) {
  const QByteArray form = formJson(QStringLiteral("c1"));
  // Worked through, the two headers leave four cookies: a=1, Path=/x, c with the value " d "
  // including its blanks, and z=9. HttpOnly and Secure have no "=" and leave no entry.
  cannedPage(
      "/t/c1", "/t/c2", form, std::nullopt,
      {{"Set-Cookie", "a=1; Path=/x; HttpOnly"}, {"Set-Cookie", "b=x=y; c = d ;Secure; z=9"}});
  // This answers the first post. Its a=2 replaces the value of the stored a without moving it, so
  // a stays in front in the second post. The lower-case expires is taken as an attribute and adds
  // nothing, which keeps the jar at four.
  cannedPage("/t/c2", "/t/c3", formJson(QStringLiteral("c2")), std::nullopt,
             {{"Set-Cookie", "a=2; expires=never"}});
  cannedPage("/t/c3", "/t/c4", formJson(QStringLiteral("c3")));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/c1"));
  // The result of getJsonData is dropped, so this wait is what holds the test until the page has
  // been read. Without it the form id would be compared before there is a form.
  waitIdle(*driver);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("c1"));
  EXPECT_FALSE(requestsTo("/t/c1")[0].headers.contains("cookie"));

  struct Step {
    const char* postPath;
    const char* cookieHeader;
  };
  // "Path" with a capital is kept as a cookie; "b=x=y" is dropped; only a name is trimmed.
  const Step steps[] = {{"/t/c2", "a=1;Path=/x;c= d ;z=9"}, {"/t/c3", "a=2;Path=/x;c= d ;z=9"}};
  // The steps build on each other. The first submit goes to /t/c2, and the form in its answer
  // points to /t/c3, which is where the second submit goes. The cookies an answer sets are
  // therefore seen one step later.
  for (const auto& step : steps) {
    driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
    waitIdle(*driver);
    const auto posts = requestsTo(QString::fromLatin1(step.postPath));
    ASSERT_EQ(posts.size(), 1u) << step.postPath;
    EXPECT_EQ(posts[0].headers.value("cookie"), QString::fromUtf8(step.cookieHeader))
        << step.postPath;
  }
  const auto jar = driver->cookiesFor(idp::originOf(QUrl(server_.origin())));
  ASSERT_EQ(jar.size(), 4u);
  // The parentheses around the pair are needed: the macro would otherwise split its argument at
  // the commas inside the template brackets and the braces.
  EXPECT_EQ(jar[0], (std::pair<QString, QString>{"a", "2"}));
}

// The engine's answers, the first of which carries 80 000 more cookies after the server's own (some
// 700 kB of them): a server flooding the jar.
class CookieFloodService final : public idp::HeadlessV2Service {
 public:
  using HeadlessV2Service::HeadlessV2Service;

  // Passes the request on to the real service and touches only the answer. The server's own
  // headers stay in front and the extra ones are appended, so the session cookie is the first the
  // driver reads.
  QCoro::Task<bridge::RepoResult<bridge::HttpResponseModel>> sendHttpRequest(
      bridge::HttpRequestModel request) override {
    const bool flood = !flooded_;
    // Set before the wait, not after it, so a second request sent while the first is still under
    // way is not flooded too. The flood is used up by the first request even if its answer brings
    // no headers.
    flooded_ = true;
    auto task = HeadlessV2Service::sendHttpRequest(std::move(request));
    auto answer = co_await task;
    if (flood && answer && answer->headers) {
      for (int i = 0; i < 80000; ++i) {
        // The names run from f0 to f79999 and are all different. With repeated names the entries
        // would replace each other in the jar and it would not fill up.
        answer->headers->append(
            {QStringLiteral("set-cookie"), QStringLiteral("f%1=1; Path=/").arg(i)});
      }
    }
    co_return answer;
  }

 private:
  bool flooded_ = false;
};

TEST_F(IdpFlowTest, AFloodOfCookiesFillsTheJarToItsBoundAndTheFlowGoesOn) {
  auto driver = makeDriver(
      JsonFormScope::login, std::nullopt, std::nullopt,
      std::make_shared<CookieFloodService>(repo_, QStringLiteral("skelmar"), textConfig_));
  start(*driver);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("login-form"));
  const auto jar = driver->cookiesFor(idp::originOf(QUrl(server_.origin())));
  // The jar is full to the last place and yet starts with the cookie that came first. Once the
  // bound is reached, later cookies are turned away and do not push out earlier ones. If they did,
  // the session cookie would be gone and the post below could not reach the code form.
  EXPECT_EQ(jar.size(), platform::CookieJar::kMaxCookies);
  ASSERT_FALSE(jar.empty());
  EXPECT_EQ(jar.front().first, QStringLiteral("IDP_SESSION"));
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
  const auto posts = requestsTo(QStringLiteral("/login-actions/authenticate"));
  ASSERT_EQ(posts.size(), 1u);
  const QString cookie = posts[0].headers.value("cookie");
  EXPECT_TRUE(cookie.startsWith(QStringLiteral("IDP_SESSION="))) << cookie.left(80).toStdString();
  // Cookies are joined with one semicolon between neighbours, so three cookies would give two
  // semicolons. Adding one gives the number sent, which has to be the whole jar.
  EXPECT_EQ(cookie.count(QLatin1Char(';')) + 1, static_cast<qsizetype>(jar.size()));
}

TEST_F(IdpFlowTest, ARestartSendsTheWholeJarAgainOnceAnAnswerCame) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  (void)driver->replaceWithFlow(JsonFormScope::login);
  waitIdle(*driver);
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  const auto posts = requestsTo(QStringLiteral("/login-actions/authenticate"));
  ASSERT_EQ(posts.size(), 1u);
  // The session cookie of the second authorize page replaced the first one's value in place.
  const QString cookie = posts[0].headers.value("cookie");
  // A second entry of the same name would give a count of 2 and leave the server with two sessions
  // to choose from.
  EXPECT_EQ(cookie.count(QStringLiteral("IDP_SESSION=")), 1);
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
}

// ---- redirects and targets

struct RedirectCase {
  const char* name;
  QString location;  // "{origin}" and "{redirect}" are replaced
  // Together with loadedPath this gives three outcomes: true means the address ends the flow,
  // false with a path means it is loaded as the next page, and false with null means it is refused
  // with a popup.
  bool success;
  std::optional<QString> code;
  std::optional<QString> token;
  const char* loadedPath;  // a page of the server that must have been loaded, or null
};

class RedirectTest : public IdpFlowTest, public ::testing::WithParamInterface<RedirectCase> {};

// Answers a form's post with a 302 to the address of the case and checks where the driver goes.
// /t/next is ready in every case, so when it gets no request the address was refused and not
// merely missing.
TEST_P(RedirectTest, FollowsOnlyTheServersOwnHttpsAddresses) {
  const RedirectCase& c = GetParam();
  QString location = c.location;
  location.replace(QStringLiteral("{origin}"), server_.origin());
  location.replace(QStringLiteral("{redirect}"), config_.redirectUrl);
  location.replace(QStringLiteral("{httporigin}"), server_.origin().replace("https:", "http:"));
  cannedPage("/t/start", "/t/post", formJson(QStringLiteral("start")));
  CannedResponse redirect;
  redirect.status = 302;
  // An empty location leaves the header out altogether, which is the noLocation case. A 302
  // without an address is treated like a refused one.
  if (!location.isEmpty()) redirect.headers = {{"Location", location}};
  server_.setCanned("/t/post", redirect);
  cannedPage("/t/next", "/t/after", formJson(QStringLiteral("next")));

  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/start"));
  waitIdle(*driver);
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  waitIdle(*driver);

  EXPECT_EQ(successes_.size(), c.success ? 1u : 0u);
  if (c.success && !successes_.empty()) {
    EXPECT_EQ(successes_[0].authCode, c.code);
    EXPECT_EQ(successes_[0].accessToken, c.token);
  }
  // The path is loaded exactly once, its form is shown and no popup appears. A refused address
  // must instead leave /t/next without a request, show the general message and stop the loading
  // state, so that the user is not left with a busy screen.
  if (c.loadedPath != nullptr) {
    EXPECT_EQ(requestsTo(QString::fromLatin1(c.loadedPath)).size(), 1u);
    EXPECT_EQ(formIdOf(*driver), QStringLiteral("next"));
    EXPECT_TRUE(popups_.empty());
  } else if (!c.success) {
    EXPECT_TRUE(requestsTo("/t/next").empty());
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(popups_[0].message, QStringLiteral("Something went wrong!"));
    EXPECT_FALSE(driver->state().isLoading);
  }
}

// The refused cases each defeat a simpler comparison. redirectInTheQuery contains the redirect
// address as text, lookalikeHost continues a familiar host name with another domain, and
// lookalikePath starts with the full redirect address but goes on with "evil" and no slash. In
// contrast, "/done" after the redirect address starts a new path segment and is accepted with the
// code X4. The code may stand in the query (X1) or in the fragment (X2).
INSTANTIATE_TEST_SUITE_P(
    Locations, RedirectTest,
    ::testing::Values(
        RedirectCase{"query", "{redirect}?code=X1&state=s", true, QStringLiteral("X1"),
                     std::nullopt, nullptr},
        RedirectCase{"fragment", "{redirect}#code=X2&state=Y", true, QStringLiteral("X2"),
                     std::nullopt, nullptr},
        RedirectCase{"codeAndToken", "{redirect}?access_token=T3&code=X3", true,
                     QStringLiteral("X3"), QStringLiteral("T3"), nullptr},
        RedirectCase{"belowTheRedirect", "{redirect}/done?code=X4", true, QStringLiteral("X4"),
                     std::nullopt, nullptr},
        RedirectCase{"samePage", "{origin}/t/next", false, std::nullopt, std::nullopt, "/t/next"},
        RedirectCase{"relative", "/t/next", false, std::nullopt, std::nullopt, "/t/next"},
        RedirectCase{"plainHttp", "{httporigin}/t/next", false, std::nullopt, std::nullopt,
                     nullptr},
        RedirectCase{"otherOrigin", "https://evil.example/t/next", false, std::nullopt,
                     std::nullopt, nullptr},
        RedirectCase{"redirectInTheQuery", "https://evil.example/x?u={redirect}?code=X5", false,
                     std::nullopt, std::nullopt, nullptr},
        RedirectCase{"lookalikeHost",
                     "https://rododez.skelmar-bank.example.evil.example/callback?code=X6", false,
                     std::nullopt, std::nullopt, nullptr},
        RedirectCase{"lookalikePath", "{redirect}evil?code=X7", false, std::nullopt, std::nullopt,
                     nullptr},
        RedirectCase{"noLocation", "", false, std::nullopt, std::nullopt, nullptr}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ActionCase {
  const char* name;
  QString action;
  bool posted;
};

class FormActionTest : public IdpFlowTest, public ::testing::WithParamInterface<ActionCase> {};

// Puts the action of the case into the form of a page and submits it. The page must be shown even
// when its action is unacceptable, because the address is judged when the form is posted and not
// when the page is read.
TEST_P(FormActionTest, PostsOnlyToTheServersOwnHttpsAddresses) {
  const ActionCase& c = GetParam();
  QString action = c.action;
  action.replace(QStringLiteral("{origin}"), server_.origin());
  action.replace(QStringLiteral("{httporigin}"), server_.origin().replace("https:", "http:"));
  CannedResponse page;
  page.body = FakeIdpServer::page(action, formJson(QStringLiteral("start")));
  server_.setCanned("/t/start", page);
  cannedPage("/t/post", "/t/after", formJson(QStringLiteral("after")));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/start"));
  waitIdle(*driver);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("start"));
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  waitIdle(*driver);
  EXPECT_EQ(requestsTo("/t/post").size(), c.posted ? 1u : 0u);
  if (c.posted) {
    EXPECT_EQ(formIdOf(*driver), QStringLiteral("after"));
  } else {
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(popups_[0].message, QStringLiteral("Something went wrong!"));
    EXPECT_FALSE(driver->state().isLoading);
  }
}

// An origin is scheme, host and port together. plainHttp differs from the server only in the
// scheme, and otherPort names the local host again but port 1; both are refused. The relative
// action is completed with the server's origin and then passes.
INSTANTIATE_TEST_SUITE_P(
    Actions, FormActionTest,
    ::testing::Values(ActionCase{"sameOrigin", "{origin}/t/post", true},
                      ActionCase{"relative", "/t/post", true},
                      ActionCase{"plainHttp", "{httporigin}/t/post", false},
                      ActionCase{"otherOrigin", "https://evil.example/t/post", false},
                      ActionCase{"otherPort", "https://127.0.0.1:1/t/post", false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A submit while the form's post is on its way sends nothing more (a second press of its button,
// or Return, before the screen drew itself busy); the form the answer brings takes the next one.
TEST_F(IdpFlowTest, ASubmitWhileThePostIsOnItsWaySendsNothing) {
  cannedPage("/t/start", "/t/post", formJson(QStringLiteral("start")));
  cannedPage("/t/post", "/t/after", formJson(QStringLiteral("after")));
  cannedPage("/t/after", "/t/end", formJson(QStringLiteral("end")));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/start"));
  waitIdle(*driver);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("start"));
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  // Runs straight after the first submit with no wait between them, so the first post cannot have
  // been answered yet. Moving a waitIdle in here would turn it into a submit of the next form.
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  waitIdle(*driver);
  EXPECT_EQ(requestsTo("/t/post").size(), 1u);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("after"));
  // Shows that the block is lifted when the answer brings a new form. If it stayed, this submit
  // would send nothing and the flow could not go on.
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  waitIdle(*driver);
  EXPECT_EQ(requestsTo("/t/after").size(), 1u);
}

TEST_F(IdpFlowTest, ARedirectPageIsRecognisedByItsAddressNotByASubstring) {
  // The form's action is an address of the server that merely carries the redirect address as a
  // query value. A search for the redirect text would take this page for the end of the flow and
  // report a success without a code.
  const QString sneaky = server_.origin() + QStringLiteral("/t/post?next=") + config_.redirectUrl;
  CannedResponse page;
  page.body = FakeIdpServer::page(sneaky, formJson(QStringLiteral("sneaky")));
  server_.setCanned("/t/start", page);
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/start"));
  waitIdle(*driver);
  EXPECT_TRUE(successes_.empty());
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("sneaky"));

  // The real redirect address ends the flow even without code or token inputs.
  CannedResponse end;
  // The empty second argument makes a page whose form points to the redirect address but has no
  // code or token input. The flow still ends, with both values absent and not empty strings.
  end.body = FakeIdpServer::redirectPage(config_.redirectUrl, {});
  server_.setCanned("/t/end", end);
  (void)driver->getJsonData(url("/t/end"));
  waitIdle(*driver);
  ASSERT_EQ(successes_.size(), 1u);
  EXPECT_EQ(successes_[0].authCode, std::nullopt);
  EXPECT_EQ(successes_[0].accessToken, std::nullopt);
}

// ---- pages that go wrong

TEST_F(IdpFlowTest, PageLoadsThatFailShowTheSeverePopup) {
  struct Case {
    const char* name;
    int status;
    QByteArray body;
  };
  // Each body breaks one thing. The 302 comes with a complete page, so only the status can make it
  // fail: a redirect is accepted as the answer to a post, not to a page load. The biometric case
  // has a valid form with one field of a type the driver does not take, and that field makes the
  // whole page fail.
  const Case cases[] = {
      {"redirect on a load", 302, FakeIdpServer::page(QStringLiteral("/x"), formJson("a"))},
      {"server error", 500, QByteArray("oops")},
      {"no form", 200, QByteArray("<html><body><p>maintenance</p></body></html>")},
      {"broken JSON", 200, FakeIdpServer::page(QStringLiteral("/x"), QByteArray("{\"formId\":"))},
      {"form without id", 200,
       FakeIdpServer::page(QStringLiteral("/x"), QByteArray(R"({"formInputs":[]})"))},
      {"biometric field", 200,
       FakeIdpServer::page(QStringLiteral("/x"),
                           formJson("b", R"([{"key":"f","type":"biometric"}])"))},
      {"bottom popup error", 200,
       FakeIdpServer::page(QStringLiteral("/x"), formJson("c"),
                           QByteArray(R"({"bottomPopUpTitle":{"en":"x"},"buttons":[]})"))},
      {"empty body", 200, QByteArray()},
  };
  for (const auto& c : cases) {
    // Each case expects exactly one popup, so those of the case before have to go.
    popups_.clear();
    CannedResponse response;
    response.status = c.status;
    response.body = c.body;
    server_.setCanned("/t/bad", response);
    auto driver = makeDriver(JsonFormScope::login);
    (void)driver->getJsonData(url("/t/bad"));
    waitIdle(*driver);
    ASSERT_EQ(popups_.size(), 1u) << c.name;
    EXPECT_EQ(popups_[0].title, std::nullopt) << c.name;
    EXPECT_EQ(popups_[0].message, QStringLiteral("Something went wrong!")) << c.name;
    EXPECT_FALSE(driver->state().isLoading) << c.name;
    EXPECT_TRUE(driver->state().showingPopup) << c.name;
    // Its OK leaves the flow.
    const int pops = popRoutes_;
    popups_[0].actions.at(0).onTap();
    EXPECT_EQ(popRoutes_, pops + 1) << c.name;
  }
}

TEST_F(IdpFlowTest, AnUnreachableServerShowsTheNetworkPageWithRetry) {
  idp::HeadlessV2ConfigModel config = config_;
  // Nothing is expected to listen on port 1 of the local host, so the connection fails at once and
  // no HTTP answer exists. The page checked below is therefore built by the driver itself.
  config.baseAuthUrl = QStringLiteral("https://127.0.0.1:1/auth");
  auto driver = makeDriver(JsonFormScope::login, std::nullopt, config);
  start(*driver);
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].title, QStringLiteral("No connection"));
  const auto& state = driver->state();
  EXPECT_FALSE(state.isLoading);
  EXPECT_TRUE(state.showHeaderLogo);
  EXPECT_EQ(state.formTitle, QStringLiteral("No connection"));
  ASSERT_EQ(state.formButtons.size(), 1u);
  // The retry is an ordinary button with the action that restarts the flow in the same scope. The
  // page has no inputs that could hold it back, so it is enabled from the start.
  EXPECT_EQ(state.formButtons[0].action, idp::ButtonAction::reloadFlow);
  EXPECT_TRUE(state.isNextButtonEnabled);
  EXPECT_EQ(state.formButtons[0].text.getLocaleName(), QStringLiteral("Retry"));
}

TEST_F(IdpFlowTest, NoClientDataFromTheEngineKeepsLoadingWithTheSeverePopup) {
  standinControl({{"command", "scriptReply"}, {"requestId", 209}, {"error", "no client data"}});
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData();
  // Waits for the popup and not for the driver to be idle: the loading state stays on in this
  // case, so waitIdle would wait for something that does not come.
  ASSERT_TRUE(runUntil([&] { return !popups_.empty(); }));
  EXPECT_EQ(popups_[0].message, QStringLiteral("Something went wrong!"));
  EXPECT_TRUE(driver->state().isLoading);
  // The client data goes into the headers of the page load, so without it no request leaves at
  // all.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(IdpFlowTest, ErrorElementsOfTheServer) {
  struct Case {
    const char* email;
    bool severe;
    std::optional<QString> title;
    QString message;
    const char* formAfter;  // the form shown afterwards
  };
  const Case cases[] = {
      {FakeIdpServer::kNotSevereErrorEmail, false, QStringLiteral("Anmeldung fehlgeschlagen"),
       QStringLiteral("E-Mail-Adresse oder PIN ist falsch."), "login-form"},
      {FakeIdpServer::kSevereErrorEmail, true, QStringLiteral("Anmeldung gesperrt"),
       QStringLiteral("Ihr Zugang ist gesperrt."), "login-form"},
      // The device-unlinked code shows the host's text, not the server's.
      {FakeIdpServer::kUnlinkedEmail, true, QStringLiteral("Gerät getrennt"),
       QStringLiteral("This device was unlinked"), "login-form"},
  };
  for (const auto& c : cases) {
    popups_.clear();
    auto driver = makeDriver(JsonFormScope::login);
    start(*driver);
    // The address alone picks the server's answer; the PIN is the same 999999 in all cases. The
    // login form comes back together with the error, which is why a form is still shown behind the
    // popup.
    fillAndSubmit(*driver, {{"userIdentity", QString::fromLatin1(c.email)}, {"pin", "999999"}});
    ASSERT_EQ(popups_.size(), 1u) << c.email;
    EXPECT_EQ(popups_[0].title, c.title) << c.email;
    EXPECT_EQ(popups_[0].message, c.message) << c.email;
    EXPECT_FALSE(driver->state().isLoading) << c.email;
    EXPECT_EQ(formIdOf(*driver), QString::fromLatin1(c.formAfter)) << c.email;
  }
}

TEST_F(IdpFlowTest, ASevereErrorWithoutButtonsRestartsTheFlowFromItsOk) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", QString::fromLatin1(FakeIdpServer::kSevereErrorEmail)},
                          {"pin", "999999"}});
  ASSERT_EQ(popups_.size(), 1u);
  ASSERT_EQ(popups_[0].actions.size(), 1u);
  EXPECT_EQ(popups_[0].actions[0].label, QStringLiteral("OK"));
  // Forgets the first page load and the failed post, so the single /auth request counted below can
  // only be the restart.
  server_.clearRequests();
  popups_[0].actions[0].onTap();
  waitIdle(*driver);
  EXPECT_EQ(popRoutes_, 1);
  EXPECT_EQ(requestsTo("/auth").size(), 1u);
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("login-form"));
}

TEST_F(IdpFlowTest, AForbiddenErrorClosesTwiceThenLogsOut) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", QString::fromLatin1(FakeIdpServer::kForbiddenEmail)},
                          {"pin", "999999"}});
  ASSERT_EQ(popups_.size(), 1u);
  popups_[0].actions.at(0).onTap();
  EXPECT_EQ(popRoutes_, 1);  // "ok" does not close first; the forbidden code closes once
  EXPECT_EQ(logouts_, 1);
}

TEST_F(IdpFlowTest, RegistrationCompleteIsAFullPage) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", QString::fromLatin1(FakeIdpServer::kRegistrationEmail)},
                          {"pin", "999999"}});
  EXPECT_TRUE(driver->state().isFullScreenWithoutFields);
  EXPECT_TRUE(driver->state().isNextButtonEnabled);  // nothing to fill
  (void)driver->submit(driver->state().formFields);
  // The page has no controls to validate, so its fields were handed to submit directly. The wait
  // lets the answer, the code form, replace the full page and with it reset the full-page flag.
  waitIdle(*driver);
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
  EXPECT_FALSE(driver->state().isFullScreenWithoutFields);
}

TEST_F(IdpFlowTest, DeleteAccountSuccessEndsTheFlowWithoutCode) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", QString::fromLatin1(FakeIdpServer::kDeleteAccountEmail)},
                          {"pin", "999999"}});
  ASSERT_EQ(successes_.size(), 1u);
  EXPECT_EQ(successes_[0].authCode, std::nullopt);
  // As after a login, the driver stays in the loading state once the flow has ended, because no
  // further form will come from it.
  EXPECT_TRUE(driver->state().isLoading);
}

// ---- validation and the Next button

TEST_F(IdpFlowTest, AnInvalidInputShowsItsErrorAndPostsNothing) {
  // Two fields with different rules: mail must contain an @ and describes its own error with three
  // buttons, while pin needs at least 4 characters and describes none.
  const QString fields = QStringLiteral(
      R"([{"key":"mail","type":"text","attributes":{"regex":"@"},"error":{"title":{"en":"Bad"},)"
      R"("errorMessage":{"en":"Needs an @"},"buttons":[{"text":{"en":"A"}},{"text":{"en":"B"}},{"text":{"en":"C"}}]}},)"
      R"({"key":"pin","type":"password","attributes":{"minLength":4}}])");
  cannedPage("/t/form", "/t/post", formJson("v", fields));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/form"));
  waitIdle(*driver);
  // The PIN 1234 has the needed 4 characters, so only "no-at" fails, on the missing @. The popup
  // is then filled from the mail field's own error texts.
  fillAndSubmit(*driver, {{"mail", "no-at"}, {"pin", "1234"}});
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].title, QStringLiteral("Bad"));
  EXPECT_EQ(popups_[0].message, QStringLiteral("Needs an @"));
  ASSERT_EQ(popups_[0].actions.size(), 2u);  // only the first two buttons
  EXPECT_EQ(popups_[0].actions[1].label, QStringLiteral("B"));
  EXPECT_TRUE(requestsTo("/t/post").empty());

  // A field without an error description gets a plain "Error" popup.
  popups_.clear();
  // Now the address passes and the PIN fails with 2 characters out of 4. Since pin has no error
  // texts, the driver falls back to its own title and a single OK button.
  fillAndSubmit(*driver, {{"mail", "a@b"}, {"pin", "12"}});
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].title, QStringLiteral("Error"));
  EXPECT_EQ(popups_[0].actions.at(0).label, QStringLiteral("OK"));
  EXPECT_TRUE(requestsTo("/t/post").empty());
}

TEST_F(IdpFlowTest, NextButtonFollowsTheRequiredTextInputs) {
  struct Case {
    const char* name;
    const char* fields;
    bool enabledAtOnce;
  };
  // A field holds the Next button back only when four things come together: it has a key, its type
  // is text-like, it is not optional, and it is empty. Only the "required empty input" case meets
  // all four; each of the others lacks at least one, so its button is enabled as soon as the page
  // is shown.
  const Case cases[] = {
      {"only optional inputs", R"([{"key":"a","type":"text","attributes":{"optional":true}}])",
       true},
      {"required input with a value", R"([{"key":"a","type":"text","value":"x"}])", true},
      {"required empty input", R"([{"key":"a","type":"password"}])", false},
      {"no type counts as not text-like", R"([{"key":"a"}])", true},
      {"without key", R"([{"type":"text"}])", true},
      {"no fields", "[]", true},
  };
  for (const auto& c : cases) {
    cannedPage("/t/n", "/t/post", formJson("n", QString::fromLatin1(c.fields)));
    auto driver = makeDriver(JsonFormScope::login);
    (void)driver->getJsonData(url("/t/n"));
    waitIdle(*driver);
    EXPECT_EQ(driver->state().isNextButtonEnabled, c.enabledAtOnce) << c.name;
  }
  cannedPage("/t/n", "/t/post",
             formJson("n", R"([{"key":"a","type":"text"},{"key":"b","type":"date"}])"));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/n"));
  waitIdle(*driver);
  // Both fields are required and empty, and the date field counts like the text field. Filling a
  // leaves b open, so the button stays off; filling b turns it on; emptying a turns it off again.
  // A report for an unknown key must not change the result, or a stray control could lock the
  // button.
  driver->updateFieldFillData("a", true);
  EXPECT_FALSE(driver->state().isNextButtonEnabled);
  driver->updateFieldFillData("b", true);
  EXPECT_TRUE(driver->state().isNextButtonEnabled);
  driver->updateFieldFillData("unknown", false);  // not a tracked field
  EXPECT_TRUE(driver->state().isNextButtonEnabled);
  driver->updateFieldFillData("a", false);
  EXPECT_FALSE(driver->state().isNextButtonEnabled);
}

// ---- one-time codes

TEST_F(IdpFlowTest, WrongCodeKeepsTheSecondsLeftAndResendAsksForANewCode) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
  auto* otp = dynamic_cast<idp::OtpFieldWidget*>(driver->state().forms.at(0).get());
  ASSERT_NE(otp, nullptr);
  EXPECT_EQ(otp->digitCount(), 6);
  // Sets the two count-downs as if the form had been open for a while. The values differ from each
  // other so that a mix-up of validity and resend time would show.
  otp->rememberValiditySeconds(241);
  otp->rememberResendSeconds(17);
  enterCode(*driver, QStringLiteral("000000"));
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].title, QStringLiteral("Falscher Code"));
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
  // The same form again: its count-downs go on from where they were.
  EXPECT_EQ(driver->state().otpSessionRemTime, 241);
  EXPECT_EQ(driver->state().otpResendRemTime, 17);
  // Only the code field was posted.
  const auto posts = requestsTo(QStringLiteral("/login-actions/authenticate"));
  ASSERT_EQ(posts.size(), 2u);
  // The first post is the login and the second the code. The code post carries a single input
  // although the form was sent as a whole.
  EXPECT_EQ(posts[1].postedForm.value("formInputs").toArray().size(), 1);

  driver->enableResendButton();
  EXPECT_TRUE(driver->state().showOtpResendButton);
  // Fetched again because the answer to the wrong code may have replaced the controls; the pointer
  // taken before that post must not be used any more.
  auto* fresh = dynamic_cast<idp::OtpFieldWidget*>(driver->state().forms.at(0).get());
  fresh->setDriver(driver.get());
  fresh->requestResend();
  // Checked before the wait: the button goes as soon as the resend is asked for, not when the
  // answer arrives, so a second press finds nothing to press.
  EXPECT_FALSE(driver->state().showOtpResendButton);
  waitIdle(*driver);
  EXPECT_EQ(server_.resendCount(), 1);
  const auto resent = requestsTo(QStringLiteral("/login-actions/authenticate")).back();
  const QJsonObject resendModel = resent.postedForm.value("formInputs")
                                      .toArray()
                                      .at(0)
                                      .toObject()
                                      .value("attributes")
                                      .toObject()
                                      .value("resendCodeModel")
                                      .toObject();
  // This flag inside the code field's attributes is what tells a resend from a normal submit,
  // since both go to the same address. The server's count of 1 above confirms that it was
  // understood.
  EXPECT_TRUE(resendModel.value("resend").toBool());

  enterCode(*driver, server_.options().otp);
  EXPECT_EQ(successes_.size(), 1u);
}

// A server that checks the PIN again on a resend gets the form as it was posted, for as long as
// the same form is shown; once another form has come, no PIN of the earlier one goes out again.
TEST_F(IdpFlowTest, ACodeResendPostsThePinOfTheSameFormAgain) {
  const QString fields = QStringLiteral(
      R"([{"key":"pin","type":"password"},)"
      R"({"key":"otp","type":"otp","attributes":{"resendCodeModel":{"resend":false,"timer":30}}}])");
  const QString again = QStringLiteral(R"(,"showPreviousInputs":true)");
  // The chain matters here. pc1 and the answer at pc2 have the form id pin-code, while pc3 and pc4
  // answer with other-form. The first resend starts from the repeated form and posts to pc3; the
  // second starts from the new form and posts to pc4. Both answers ask for the previous inputs to
  // be shown, so only the form id separates the two cases.
  cannedPage("/t/pc1", "/t/pc2", formJson("pin-code", fields));
  cannedPage("/t/pc2", "/t/pc3", formJson("pin-code", fields, again));
  cannedPage("/t/pc3", "/t/pc4", formJson("other-form", fields, again));
  cannedPage("/t/pc4", "/t/pc5", formJson("other-form", fields, again));
  // Returns the raw JSON value of one posted field. When there is not exactly one post, or the
  // field is missing, it returns a text saying so. Those texts are strings as well, so the last
  // check of this test, which demands a value that is not a string, also fails if the post or the
  // field is absent.
  const auto posted = [this](const QString& path, const QString& key) -> QJsonValue {
    const auto posts = requestsTo(path);
    if (posts.size() != 1) return QJsonValue(QStringLiteral("%1 posts").arg(posts.size()));
    for (const auto& input : posts[0].postedForm.value("formInputs").toArray()) {
      if (input.toObject().value("key").toString() == key) return input.toObject().value("value");
    }
    return QJsonValue(QStringLiteral("no field"));
  };
  const auto resend = [](idp::HeadlessV2Cubit& driver) {
    auto* otp = dynamic_cast<idp::OtpFieldWidget*>(driver.state().forms.at(1).get());
    // A fatal assertion leaves only this lambda and not the test around it. If the cast fails, no
    // resend is sent, and the checks on the posted values then report it.
    ASSERT_NE(otp, nullptr);
    otp->setDriver(&driver);
    otp->requestResend();
  };
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/pc1"));
  waitIdle(*driver);
  // The two inputs are filled in different ways: the PIN as the text of its control, the code
  // through the callback that the code widget uses for changes.
  driver->state().forms.at(0)->setText(QStringLiteral("482916"));
  dynamic_cast<idp::OtpFieldWidget&>(*driver->state().forms.at(1))
      .onCodeChanged(QStringLiteral("000000"));
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  waitIdle(*driver);
  EXPECT_EQ(posted("/t/pc2", "pin"), QJsonValue(QStringLiteral("482916")));
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("pin-code"));

  resend(*driver);
  waitIdle(*driver);
  // The form id came back unchanged, so the resend carries the PIN and the code typed before,
  // although neither was typed again.
  EXPECT_EQ(posted("/t/pc3", "pin"), QJsonValue(QStringLiteral("482916")));
  EXPECT_EQ(posted("/t/pc3", "otp"), QJsonValue(QStringLiteral("000000")));
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("other-form"));

  resend(*driver);
  waitIdle(*driver);
  EXPECT_FALSE(posted("/t/pc4", "pin").isString()) << "no PIN of another form";
}

TEST_F(IdpFlowTest, CodeFormAttributesSetTheCodeStates) {
  struct Case {
    const char* name;
    const char* attributes;
    bool showNext;
    bool showResend;
    bool disabled;
    int disabledTime;
  };
  // The retry time of 45 locks the input and becomes the lock time, whereas 0 leaves it unlocked
  // with the lock time at 300, the value it also has without attributes. A resend timer of 30
  // keeps the resend button hidden at first; a timer of 0 shows it immediately.
  const Case cases[] = {
      // The lock leaves the Next button as the reset put it.
      {"retry time locks the input", R"({"otpRetryTime":45})", true, false, true, 45},
      {"retry time 0 counts as absent",
       R"({"otpRetryTime":0,"resendCodeModel":{"resend":false,"timer":30}})", false, false, false,
       300},
      {"timer 0 offers resend at once", R"({"resendCodeModel":{"resend":false,"timer":0}})", false,
       true, false, 300},
      {"no attributes", "null", false, false, false, 300},
  };
  for (const auto& c : cases) {
    cannedPage("/t/otp", "/t/post",
               formJson("otp", QStringLiteral(R"([{"key":"otp","type":"otp","attributes":%1}])")
                                   .arg(QString::fromLatin1(c.attributes))));
    auto driver = makeDriver(JsonFormScope::login);
    (void)driver->getJsonData(url("/t/otp"));
    waitIdle(*driver);
    const auto& s = driver->state();
    EXPECT_EQ(s.showNextButton, c.showNext) << c.name;
    EXPECT_EQ(s.showOtpResendButton, c.showResend) << c.name;
    EXPECT_EQ(s.otpDisabled, c.disabled) << c.name;
    EXPECT_EQ(s.otpDisabledRemTime, c.disabledTime) << c.name;
    // While locked, the seconds left go to the lock time.
    driver->setOtpResendRemTime(12);
    EXPECT_EQ(c.disabled ? driver->state().otpDisabledRemTime : driver->state().otpResendRemTime,
              12)
        << c.name;
  }
  // A page without a code field puts everything back.
  cannedPage("/t/plain", "/t/post", formJson("plain"));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/otp"));
  waitIdle(*driver);
  // Called by hand, so the test does not have to sit through a count-down. The call both marks the
  // code as expired and raises the popup checked below.
  driver->sessionExpired();
  EXPECT_TRUE(driver->state().otpExpired);
  ASSERT_FALSE(popups_.empty());
  EXPECT_EQ(popups_.back().title, QStringLiteral("Operation Timed Out"));
  EXPECT_EQ(popups_.back().message,
            QStringLiteral("Your OTP has expired, please tap on the Resend button"));
  driver->resetPopup();
  EXPECT_FALSE(driver->state().showingPopup);
}

// ---- saved inputs and restarts

TEST_F(IdpFlowTest, SavedInputsFillTheNextPageAndSurviveARestartOfTheSameScope) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver,
                {{"userIdentity", kAnna}, {"pin", "000000"}});  // wrong PIN: the form again
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("login-form"));
  // Saved inputs are stored under the form id and the field key joined by a hyphen, so equal keys
  // in different forms do not overwrite each other.
  EXPECT_EQ(driver->savedInputs().at("login-form-userIdentity"), kAnna);
  // The login form came back after the wrong PIN, and its address control is filled from the saved
  // inputs. The PIN has no entry there, so it has to be typed anew.
  EXPECT_EQ(driver->state().forms.at(0)->text(), kAnna);
  EXPECT_FALSE(driver->savedInputs().contains("login-form-pin"));

  struct Step {
    JsonFormScope scope;
    bool kept;
  };
  // The order is part of the test. A restart in the same scope must come first, because the change
  // to forgotPin discards the inputs and nothing would be left to keep afterwards.
  const Step steps[] = {{JsonFormScope::login, true}, {JsonFormScope::forgotPin, false}};
  for (const auto& step : steps) {
    (void)driver->replaceWithFlow(step.scope);
    waitIdle(*driver);
    EXPECT_EQ(driver->savedInputs().contains("login-form-userIdentity"), step.kept);
  }
  EXPECT_EQ(driver->scope(), JsonFormScope::forgotPin);
  EXPECT_EQ(formIdOf(*driver), QStringLiteral("forgot-pin-form"));
}

// Once a form has gone out the driver keeps no PIN or one-time code of it (the server still gets
// exactly what was typed), and the inputs the server asked it to keep go when the flow ends.
TEST_F(IdpFlowTest, NoPinOrCodeStaysInTheDriverOnceSentAndSavedInputsGoWhenTheFlowEnds) {
  // Looks for the secret anywhere inside the field values, so a value that merely contains it
  // counts too. A missing form holds nothing.
  const auto holds = [](const std::optional<idp::FormModel>& form, const QString& secret) {
    return form && std::ranges::any_of(form->fields, [&](const idp::FormFieldModel& field) {
             return field.value && field.value->contains(secret);
           });
  };
  const auto postedValue = [](const RecordedHttpRequest& post, const QString& key) {
    for (const auto& input : post.postedForm.value("formInputs").toArray()) {
      if (input.toObject().value("key").toString() == key)
        return input.toObject().value("value").toString();
    }
    return QString();
  };
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("otp-form"));
  const auto posts = requestsTo(QStringLiteral("/login-actions/authenticate"));
  ASSERT_EQ(posts.size(), 1u);
  // Read from the server's record, not from the driver: dropping the PIN from the kept form must
  // not change what had already been sent.
  EXPECT_EQ(postedValue(posts[0], "pin"), kAnnaPin);
  EXPECT_FALSE(holds(driver->currentForm(), kAnnaPin));
  EXPECT_FALSE(holds(driver->previousForm(), kAnnaPin));
  // The counterpart to the checks above. It also shows that the search can find a value in the
  // previous form at all, so the negative results are not due to an empty form.
  EXPECT_TRUE(holds(driver->previousForm(), kAnna)) << "only secrets are dropped";
  EXPECT_EQ(driver->savedInputs().count("login-form-userIdentity"), 1u);

  const QString code = server_.options().otp;
  enterCode(*driver, code);
  ASSERT_EQ(successes_.size(), 1u);
  EXPECT_FALSE(holds(driver->currentForm(), code));
  EXPECT_TRUE(driver->savedInputs().empty());
}

TEST_F(IdpFlowTest, TheInitialFormEndsWithTheFirstOtherFormId) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  EXPECT_TRUE(driver->isInitialForm());
  // The wrong PIN brings login-form again, so the form still counts as the initial one. Only the
  // right PIN below leads to otp-form, and that different id ends the initial state.
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", "000000"}});
  EXPECT_TRUE(driver->isInitialForm());  // the same form again
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  EXPECT_FALSE(driver->isInitialForm());
}

TEST_F(IdpFlowTest, ARepeatedFormWithPreviousInputsKeepsItsControls) {
  const QString fields = QStringLiteral(R"([{"key":"a","type":"text"}])");
  cannedPage("/t/r1", "/t/r2", formJson("rep", fields));
  cannedPage(
      "/t/r2", "/t/r3",
      formJson(
          "rep", fields,
          R"(,"showPreviousInputs":true,"formActionStatus":true,"formDisplayTitle":{"en":"Other"})"));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/r1"));
  waitIdle(*driver);
  // Holds a copy of the pointer taken before the post. The old control stays alive through it, so
  // a newly made control could not be mistaken for it by ending up at the same address.
  const auto control = driver->state().forms.at(0);
  control->setText("typed");
  driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
  waitIdle(*driver);
  EXPECT_EQ(driver->state().forms.at(0), control);  // the same control, with its input
  EXPECT_EQ(driver->state().forms.at(0)->text(), QStringLiteral("typed"));
  // The new answer is taken over only in part. The post address and formActionStatus come from it,
  // while the control, its text and the title remain those of the first page. Keeping the old
  // address would send the next post to /t/r2 again.
  EXPECT_EQ(driver->state().postUrl, url("/t/r3"));
  EXPECT_NE(driver->state().formTitle, QStringLiteral("Other"));
  EXPECT_EQ(driver->currentForm()->formActionStatus, true);
}

TEST_F(IdpFlowTest, ResendEmailPostsOnlyTheUserField) {
  const QString fields = QStringLiteral(
      R"([{"key":"userIdentity","type":"text","value":"a@b.c","attributes":{"saveInputs":true}},{"key":"x","type":"text"}])");
  cannedPage("/t/mail", "/t/post", formJson("mail", fields));
  cannedPage("/t/post", "/t/after", formJson("after"));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/mail"));
  waitIdle(*driver);
  driver->resendEmail();
  waitIdle(*driver);
  const auto posts = requestsTo("/t/post");
  ASSERT_EQ(posts.size(), 1u);
  const QJsonArray inputs = posts[0].postedForm.value("formInputs").toArray();
  ASSERT_EQ(inputs.size(), 1);
  const QJsonObject attributes = inputs[0].toObject().value("attributes").toObject();
  // The page asked for this field to be saved, but the posted copy has the flag turned off and the
  // resend flag turned on. The second field, x, is not posted at all.
  EXPECT_FALSE(attributes.value("saveInputs").toBool());
  EXPECT_TRUE(attributes.value("resendCodeModel").toObject().value("resend").toBool());

  // Without such a field nothing is sent.
  cannedPage("/t/nomail", "/t/post", formJson("nomail"));
  (void)driver->getJsonData(url("/t/nomail"));
  waitIdle(*driver);
  driver->resendEmail();
  // No request is expected, so there is nothing to wait for; settle gives a stray post time to
  // arrive. The count of 1 below is the post from the first half, which used the same path, so a
  // second one would be noticed.
  settle();
  EXPECT_EQ(requestsTo("/t/post").size(), 1u);
}

// ---- text

TEST_F(IdpFlowTest, NonAsciiLabelsAreShownAndPostedBackUnchanged) {
  auto driver = makeDriver(JsonFormScope::login);
  start(*driver);
  EXPECT_EQ(driver->state().formTitle, QStringLiteral("Anmeldung für Kundinnen – Grüezi"));
  fillAndSubmit(*driver, {{"userIdentity", kAnna}, {"pin", kAnnaPin}});
  const auto posts = requestsTo(QStringLiteral("/login-actions/authenticate"));
  ASSERT_EQ(posts.size(), 1u);
  const QJsonObject title = posts[0].postedForm.value("formDisplayTitle").toObject();
  // The form goes back with the texts of each language, not just the one on screen, so the title
  // must still hold its Turkish text.
  EXPECT_EQ(title.value("en").toString(), QStringLiteral("Anmeldung für Kundinnen – Grüezi"));
  EXPECT_EQ(title.value("tr").toString(), QStringLiteral("Giriş – Hoş geldiniz"));
  const QJsonArray inputs = posts[0].postedForm.value("formInputs").toArray();
  EXPECT_EQ(inputs[0]
                .toObject()
                .value("error")
                .toObject()
                .value("title")
                .toObject()
                .value("en")
                .toString(),
            QStringLiteral("Ungültige E-Mail-Adresse"));
  // A posted form always carries null for these two.
  EXPECT_TRUE(posts[0].postedForm.contains("showPreviousInputs"));
  EXPECT_TRUE(posts[0].postedForm.value("showPreviousInputs").isNull());
  EXPECT_TRUE(posts[0].postedForm.value("backButtonAction").isNull());
  // The body is the percent-encoded form: blanks as %20, never "+".
  EXPECT_TRUE(posts[0].body.startsWith("jsonInput=%7B%22formId%22"));
  EXPECT_FALSE(posts[0].body.contains('+'));
}

TEST(UrlBuilderTest, BuildsTheAuthorizeAddressWithAFreshNonce) {
  idp::HeadlessV2ConfigModel config;
  config.baseAuthUrl = QStringLiteral("https://idp/auth");
  config.redirectUrl = QStringLiteral("https://app/cb");
  config.scope = QStringLiteral("openid profile");
  config.clientIds.changePin = QStringLiteral("cp");
  const QString a = idp::UrlBuilder::getUrl(config, JsonFormScope::changePin);
  const QString b = idp::UrlBuilder::getUrl(config, JsonFormScope::changePin);
  // The address is still unescaped text at this point: the blank in "openid profile" and the
  // slashes of the redirect address stand as they are. The nonce comes last, so the rest can be
  // compared as a fixed prefix.
  const QString prefix = QStringLiteral(
      "https://idp/auth?client_id=cp&redirect_uri=https://app/cb&scope=openid profile"
      "&response_type=code&response_mode=form_post&nonce=");
  EXPECT_TRUE(a.startsWith(prefix)) << a.toStdString();
  // What follows the prefix is the nonce alone, 11 characters long. The two addresses share
  // everything before it, so a difference between them can only come from the nonce.
  EXPECT_EQ(a.size(), prefix.size() + 11);
  EXPECT_NE(a, b);
}

TEST(HtmlPageReaderTest, TakesTheFirstOfEachInsideTheBody) {
  // Two error paragraphs, two code inputs and two forms show that the first of each wins. Entities
  // are decoded and tags inside the error text fall away, so {&quot;a&quot;: <b>1</b>} becomes
  // {"a": 1}, with its leading blank kept. The entity &#228; turns into the UTF-8 bytes C3 A4.
  const QByteArray html =
      "<html><head><title>x</title></head><body>"
      "<p id='error-msg'> {&quot;a&quot;: <b>1</b>}</p><p id='error-msg'>second</p>"
      "<form action='https://one/'><input id='jsonInput' "
      "value='{&quot;k&quot;:&quot;&#228;&quot;}'>"
      "<input name='code' value='C1'><input name='code' value='C2'></form>"
      "<form action='https://two/'><input name='access_token'></form></body></html>";
  const idp::HtmlPage page = idp::readHtmlPage(html);
  EXPECT_EQ(page.errorText, QStringLiteral(" {\"a\": 1}"));
  EXPECT_EQ(page.postUrl, QStringLiteral("https://one/"));
  EXPECT_EQ(page.formJson, QByteArray("{\"k\":\"\xC3\xA4\"}"));
  EXPECT_EQ(page.code, QStringLiteral("C1"));
  EXPECT_EQ(page.accessToken, std::nullopt);  // present without a value
  // A page of one zero byte has no markup. The reader gives back a page with absent values and
  // does not fail.
  const idp::HtmlPage empty = idp::readHtmlPage(QByteArray(1, '\0'));
  EXPECT_FALSE(empty.postUrl || empty.formJson || empty.errorText);
}

}  // namespace
}  // namespace rododez::testing

namespace rododez::testing {
namespace {

// ---- button actions

TEST_F(IdpFlowTest, EveryButtonActionDoesWhatItStandsFor) {
  using idp::ButtonAction;
  // The one thing a press may bring about. The loop below checks the counters for all effects
  // after each press, so an action that does its own work and something else besides fails too.
  // Here "nothing" means that a handler exists but changes nothing, and noHandler that
  // onTapForAction returns an empty function.
  enum Effect {
    callback,
    posts,
    pops,
    restartsLogin,
    restartsForgotPin,
    restartsSame,
    subsequentLogin,
    logsOut,
    removal,
    popup,
    popupWithSubmit,
    nothing,
    noHandler
  };
  struct Case {
    ButtonAction action;
    bool withDriver;
    Effect effect;
  };
  // Without a driver the actions differ: retry and resendEmail still run the callback, submit
  // gives a handler that does nothing, and exit and removeAccount give none. A caller therefore
  // has to test the handler before calling it.
  const Case cases[] = {
      {ButtonAction::ok, true, callback},
      {ButtonAction::retry, false, callback},
      {ButtonAction::submit, true, posts},
      {ButtonAction::submit, false, nothing},
      {ButtonAction::exit, true, pops},
      {ButtonAction::exit, false, noHandler},
      {ButtonAction::openEmail, true, pops},
      {ButtonAction::resendEmail, false, callback},
      {ButtonAction::registration, true, nothing},
      {ButtonAction::forgotPassword, true, nothing},
      {ButtonAction::changePassword, true, nothing},
      {ButtonAction::biometricAppLock, true, nothing},
      {ButtonAction::login, true, restartsLogin},
      {ButtonAction::subsequentLogin, true, subsequentLogin},
      {ButtonAction::reloadFlow, true, restartsSame},
      {ButtonAction::logout, true, logsOut},
      {ButtonAction::removeAccount, true, removal},
      {ButtonAction::removeAccount, false, noHandler},
      {ButtonAction::showPopup, true, popup},
      {ButtonAction::showPopupAndSubmit, true, popupWithSubmit},
      {ButtonAction::forgotPin, true, restartsForgotPin},
  };
  // The popup actions take their texts from this field: its name becomes the title and its
  // placeholder the message.
  const QString fields = QStringLiteral(
      R"([{"key":"f","type":"button","name":{"en":"Title"},"placeholder":{"en":"Message"}}])");
  for (const auto& c : cases) {
    const std::string name =
        idp::toString(c.action).toStdString() + (c.withDriver ? "" : " without driver");
    cannedPage("/t/actions", "/t/post", formJson("actions", fields));
    cannedPage("/t/post", "/t/after", formJson("after"));
    server_.clearRequests();
    popups_.clear();
    popRoutes_ = logouts_ = subsequentLogins_ = 0;
    idp::HeadlessV2ConfigModel config = config_;
    // The flow's start address points to the canned page, so a restart shows up as another request
    // for /t/actions. The scope is changePin because the login and forgotPin buttons then lead to
    // a visibly different scope, while reloadFlow leaves it unchanged.
    config.baseAuthUrl = url("/t/actions");
    auto driver = makeDriver(JsonFormScope::changePin, std::nullopt, config);
    start(*driver);
    ASSERT_EQ(formIdOf(*driver), QStringLiteral("actions")) << name;
    // Cleared a second time, now to drop the first page load, so that requests for /t/actions
    // below are restarts only.
    server_.clearRequests();
    int callbacks = 0;
    idp::ButtonModel button;
    button.action = c.action;
    button.text = idp::Name(QStringLiteral("B"), std::nullopt);
    // A copy, not a reference into the state: the handler gets a pointer to the field, and a press
    // may replace the form whose list the original lives in.
    const idp::FormFieldModel field = driver->state().formFields.front();
    auto handler = idp::UiHelper::onTapForAction(
        button, [&] { ++callbacks; }, c.withDriver ? driver.get() : nullptr, &field);
    if (c.effect == noHandler) {
      EXPECT_FALSE(handler) << name;
      continue;
    }
    ASSERT_TRUE(handler) << name;
    handler();
    // Gives the work started by the press time to begin. Without it the driver could still look
    // idle, the wait below would end at once, and the counters would be read too early. The settle
    // after the wait catches what follows the loading.
    settle();
    runUntil([&] { return !driver->state().isLoading; }, std::chrono::seconds(5));
    settle();
    EXPECT_EQ(callbacks, c.effect == callback ? 1 : 0) << name;
    EXPECT_EQ(requestsTo("/t/post").size(), c.effect == posts ? 1u : 0u) << name;
    EXPECT_EQ(popRoutes_, c.effect == pops ? 1 : 0) << name;
    EXPECT_EQ(subsequentLogins_, c.effect == subsequentLogin ? 1 : 0) << name;
    EXPECT_EQ(logouts_, c.effect == logsOut ? 1 : 0) << name;
    EXPECT_EQ(driver->state().doRemoveAccount, c.effect == removal) << name;
    const bool restarts =
        c.effect == restartsLogin || c.effect == restartsForgotPin || c.effect == restartsSame;
    EXPECT_EQ(requestsTo("/t/actions").size(), restarts ? 1u : 0u) << name;
    const std::optional<JsonFormScope> scopeAfter =
        c.effect == restartsLogin       ? std::optional(JsonFormScope::login)
        : c.effect == restartsForgotPin ? std::optional(JsonFormScope::forgotPin)
                                        : std::optional(JsonFormScope::changePin);
    EXPECT_EQ(driver->scope(), *scopeAfter) << name;
    if (c.effect == popup || c.effect == popupWithSubmit) {
      ASSERT_EQ(popups_.size(), 1u) << name;
      EXPECT_EQ(popups_[0].title, QStringLiteral("Title")) << name;
      EXPECT_EQ(popups_[0].message, QStringLiteral("Message")) << name;
      ASSERT_EQ(popups_[0].actions.size(), c.effect == popupWithSubmit ? 2u : 1u) << name;
      if (c.effect == popupWithSubmit) {
        EXPECT_EQ(popups_[0].actions[0].label, QStringLiteral("Cancel")) << name;
        // Pressed only after the general checks above, which expect no post and no closed screen
        // for this action so far. Both have to come from this second button.
        popups_[0].actions[1].onTap();  // closes, then validates and posts
        ASSERT_TRUE(runUntil([&] { return requestsTo("/t/post").size() == 1; })) << name;
        EXPECT_EQ(popRoutes_, 1) << name;
      }
    } else {
      EXPECT_TRUE(popups_.empty()) << name;
    }
  }
}

// ---- how a flow ends, and the addresses it goes to

TEST_F(IdpFlowTest, OnlyTheDeletedFormSaysTheAccountIsGone) {
  struct Case {
    const char* name;
    QString location;  // answer of the post, "{redirect}" replaced; empty: the deleted form
    // An error redirect and a deleted account both end without a code, so the code alone cannot
    // tell them apart. A caller that treats a missing code as a deletion would be wrong for
    // access_denied; this value makes the difference.
    idp::FlowEnd end;
    std::optional<QString> code;
  };
  const Case cases[] = {
      {"error redirect", "{redirect}?error=access_denied&error_description=No",
       idp::FlowEnd::redirect, std::nullopt},
      {"bare redirect", "{redirect}", idp::FlowEnd::redirect, std::nullopt},
      {"code", "{redirect}?code=C1", idp::FlowEnd::redirect, QStringLiteral("C1")},
      {"deleted form", "", idp::FlowEnd::accountDeleted, std::nullopt},
  };
  for (const auto& c : cases) {
    successes_.clear();
    cannedPage("/t/start", "/t/post", formJson(QStringLiteral("start")));
    // The empty location stands for the one case that ends with a page: a form whose id is
    // delete-account-success. The other cases end at the address of a 302.
    if (c.location.isEmpty()) {
      cannedPage("/t/post", "/t/after", formJson(QStringLiteral("delete-account-success")));
    } else {
      CannedResponse redirect;
      redirect.status = 302;
      redirect.headers = {
          {"Location",
           QString(c.location).replace(QStringLiteral("{redirect}"), config_.redirectUrl)}};
      server_.setCanned("/t/post", redirect);
    }
    auto driver = makeDriver(JsonFormScope::subsequentLogin);
    (void)driver->getJsonData(url("/t/start"));
    waitIdle(*driver);
    driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
    waitIdle(*driver);
    ASSERT_EQ(successes_.size(), 1u) << c.name;
    EXPECT_EQ(successes_[0].end, c.end) << c.name;
    EXPECT_EQ(successes_[0].authCode, c.code) << c.name;
  }
}

TEST_F(IdpFlowTest, AddressesReachTheEngineAsTheServerWroteThem) {
  // Escapes in the query (a blank, a UTF-8 letter, an escaped delimiter) must arrive unchanged.
  const QString query = QStringLiteral("?x=a%20b&n=M%C3%BCller&next=%2Fa%3Fb%3D1");
  struct Case {
    const char* name;
    QString address;  // "{origin}" replaced
    bool redirect;    // a 302's location, else a form's action
  };
  const Case cases[] = {
      {"relative action", "/t/target" + query, false},
      {"absolute action", "{origin}/t/target" + query, false},
      {"relative location", "/t/target" + query, true},
      {"absolute location", "{origin}/t/target" + query, true},
  };
  for (const auto& c : cases) {
    server_.clearRequests();
    popups_.clear();
    const QString address =
        QString(c.address).replace(QStringLiteral("{origin}"), server_.origin());
    CannedResponse start;
    // For a redirect the form posts to /t/post, whose 302 then names the address under test.
    // Otherwise the address is the form's own action. Both ways end at /t/target with the same
    // query.
    start.body = FakeIdpServer::page(c.redirect ? url("/t/post") : address,
                                     formJson(QStringLiteral("start")));
    server_.setCanned("/t/start", start);
    if (c.redirect) {
      CannedResponse redirect;
      redirect.status = 302;
      redirect.headers = {{"Location", address}};
      server_.setCanned("/t/post", redirect);
    }
    cannedPage("/t/target", "/t/after", formJson(QStringLiteral("target")));
    auto driver = makeDriver(JsonFormScope::login);
    (void)driver->getJsonData(url("/t/start"));
    waitIdle(*driver);
    driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
    waitIdle(*driver);
    const auto reached = requestsTo("/t/target");
    ASSERT_EQ(reached.size(), 1u) << c.name;
    // Compares the request target as it arrived, before decoding. If the address were decoded and
    // encoded again on the way, %2Fa%3Fb%3D1 could come out as /a?b=1, which means the same to
    // some readers but is no longer what the server wrote.
    EXPECT_EQ(reached[0].target, "/t/target" + query) << c.name;
    EXPECT_EQ(reached[0].query.value("n"), QStringLiteral("Müller")) << c.name;
    EXPECT_TRUE(popups_.empty()) << c.name;
  }
}

TEST_F(IdpFlowTest, AFlowEndsAtARedirectAddressOfAnAppsOwnScheme) {
  struct Case {
    const char* name;
    QString redirect;
    QString location;
    bool ends;
  };
  // With one slash, oauth2redirect is a path and the address has no host. With two slashes it is
  // the host and the path is empty. Both forms must be recognised with the code C1, from the query
  // or from the fragment. A different path or scheme is no end, and since it is no HTTPS address
  // of the server either, the driver cannot load it.
  const Case cases[] = {
      {"scheme without host", "com.example.app:/oauth2redirect",
       "com.example.app:/oauth2redirect?code=C1", true},
      {"scheme with host", "com.example.app://oauth2redirect",
       "com.example.app://oauth2redirect#code=C1", true},
      {"other path", "com.example.app:/oauth2redirect", "com.example.app:/elsewhere?code=C1",
       false},
      {"other scheme", "com.example.app:/oauth2redirect",
       "org.example.evil:/oauth2redirect?code=C1", false},
  };
  for (const auto& c : cases) {
    successes_.clear();
    popups_.clear();
    cannedPage("/t/start", "/t/post", formJson(QStringLiteral("start")));
    CannedResponse redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", c.location}};
    server_.setCanned("/t/post", redirect);
    idp::HeadlessV2ConfigModel config = config_;
    config.redirectUrl = c.redirect;
    auto driver = makeDriver(JsonFormScope::login, std::nullopt, config);
    (void)driver->getJsonData(url("/t/start"));
    waitIdle(*driver);
    driver->validateAndSubmit(driver->state().formFields, driver->state().forms);
    waitIdle(*driver);
    if (c.ends) {
      ASSERT_EQ(successes_.size(), 1u) << c.name;
      EXPECT_EQ(successes_[0].authCode, QStringLiteral("C1")) << c.name;
    } else {
      // Not the end, and no address to load either.
      EXPECT_TRUE(successes_.empty()) << c.name;
      ASSERT_EQ(popups_.size(), 1u) << c.name;
      EXPECT_EQ(popups_[0].message, QStringLiteral("Something went wrong!")) << c.name;
    }
  }
}

TEST(RedirectAddressTest, TheRedirectAddressOrBelowIt) {
  struct Case {
    const char* redirect;
    const char* url;
    bool matches;
  };
  // Scheme and host ignore case, and the explicit port 443 equals the default one of https. A path
  // matches when it is the same or goes on after a slash, so /cb/x passes and /cbx does not; a
  // slash at the end of the redirect address makes no difference. A user name in the address is
  // refused. For own schemes, "//cb" is a host and "/cb" a path, so the two do not match.
  const Case cases[] = {
      {"https://app.example/cb", "https://app.example/cb?code=1", true},
      {"https://app.example/cb", "https://APP.example:443/cb/x", true},
      {"https://app.example/cb", "https://app.example/cbx", false},
      {"https://app.example/cb", "http://app.example/cb", false},
      {"https://app.example/cb", "https://u@app.example/cb", false},
      {"https://app.example/cb/", "https://app.example/cb?code=1", true},
      {"com.example.app:/oauth2redirect", "com.example.app:/oauth2redirect?code=1", true},
      {"com.example.app:/oauth2redirect", "COM.EXAMPLE.APP:/oauth2redirect/more", true},
      {"com.example.app:/oauth2redirect", "com.example.app://evil/oauth2redirect", false},
      {"com.example.app:/oauth2redirect", "https://app.example/oauth2redirect", false},
      {"com.example.app://cb", "com.example.app://cb?code=1", true},
      {"com.example.app://cb", "com.example.app:/cb", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        idp::isRedirectUrl(QUrl(QString::fromLatin1(c.url)), QUrl(QString::fromLatin1(c.redirect))),
        c.matches)
        << c.redirect << " " << c.url;
  }
}

TEST_F(IdpFlowTest, TheFirstPageGoesOnlyToTheServersOwnHttpsAddress) {
  // The engine holds a token from here on, so the absence of a token request below is the driver's
  // decision and not a lack of something to give.
  signInEngine();
  const QString httpOrigin = QString(server_.origin()).replace("https:", "http:");
  const QString withUser = QString(server_.origin()).replace("https://", "https://user:secret@");
  // Three ways to miss the server's own address: plain HTTP, a user name and password in front of
  // the host, and an address with neither scheme nor host.
  const QString bases[] = {httpOrigin + "/auth", withUser + "/auth", QStringLiteral("/auth")};
  for (const QString& base : bases) {
    // The engine's record still holds the sign-in and the bases tried before, so it is emptied
    // before each one.
    standinControl({{"command", "clearRecords"}});
    server_.clearRequests();
    popups_.clear();
    idp::HeadlessV2ConfigModel config = config_;
    config.baseAuthUrl = base;
    // The PIN change carries the access token: it must not even be asked for.
    auto driver = makeDriver(JsonFormScope::changePin, std::nullopt, config);
    start(*driver);
    EXPECT_TRUE(server_.requests().empty()) << base.toStdString();
    // The server's log alone is not enough: a request the engine did perform might never become
    // readable to the server, for instance plain HTTP sent to its HTTPS port. The engine's own
    // record shows whether one was started.
    for (const auto& request :
         standinControl({{"command", "status"}}).value("requests").toArray()) {
      const int id = request.toObject().value("eventId").toInt();
      EXPECT_NE(id, 147) << base.toStdString();  // no request performed
      EXPECT_NE(id, 224) << base.toStdString();  // no token taken out
    }
    ASSERT_EQ(popups_.size(), 1u) << base.toStdString();
    EXPECT_EQ(popups_[0].message, QStringLiteral("Something went wrong!"));
    EXPECT_FALSE(driver->state().isLoading);
  }
}

TEST_F(IdpFlowTest, AnUnreadableErrorTextOfAFieldShowsItsPopupAndEndsNothing) {
  // The field's error texts pass the form's reading; read when Next is pressed, they must not
  // throw out of the button's handler.
  const QString fields = QStringLiteral(
      R"([{"key":"mail","type":"text","attributes":{"regex":"@"},"error":{"title":{"de":5},)"
      R"("errorMessage":{"fr":true},"buttons":[]}}])");
  cannedPage("/t/form", "/t/post", formJson("v", fields));
  auto driver = makeDriver(JsonFormScope::login);
  (void)driver->getJsonData(url("/t/form"));
  waitIdle(*driver);
  ASSERT_EQ(formIdOf(*driver), QStringLiteral("v"));
  // The submit fails the regex check, since "no-at" has no @, and that is the moment the error
  // texts are read. In the application this runs inside a Qt event handler, and Qt does not
  // support exceptions that leave one.
  EXPECT_NO_THROW(fillAndSubmit(*driver, {{"mail", "no-at"}}));
  ASSERT_EQ(popups_.size(), 1u);
  EXPECT_EQ(popups_[0].title, QStringLiteral("Error"));
  EXPECT_EQ(popups_[0].message, std::nullopt);
  EXPECT_TRUE(requestsTo("/t/post").empty());
}

}  // namespace
}  // namespace rododez::testing
