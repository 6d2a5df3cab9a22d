// The onboarding repository against the fake onboarding server, through the real transport and
// the stand-in engine, which performs every request over HTTPS.

#include <QCoroTask>
#include <QRegularExpression>
#include <QUrlQuery>
#include <functional>

#include "fakes/event_loop.h"
#include "onboarding/onboarding_fixture.h"
#include "onboarding/trellu_domain/failures.h"
#include "onboarding/trellu_domain/usecases/trellu_usecases.h"

namespace rododez::testing {
namespace {

using onboarding::BackendFailure;
using onboarding::HttpRequestTimeoutFailure;
using onboarding::TrelluEventFailure;
using onboarding::TrelluRepoImpl;
using Branch = FakeOnboardingServer::Branch;
using Received = FakeOnboardingServer::Received;

// Runs an event loop until the task has finished and returns its value, so a test can call the
// repository step by step. For the repository that value is a result: testing it as a bool tells
// whether the call succeeded, not what it returned. A bool carried inside needs a dereference, as
// in EXPECT_TRUE(*done).
template <typename T>
T run(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// Reads a form body back into its fields. The map forgets the order and keeps the last of several
// fields with the same name, so cases where the order or the exact encoding counts compare the raw
// body instead.
QMap<QString, QString> fieldsOf(const Received& request) {
  QMap<QString, QString> fields;
  for (const auto& [name, value] :
       QUrlQuery(QString::fromUtf8(request.body)).queryItems(QUrl::FullyDecoded)) {
    fields.insert(name, value);
  }
  return fields;
}

// Walks the conversation up to a step, asserting every step on the way.
void toPin(TrelluRepoImpl& repo) {
  // An assertion in these helpers ends the helper alone. The calling test goes on, so it has to
  // ask HasFatalFailure() after the walk, as the table tests do.
  ASSERT_TRUE(run(repo.getPages()));
  ASSERT_TRUE(run(repo.submitUsername(QStringLiteral("ANNA"))));
}
// Submits the PIN and no more. On the direct or letter branch there are no devices to choose from
// afterwards, and the cases with Branch::direct use the helper just the same.
void toChoices(TrelluRepoImpl& repo) {
  toPin(repo);
  ASSERT_TRUE(run(repo.submitPin({"1", "2", "3", "4"})));
}
void toWaiting(TrelluRepoImpl& repo) {
  toChoices(repo);
  // 42 is the id of the first device in the fake's list. The status is compared as well, because a
  // refused trigger also comes back as a successful result.
  const auto sent = run(repo.sendTransaction(QStringLiteral("42")));
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->transactionStatus, QStringLiteral("CREATE_TRANSACTION_SUCCESS"));
}
void toNonce(TrelluRepoImpl& repo) {
  toWaiting(repo);
  // A single check has to bring the nonce, so a case that uses this helper sets pollsBeforeNonce
  // to 1.
  const auto first = run(repo.checkTransactionStatus(QStringLiteral("validate")));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->value_or("<none>"), QStringLiteral("nonceScreen"));
}

// One row of the table. configure, reach and checkRequest may be null and are then skipped;
// operate is called without a check and has to be set. Method and path describe the last request
// the operation sends, which matters where one call sends two.
struct OperationCase {
  const char* name;
  std::function<void(FakeOnboardingServer::Switches&)> configure;
  std::function<void(TrelluRepoImpl&)> reach;
  // Runs the operation and checks its value.
  std::function<void(TrelluRepoImpl&)> operate;
  const char* method;
  const char* path;
  std::function<void(const Received&)> checkRequest;
};

class TrelluRepoTest : public OnboardingWorld {};

TEST_F(TrelluRepoTest, EveryOperationAgainstTheServer) {
  const OperationCase cases[] = {
      {"getPages", nullptr, nullptr,
       [](TrelluRepoImpl& repo) {
         const auto config = run(repo.getPages());
         ASSERT_TRUE(config);
         // Both sides come from the same JSON: one travelled through the server and the transport,
         // the other is parsed directly.
         EXPECT_EQ(*config,
                   onboarding::PageConfigModel::fromJson(FakeOnboardingServer::pageConfig()));
         // The cookie string ends with a semicolon after the last pair, and the tests rely on that
         // form. The session number is matched as digits, since it is not fixed.
         EXPECT_TRUE(QRegularExpression("^sid=\\d+; lang=en;$").match(repo.cookie()).hasMatch())
             << repo.cookie().toStdString();
       },
       "GET", "/onboarding/t1/start",
       [](const Received& r) {
         // A new repository has received no cookie yet, so its first request must go out without
         // one.
         EXPECT_TRUE(r.cookie.isEmpty());
         EXPECT_EQ(r.userAgent, QStringLiteral("Desktop WINDOWS QUORVANVYR/2"));
         EXPECT_FALSE(r.acceptLanguage.isEmpty());
       }},
      {"submitUsername", nullptr, [](TrelluRepoImpl& repo) { ASSERT_TRUE(run(repo.getPages())); },
       [](TrelluRepoImpl& repo) {
         // The value is built to break a body that is put together without encoding: the server
         // would then read a user name " A" and a separate PIN field. The blanks at both ends show
         // that the repository does not trim; tidying the input is done on the page.
         const auto done = run(repo.submitUsername(QStringLiteral(" A&pin=1 B ")));
         ASSERT_TRUE(done);
         EXPECT_TRUE(*done);
       },
       "POST", "/onboarding/username",
       [](const Received& r) {
         // Percent-encoded: the value stays one field with its blanks and "&".
         EXPECT_EQ(fieldsOf(r), (QMap<QString, QString>{{"username", " A&pin=1 B "}}));
         EXPECT_TRUE(r.cookie.startsWith("sid=")) << r.cookie.toStdString();
       }},
      {"submitPin", nullptr, toPin,
       [](TrelluRepoImpl& repo) {
         // The PIN arrives in pieces and is joined without a separator: "1", "+", "3", "4" goes
         // out as "1+34".
         const auto result = run(repo.submitPin({"1", "+", "3", "4"}));
         ASSERT_TRUE(result);
         ASSERT_EQ(result->devices.size(), 3);
         EXPECT_EQ(result->devices[0].id, QStringLiteral("42"));
         EXPECT_EQ(result->devices[0].title, QStringLiteral("Phone of Anna"));
         EXPECT_EQ(result->devices[0].description, QStringLiteral("Registered 2025"));
         // The entries do not all stand for devices: the second is recognised by its type, the
         // third by its id "letter".
         EXPECT_EQ(result->devices[1].type, onboarding::TRLDeviceType::creditCard);
         EXPECT_EQ(result->devices[2].id, QStringLiteral("letter"));
         EXPECT_FALSE(result->letterFormFound);
       },
       "POST", "/onboarding/pin",
       [](const Received& r) { EXPECT_EQ(fieldsOf(r).value("pin"), QStringLiteral("1+34")); }},
      {"submitPin behind the loader form",
       [](auto& s) {
         s.loaderForm = true;
         s.branch = Branch::letter;
       },
       toPin,
       [](TrelluRepoImpl& repo) {
         // One call, two requests: the PIN is answered with a loader form, which the repository
         // submits by itself. The result comes from the answer to that second request, and the
         // loader is therefore the last request seen.
         const auto result = run(repo.submitPin({"9"}));
         ASSERT_TRUE(result);
         EXPECT_TRUE(result->devices.isEmpty());
         EXPECT_TRUE(result->letterFormFound);
       },
       "POST", "/onboarding/loader",
       [](const Received& r) { EXPECT_EQ(r.body, QByteArray("loader=true")); }},
      {"submitCard", nullptr, [](TrelluRepoImpl& repo) { toChoices(repo); },
       [](TrelluRepoImpl& repo) {
         // The arguments are the number, then the same number for one card type and for the other.
         // The type that is not used is still sent, as an empty field. The call first posts the
         // choice and then the card, so the last request is the card.
         const auto done = run(repo.submitCard("1234-5678", "1234-5678", ""));
         ASSERT_TRUE(done);
         EXPECT_TRUE(*done);
       },
       "POST", "/onboarding/card",
       [](const Received& r) {
         EXPECT_EQ(fieldsOf(r), (QMap<QString, QString>{{"cardType", "on"},
                                                        {"cardNumber", "1234-5678"},
                                                        {"cardNumberMaster", "1234-5678"},
                                                        {"cardNumberVisa", ""}}));
       }},
      {"sendLetter", nullptr, toChoices,
       [](TrelluRepoImpl& repo) {
         const auto done = run(repo.sendLetter(QStringLiteral("letter")));
         ASSERT_TRUE(done);
         EXPECT_TRUE(*done);
       },
       "POST", "/onboarding/choose",
       [](const Received& r) {
         // The raw body is compared, so the order of the fields and the empty cancel_login are
         // part of what is checked.
         EXPECT_EQ(r.body, QByteArray("type=2fa&cancel_login=&secret_answer=letter"));
       }},
      {"sendTransaction", nullptr, toChoices,
       [](TrelluRepoImpl& repo) {
         // This operation also takes two steps: it posts the choice and then the trigger, and the
         // checks below see the trigger.
         const auto sent = run(repo.sendTransaction(QStringLiteral("42")));
         ASSERT_TRUE(sent);
         EXPECT_EQ(*sent, (onboarding::SendTransactionResponseResult{"CREATE_TRANSACTION_SUCCESS",
                                                                     "30", "60"}));
       },
       "POST", "/onboarding/trigger",
       [](const Received& r) {
         EXPECT_EQ(r.body, QByteArray("status=trigger&deviceId=42&type=2fa_waiting"));
         EXPECT_FALSE(r.acceptLanguage.isEmpty());
       }},
      {"sendTransaction without time-out inputs", [](auto& s) { s.timeoutInputs = false; },
       toChoices,
       [](TrelluRepoImpl& repo) {
         const auto sent = run(repo.sendTransaction(QStringLiteral("42")));
         ASSERT_TRUE(sent);
         // If the page does not carry the time-outs, both fall back to "120", so a caller gets
         // values it can use in either case.
         EXPECT_EQ(sent->deviceTimeout, QStringLiteral("120"));
         EXPECT_EQ(sent->transactionTimeout, QStringLiteral("120"));
       },
       "POST", "/onboarding/trigger", nullptr},
      {"checkTransactionStatus while waiting", [](auto& s) { s.pollsBeforeNonce = 3; }, toWaiting,
       [](TrelluRepoImpl& repo) {
         // With pollsBeforeNonce at 3 the first check still gets "waiting"; the row below sets it
         // to 1 and the first check is answered with the nonce screen.
         const auto status = run(repo.checkTransactionStatus(QStringLiteral("validate")));
         ASSERT_TRUE(status);
         EXPECT_EQ(status->value_or("<none>"), QStringLiteral("waiting"));
       },
       "GET", "/onboarding/status",
       [](const Received& r) { EXPECT_EQ(r.query, QStringLiteral("flow=2fa&refId=ref-1")); }},
      {"checkTransactionStatus ready", [](auto& s) { s.pollsBeforeNonce = 1; }, toWaiting,
       [](TrelluRepoImpl& repo) {
         const auto status = run(repo.checkTransactionStatus(QStringLiteral("validate")));
         ASSERT_TRUE(status);
         EXPECT_EQ(status->value_or("<none>"), QStringLiteral("nonceScreen"));
       },
       "GET", "/onboarding/status", nullptr},
      {"cancelTransaction", nullptr, toWaiting,
       [](TrelluRepoImpl& repo) {
         // Success is all that is asked of the result here; the request itself is checked below.
         const auto done = run(repo.cancelTransaction(QStringLiteral("canceltransaction")));
         ASSERT_TRUE(done);
       },
       "POST", "/onboarding/waiting",
       [](const Received& r) {
         // The cancel keeps the action's query as it is.
         EXPECT_EQ(r.query, QStringLiteral("session_code=w1&flow=2fa"));
         EXPECT_EQ(r.body, QByteArray("status=canceltransaction&type=2fa_waiting"));
       }},
      {"handlePoolerTimeout", nullptr, toWaiting,
       [](TrelluRepoImpl& repo) {
         // The order of the arguments is easy to mix up: status, device time-out, transaction
         // time-out, device id. With "60" and "30" the body has to read deviceTimeout=60 and
         // transactionTimeout=30.
         const auto done = run(repo.handlePoolerTimeout("twofaTimeout", "60", "30", "42"));
         ASSERT_TRUE(done);
       },
       "POST", "/onboarding/waiting",
       [](const Received& r) {
         // Unlike the cancel, which goes to the same path, this request leaves session_code out of
         // the query and keeps the flow alone.
         EXPECT_EQ(r.query, QStringLiteral("flow=2fa"));
         EXPECT_EQ(r.body, QByteArray("deviceTimeout=60&transactionTimeout=30&status=twofaTimeout"
                                      "&twoFaError=&userId=&deviceId=42&type=2fa_waiting"));
       }},
      {"submitNonceValue", [](auto& s) { s.pollsBeforeNonce = 1; }, toNonce,
       [](TrelluRepoImpl& repo) {
         ASSERT_TRUE(run(repo.submitNonceValue(QStringLiteral("NONCE1"))));
       },
       "POST", "/onboarding/nonce",
       [](const Received& r) {
         // The form wants the value twice, as data and as nonce.
         EXPECT_EQ(r.body, QByteArray("formStatus=2fa_validate_nonce&data=NONCE1&nonce=NONCE1"));
       }},
      {"getActivationCode", [](auto& s) { s.branch = Branch::direct; }, toChoices,
       [](TrelluRepoImpl& repo) {
         // The address of the next step is noted before the call, because asking for the code must
         // not move the conversation on.
         const QString actionBefore = repo.actionUrl().value_or("");
         const auto code = run(repo.getActivationCode());
         ASSERT_TRUE(code);
         EXPECT_EQ(code->value_or("<none>"), QStringLiteral("ACT-7788"));
         EXPECT_EQ(repo.actionUrl().value_or(""), actionBefore);
       },
       "POST", "/onboarding/final", [](const Received& r) { EXPECT_TRUE(r.body.isEmpty()); }},
      {"getActivationCode without a token",
       [](auto& s) {
         s.branch = Branch::direct;
         s.noActivationCode = true;
       },
       toChoices,
       [](TrelluRepoImpl& repo) {
         const auto code = run(repo.getActivationCode());
         ASSERT_TRUE(code);
         // A final page without a code is no failure: the result holds an empty optional. A caller
         // has to check both the result and the optional before reading the code.
         EXPECT_EQ(*code, std::nullopt);
       },
       "POST", "/onboarding/final", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from default switches and a new repository, so neither settings nor cookies
    // carry over from the row before.
    FakeOnboardingServer::Switches switches;
    if (c.configure) c.configure(switches);
    server_->setSwitches(switches);
    auto repo = newRepository();
    if (c.reach) c.reach(*repo);
    // Ends the whole test if the walk failed, since the operation would otherwise run from the
    // wrong step and report misleading errors.
    if (::testing::Test::HasFatalFailure()) return;
    // Forgets the requests of the walk, so the ones inspected below come from the operation alone.
    server_->clearReceived();
    c.operate(*repo);
    const auto received = server_->received();
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received.last().method, QString::fromLatin1(c.method));
    EXPECT_EQ(received.last().path, QString::fromLatin1(c.path));
    if (c.checkRequest) c.checkRequest(received.last());
  }
}

// The use-case objects are temporaries, while the conversation with its cookies and its next
// address lives in the shared repository. That is why the PIN can follow the user name although
// another object submits it.
TEST_F(TrelluRepoTest, UseCasesHandTheRepositoryAnswersOn) {
  auto repo = newRepository();
  const auto config = run(onboarding::GetPages(repo).call({}));
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->pages->username);
  ASSERT_TRUE(run(onboarding::SubmitUsername(repo).call({QStringLiteral("ANNA")})));
  const auto pin = run(onboarding::SubmitPin(repo).call({{"1", "2"}}));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->devices.size(), 3);
  EXPECT_EQ(server_->lastSession().value("pin").toString(), QStringLiteral("12"));
}

TEST_F(TrelluRepoTest, CookiesAreReplacedByNameAndOnlyGoToTheStartServer) {
  auto repo = newRepository();
  toChoices(*repo);
  // Every answer renews "step"; it is kept once, with its latest value.
  const QString cookie = repo->cookie();
  // If cookies were appended and not replaced, the name would appear once for each answer so far.
  EXPECT_EQ(cookie.count(QStringLiteral("step=")), 1) << cookie.toStdString();
  EXPECT_TRUE(cookie.contains(QStringLiteral("step=pin;"))) << cookie.toStdString();
  EXPECT_TRUE(cookie.startsWith(QStringLiteral("sid="))) << cookie.toStdString();
  // A fresh start forgets the old conversation's cookies.
  ASSERT_TRUE(run(repo->getPages()));
  // getPages() begins a new conversation, so what the choices page left behind must be gone after
  // it.
  EXPECT_FALSE(repo->cookie().contains(QStringLiteral("step=")));
}

TEST_F(TrelluRepoTest, CredentialsGoOnlyToTheStartServer) {
  FakeOnboardingServer::Switches switches;
  switches.pinActionUrl =
      QStringLiteral("https://localhost:%1/onboarding/pin").arg(server_->port());
  server_->setSwitches(switches);
  auto repo = newRepository();
  toPin(*repo);
  const int before = engineHttpRequests();
  const auto result = run(repo->submitPin({"1", "2"}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is<TrelluEventFailure>());
  // The count has not moved, so the PIN was held back before the engine was asked and did not
  // merely fail on the way.
  EXPECT_EQ(engineHttpRequests(), before);
}

// A next step whose address a page's form points elsewhere.
struct ForeignStepCase {
  // The answer that points elsewhere can arrive during the walk or inside the operation. For the
  // PIN the walk has already received it and the operation is refused at once; for the loader and
  // the trigger the operation's first request is still allowed and its second is refused.
  const char* name;
  const char* foreignActionAt;  // the step whose answer points the form elsewhere
  std::function<void(FakeOnboardingServer::Switches&)> configure;
  std::function<void(TrelluRepoImpl&)> reach;
  // Runs the operation that should take the foreign step; gives whether it failed as refused.
  std::function<bool(TrelluRepoImpl&)> operate;
};

// Accepts TrelluEventFailure alone, so a time-out or an error document from the server does not
// pass for a refusal. An unreachable server and a failed TLS connection give this same failure,
// however, which is why the loop below also compares the requests sent with those received.
template <typename T>
bool refused(const onboarding::TrelluResult<T>& result) {
  return !result && result.error().template is<TrelluEventFailure>();
}

// Takes each step in turn as the one whose address leads away. A new step in the repository that
// posts to an address from a page needs a row here, with the answer that supplies this address in
// the second column.
TEST_F(TrelluRepoTest, EveryStepStaysOnTheStartServerOverHttps) {
  const ForeignStepCase cases[] = {
      {"the PIN", "username", nullptr, toPin,
       [](TrelluRepoImpl& repo) {
         return refused(run(repo.submitPin({"1", "2"})));
       }},
      {"the loader", "pin", [](auto& s) { s.loaderForm = true; }, toPin,
       [](TrelluRepoImpl& repo) {
         return refused(run(repo.submitPin({"1", "2"})));
       }},
      {"a device choice", "pin", nullptr, toChoices,
       [](TrelluRepoImpl& repo) { return refused(run(repo.sendTransaction("42"))); }},
      {"the letter", "pin", nullptr, toChoices,
       [](TrelluRepoImpl& repo) { return refused(run(repo.sendLetter("letter"))); }},
      {"the card choice", "pin", nullptr, toChoices,
       [](TrelluRepoImpl& repo) {
         return refused(run(repo.submitCard("1234-5678", "1234-5678", "")));
       }},
      {"the trigger", "choose", nullptr, toChoices,
       [](TrelluRepoImpl& repo) { return refused(run(repo.sendTransaction("42"))); }},
      {"a status check", "trigger", nullptr, toWaiting,
       [](TrelluRepoImpl& repo) { return refused(run(repo.checkTransactionStatus("validate"))); }},
      {"the status reference", "waiting", nullptr, toWaiting,
       [](TrelluRepoImpl& repo) { return refused(run(repo.checkTransactionStatus("validate"))); }},
      {"the time-out", "trigger", nullptr, toWaiting,
       [](TrelluRepoImpl& repo) {
         return refused(run(repo.handlePoolerTimeout("twofaTimeout", "60", "30", "42")));
       }},
      {"the cancel", "trigger", nullptr, toWaiting,
       [](TrelluRepoImpl& repo) {
         return refused(run(repo.cancelTransaction("canceltransaction")));
       }},
      {"the nonce", "status", [](auto& s) { s.pollsBeforeNonce = 1; }, toNonce,
       [](TrelluRepoImpl& repo) { return refused(run(repo.submitNonceValue("NONCE1"))); }},
      {"the request for the code after the nonce", "nonce", [](auto& s) { s.pollsBeforeNonce = 1; },
       [](TrelluRepoImpl& repo) {
         // The nonce has to be accepted first: its answer is what carries the address for the
         // final request.
         toNonce(repo);
         ASSERT_TRUE(run(repo.submitNonceValue("NONCE1")));
       },
       [](TrelluRepoImpl& repo) { return refused(run(repo.getActivationCode())); }},
      {"the request for the code after the PIN", "pin", [](auto& s) { s.branch = Branch::direct; },
       toChoices, [](TrelluRepoImpl& repo) { return refused(run(repo.getActivationCode())); }},
  };
  // The host includes the port, in the form in which the fake notes it for a request.
  const QString startHost = QStringLiteral("127.0.0.1:%1").arg(server_->port());
  // The port is the same in both, so a refusal can rest on nothing but the host name in the first
  // and the scheme in the second.
  const QString foreignOrigins[] = {
      QStringLiteral("https://localhost:%1").arg(server_->port()),  // another host
      QStringLiteral("http://127.0.0.1:%1").arg(server_->port()),   // without TLS
  };
  // Two origins by 13 rows make 26 conversations, each with its own repository.
  for (const QString& origin : foreignOrigins) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " to " + origin.toStdString());
      FakeOnboardingServer::Switches switches;
      if (c.configure) c.configure(switches);
      // Set after configure, so a row cannot overwrite the step or the origin under test.
      switches.foreignActionAt = QString::fromLatin1(c.foreignActionAt);
      switches.foreignOrigin = origin;
      server_->setSwitches(switches);
      auto repo = newRepository();
      c.reach(*repo);
      if (::testing::Test::HasFatalFailure()) return;
      server_->clearReceived();
      // The engine's counter runs on through the walk, so the requests of the operation are found
      // as a difference.
      const int before = engineHttpRequests();
      EXPECT_TRUE(c.operate(*repo));
      // The refused step is the one the fake pointed elsewhere.
      EXPECT_TRUE(repo->actionUrl().value_or("").startsWith(origin));
      // Whatever the engine sent went to the start server: nothing reached another host, and no
      // request went out that the start server did not receive (a plain-http one fails its TLS).
      const auto received = server_->received();
      // Worked through: for the PIN nothing is sent and nothing received, 0 and 0; for the trigger
      // the choice still goes out, 1 and 1. A request sent to the plain-http origin would raise
      // the left side only.
      EXPECT_EQ(engineHttpRequests() - before, received.size());
      for (const auto& r : received) EXPECT_EQ(r.host, startHost) << r.path.toStdString();
    }
  }
}

TEST_F(TrelluRepoTest, ACookieFromAnotherServerNeverJoinsTheConversation) {
  FakeOnboardingServer::Switches switches;
  // The same situation as the status check in the test above. Here the cookies are what counts, so
  // the result of the call is dropped on purpose.
  switches.foreignActionAt = QStringLiteral("trigger");
  switches.foreignOrigin = QStringLiteral("https://localhost:%1").arg(server_->port());
  server_->setSwitches(switches);
  auto repo = newRepository();
  toWaiting(*repo);
  (void)run(repo->checkTransactionStatus(QStringLiteral("validate")));
  // A cookie named "planted" must not be there after the check, and the conversation's own sid
  // must still be in front: turning the step down may not cost the cookies gathered before.
  EXPECT_FALSE(repo->cookie().contains(QStringLiteral("planted"))) << repo->cookie().toStdString();
  EXPECT_TRUE(repo->cookie().startsWith(QStringLiteral("sid="))) << repo->cookie().toStdString();
}

// expected is a function because the failures are compared in two ways: some by equality, the
// server's error by the text inside it.
struct FailureCase {
  const char* name;
  std::function<void(FakeOnboardingServer::Switches&)> configure;
  int engineStatus;  // -1: none scripted
  std::function<bool(const domain::Failure&)> expected;
};

TEST_F(TrelluRepoTest, FailuresOfTheSteps) {
  const FailureCase cases[] = {
      {"error document", [](auto& s) { s.errorAtStep = "pin"; }, -1,
       [](const domain::Failure& f) {
         // as() gives null for another kind of failure, so the type is tested before the error
         // document is read. The text is then picked by language, here "en".
         const auto* backend = f.as<BackendFailure>();
         return backend != nullptr &&
                onboarding::desktopText(backend->jsonError().errorMsg, "en") ==
                    QStringLiteral("The server refused this step.");
       }},
      {"engine time-out", nullptr, 4,
       [](const domain::Failure& f) { return f == HttpRequestTimeoutFailure(); }},
      {"server not reachable", nullptr, 1,
       [](const domain::Failure& f) { return f == TrelluEventFailure(); }},
      {"TLS failure", nullptr, 2,
       [](const domain::Failure& f) { return f == TrelluEventFailure(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOnboardingServer::Switches switches;
    if (c.configure) c.configure(switches);
    server_->setSwitches(switches);
    auto repo = newRepository();
    toPin(*repo);
    // Scripted after the walk, so that the status meets the PIN request and not one of the steps
    // before it. Zero would count as scripted too; -1 is the value that leaves the engine alone.
    if (c.engineStatus >= 0) scriptHttpStatus(c.engineStatus);
    const auto result = run(repo->submitPin({"1"}));
    ASSERT_FALSE(result);
    EXPECT_TRUE(c.expected(result.error()));
  }
}

TEST_F(TrelluRepoTest, AnUnreadableConfigurationFailsTheFetch) {
  FakeOnboardingServer::Switches switches;
  switches.malformedConfig = true;
  server_->setSwitches(switches);
  // The repository is a temporary here. It lives until the end of the full expression, so it
  // outlasts the wait inside run().
  const auto result = run(newRepository()->getPages());
  ASSERT_FALSE(result);
  const auto* failure = result.error().as<TrelluEventFailure>();
  ASSERT_NE(failure, nullptr);
  // The failure has to carry a message, so that the cause of an unreadable configuration can be
  // told; its wording is left open.
  EXPECT_TRUE(failure->message().has_value());
}

TEST_F(TrelluRepoTest, TheFinalPagesErrorInPlaceOfACode) {
  FakeOnboardingServer::Switches switches;
  switches.branch = Branch::direct;
  switches.errorAtStep = QStringLiteral("final");
  server_->setSwitches(switches);
  auto repo = newRepository();
  toChoices(*repo);
  const auto code = run(repo->getActivationCode());
  // An error document on the final page is a failure, whereas a final page that merely lacks the
  // code gives a successful result with an empty optional. The two must stay distinct for the
  // caller.
  ASSERT_FALSE(code);
  const auto* backend = code.error().as<BackendFailure>();
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(onboarding::desktopText(backend->jsonError().errorMsg, "en"),
            QStringLiteral("The server refused this step."));
}

TEST_F(TrelluRepoTest, AnotherTriggerStatusIsHandedOn) {
  FakeOnboardingServer::Switches switches;
  switches.triggerFails = true;
  server_->setSwitches(switches);
  auto repo = newRepository();
  toChoices(*repo);
  const auto sent = run(repo->sendTransaction(QStringLiteral("42")));
  // The call succeeds although the trigger did not: the status is handed on as a value. Whoever
  // uses the result has to compare transactionStatus before waiting for the device.
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->transactionStatus, QStringLiteral("CREATE_TRANSACTION_FAILED"));
}

}  // namespace
}  // namespace rododez::testing

namespace rododez::testing {
namespace {

// A step of two requests whose run ends while the first answer is on its way (the onboarding
// screen has gone): the second request, which carries the card number, is never sent.
TEST_F(TrelluRepoTest, AnEndedRunSendsNothingMore) {
  auto repo = newRepository();
  toChoices(*repo);
  // Drops the requests of the walk, so the loop at the end sees this run alone.
  server_->clearReceived();
  // Holds back the answer to the choice, the first of the two requests that submitCard() makes.
  server_->hostile().arm(QStringLiteral("choose"), HostileAnswer::afterScreenGone);
  // Stays empty until the run has finished, which is how the test tells an ended run from one that
  // hangs.
  std::optional<onboarding::TrelluResult<bool>> result;
  // run() would block until the end, but the test has to act while the answer is held back, so the
  // task is started as a coroutine of its own. The lambda and the task it returns are kept in
  // named variables: the coroutine uses the lambda's captures after its first suspension, and a
  // temporary would be gone by then.
  auto runner = [&]() -> QCoro::Task<void> {
    auto task = repo->submitCard("1234-5678", "1234-5678", "");
    result = co_await std::move(task);
  };
  auto running = runner();
  ASSERT_TRUE(runUntil([] { return server_->hostile().holding(); }));
  // The conversation has to end before the answer is released. In the other order the run could
  // take the answer and go on to send the card number.
  repo->endConversation();
  server_->hostile().release();
  // An ended run still has to complete, so that whoever awaits it is not left hanging.
  ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
  // The cast asks the result whether the call succeeded, not for the bool it may carry: ending the
  // conversation has to come back as a failure.
  EXPECT_FALSE(static_cast<bool>(*result));
  for (const Received& received : server_->received()) {
    EXPECT_NE(received.path, QStringLiteral("/onboarding/card"));
  }
}

}  // namespace
}  // namespace rododez::testing
