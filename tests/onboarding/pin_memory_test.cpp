// A PIN typed into the onboarding flow's PIN page leaves no copy of itself in the process's memory
// once the flow has handed back its activation code and its page and state machine have gone: the
// real pages, state machine and repository, with the onboarding server's pages answered in-process
// by the engine the repository sends through (so no server or HTTP client of the test's own holds
// a copy). The PIN is known to the test only masked and is typed one key at a time.

#include "bridge/cx_event_builder/pin_texts.h"
#include "fakes/event_loop.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/memory_search.h"
#include "onboarding/trellu/route/trl_router_module.h"
#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "shell/screens/screens_test_support.h"
#include "shell/startup/fake_repo.h"

#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::testing::onboarding_pin_memory {
namespace {

using namespace onboarding;
using shell::testing::RootFixture;
using shell::testing::settle;

constexpr auto kPin = masked("Espe5Ulme9Kiefer3Tanne7Linde");

const QString kBase = QStringLiteral("https://onboarding.skelmar-bank.example/onboarding/t1");

QByteArray page(const QString& action, const QString& before = {}) {
  return (QStringLiteral("<!DOCTYPE html><html><body>") + before +
          QStringLiteral(R"(<form id="main-form" method="post" action=")") + action +
          QStringLiteral(R"("></form></body></html>)"))
      .toUtf8();
}

QByteArray startPage() {
  const QString config = QString::fromUtf8(
      QJsonDocument(FakeOnboardingServer::pageConfig()).toJson(QJsonDocument::Compact));
  return page(kBase + QStringLiteral("/username"),
              QStringLiteral(R"(<input type="hidden" class="trlData hidden" value=")") +
                  config.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")) +
                  QStringLiteral(R"(">)"));
}

// The final redirect's location, with the activation code in the token's payload.
QString finalLocation() {
  const auto part = [](const QByteArray& json) {
    return QString::fromLatin1(
        json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  return QStringLiteral("rododez://onboarding/done#access_token=") +
         part(R"({"alg":"RS256","typ":"JWT"})") + QLatin1Char('.') +
         part(R"({"sub":"ANNA","activation_code":"ACT-5150"})") +
         QStringLiteral(".c2ln&token_type=bearer&expires_in=300");
}

// The onboarding server's side of the flow, answered where the engine would perform the
// requests: no verification after the PIN, straight to the activation code. What the engine would
// have sent is overwritten once looked at, as the engine does.
std::shared_ptr<shell::testing::FakeRepo> cannedEngine(bool& pinArrived) {
  auto engine = std::make_shared<shell::testing::FakeRepo>();
  engine->http = [&pinArrived](bridge::HttpRequestModel& request) {
    bridge::HttpResponseModel response;
    response.status = bridge::HttpResponseStatus::success;
    response.statusCode = 200;
    response.headers = QList<bridge::HttpResponseHeader>{};
    if (request.url.endsWith(QLatin1String("/start"))) {
      response.body = startPage();
    } else if (request.url.endsWith(QLatin1String("/username"))) {
      response.body = page(kBase + QStringLiteral("/pin"));
    } else if (request.url.endsWith(QLatin1String("/pin"))) {
      pinArrived = containsSecret(request.body.value_or(QString()), kPin);
      response.body = page(kBase + QStringLiteral("/final"));
    } else {
      response.statusCode = 302;
      response.headers->append({QStringLiteral("location"), finalLocation()});
    }
    if (request.body) bridge::overwrite(*request.body);
    return bridge::RepoResult<bridge::HttpResponseModel>(std::move(response));
  };
  return engine;
}

TEST(OnboardingPinMemory, NoPinStaysInMemoryAfterTheFlowHasEnded) {
  bool pinArrived = false;
  QList<std::pair<QString, QString>> handedBack;
  {
    platform::ManualClock clock;
    auto repo =
        std::make_shared<TrelluRepoImpl>(kBase + QStringLiteral("/start"), cannedEngine(pinArrived),
                                         bridge::httpRequestConstantBytes());
    auto bloc = makeTrelluBloc(repo, &clock);
    bloc->add(StartActivation{});
    ASSERT_TRUE(runUntil([&] { return stateAs<GetUsername>(bloc->state()) != nullptr; }));

    auto ui = std::make_unique<RootFixture>();
    TrlRouterModule::install(*ui->router);
    TrelluRouteArgs args;
    args.bloc = bloc;
    args.images = ImagesModel::fromBundle();
    args.strings = StringsModel::fromMessages();
    args.onReceivedActivationCode = [&handedBack](const QString& code, const QString& username) {
      handedBack.append({code, username});
    };
    args.loadingPopupText = QStringLiteral("Activation");
    args.secondaryLoadingPopupText = QStringLiteral("In progress");
    ASSERT_TRUE(ui->router->push(TrelluRoute(args)));
    settle();
    const auto input = [&ui]() -> QLineEdit* {
      auto* host = widgetOf<TrelluPage>(&ui->navigator());
      if (host == nullptr || host->currentPage() == nullptr) return nullptr;
      return host->currentPage()->findChild<QLineEdit*>(QStringLiteral("input"));
    };
    ASSERT_NE(input(), nullptr);
    input()->setFocus();
    QTest::keyClicks(input(), QStringLiteral("ANNA"));
    QTest::keyClick(input(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] {
      settle();
      const auto* pin = stateAs<GetPin>(bloc->state());
      return pin != nullptr && !pin->isLoading && input() != nullptr;
    }));

    input()->setFocus();
    typeSecret(input(), kPin);
    QTest::keyClick(input(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] {
      settle();
      return !handedBack.isEmpty();
    }));
    EXPECT_TRUE(pinArrived);
    EXPECT_EQ(handedBack.front(), (std::pair<QString, QString>{"ACT-5150", "ANNA"}));

    // The activation screen replaces the onboarding page and, when it goes, closes the machine.
    ui.reset();
    settle();
    bloc.reset();
    repo.reset();
    settle();
  }
  settle();

  const auto pin = findInOwnMemory(kPin);
  EXPECT_TRUE(pin.empty()) << describe(pin);
}

}  // namespace
}  // namespace rododez::testing::onboarding_pin_memory
