// A PIN and a one-time code typed into the identity provider's forms leave no copy of themselves
// in the process's memory once the flow has ended and its screen has gone: the real form screen,
// its controls and the flow driver, with the identity server's pages answered in-process by the
// service the driver sends through (so no server or HTTP client of the test's own holds a copy).
// The secrets are known to the test only masked and are typed one key at a time.

#include "bridge/cx_event_builder/pin_texts.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/kit_enabled.h"
#include "fakes/memory_search.h"
#include "framework/route/navigator.h"
#include "idp/headless_v2/headless_v2_service.h"
#include "idp/headless_v2/ui/headless_v2_screen.h"
#include "kit/buttons/wla_primary_button.h"
#include "shell/core/services/app_size_service.h"

#include "core_identity_tokens_objects.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::testing::idp_pin_memory {
namespace {

constexpr auto kPin = masked("Tanne4Birke8");
constexpr auto kCode = masked("731946");

const QString kOrigin = QStringLiteral("https://idp.skelmar-bank.example");
const QString kRedirect = QStringLiteral("https://rododez.skelmar-bank.example/callback");

QByteArray pinForm() {
  return QByteArrayLiteral(R"({"formId":"login-form","formInputs":[)"
                           R"({"key":"userIdentity","type":"text","name":{"en":"E-mail"}},)"
                           R"({"key":"pin","type":"password","name":{"en":"PIN"}}],)"
                           R"("formDisplayButtons":[{"text":{"en":"Next"},"action":"submit"}]})");
}

QByteArray codeForm() {
  return QByteArrayLiteral(
      R"({"formId":"otp-form","formInputs":[)"
      R"({"key":"otp","type":"otp","placeholder":{"en":"Code"},"attributes":{"maxLength":6}}]})");
}

// The identity server's side of the flow: the pages, and whether the PIN and the code arrived in
// the posts. What the engine would have sent is overwritten once looked at, as the engine does.
class CannedService : public idp::HeadlessV2Service {
 public:
  explicit CannedService(idp::FormTextConfigModel texts)
      : HeadlessV2Service(nullptr, QStringLiteral("skelmar"), std::move(texts)) {}

  QCoro::Task<bridge::RepoResult<bridge::HttpResponseModel>> sendHttpRequest(
      bridge::HttpRequestModel request) override {
    bridge::HttpResponseModel response;
    response.status = bridge::HttpResponseStatus::success;
    response.statusCode = 200;
    response.headers = QList<bridge::HttpResponseHeader>{};
    const QString body = request.body.value_or(QString());
    ++requests;
    lastUrl = request.url;
    if (request.url.endsWith(QLatin1String("/post-pin"))) {
      pinArrived = containsSecret(body, kPin);
      response.body = FakeIdpServer::page(kOrigin + QStringLiteral("/post-code"), codeForm());
    } else if (request.url.endsWith(QLatin1String("/post-code"))) {
      codeArrived = containsSecret(body, kCode);
      response.statusCode = 302;
      response.headers->append(
          {QStringLiteral("location"), kRedirect + QStringLiteral("?code=granted")});
    } else {
      response.body = FakeIdpServer::page(kOrigin + QStringLiteral("/post-pin"), pinForm());
    }
    if (request.body) bridge::overwrite(*request.body);
    co_return response;
  }

  QCoro::Task<std::shared_ptr<const events::GetVyrClientDataResultEventT>> getClientData()
      override {
    co_return std::make_shared<events::GetVyrClientDataResultEventT>();
  }

  QCoro::Task<std::optional<QString>> getAccessToken() override { co_return std::nullopt; }

  int requests = 0;
  QString lastUrl;
  bool pinArrived = false;
  bool codeArrived = false;
};

template <std::size_t N>
void typeInto(QWidget* view, const char* name, const MaskedSecret<N>& secret) {
  auto* edit = view->findChild<QLineEdit*>(QLatin1String(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setFocus();
  typeSecret(edit, secret);
}

TEST(IdpPinMemory, NoPinOrCodeStaysInMemoryAfterTheFlowHasEnded) {
  shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
  idp::FormTextConfigModel texts{
      idp::NetworkPopup{QStringLiteral("No connection"), QStringLiteral("Check the network"),
                        QStringLiteral("Retry")},
      QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("This device was unlinked")};
  auto service = std::make_shared<CannedService>(texts);
  std::vector<std::optional<QString>> codes;
  {
    QWidget window;
    window.resize(432, 750);
    auto* navigator = new framework::Navigator(&window);
    navigator->resize(432, 750);
    navigator->setTransitionDuration(0);
    navigator->push(new QWidget, QStringLiteral("Base"));
    window.show();

    idp::HeadlessV2Screen::Params params;
    params.config.redirectUrl = kRedirect;
    params.config.baseAuthUrl = kOrigin + QStringLiteral("/auth");
    params.config.scope = QStringLiteral("openid");
    params.config.clientIds = {"login", "subsequent", "change", "forgot", "remove", "removeUser"};
    params.scope = idp::JsonFormScope::login;
    params.tenantId = QStringLiteral("skelmar");
    params.textConfig = texts;
    params.byteList = bridge::httpRequestConstantBytes();
    params.onUserPicked = [](const QString&) {};
    params.onSubsequentLogin = [] {};
    params.onSuccess = [&codes](idp::JsonFormScope, std::optional<QString>,
                                std::optional<QString> code,
                                idp::FlowEnd) { codes.push_back(std::move(code)); };
    params.navigator = navigator;
    params.service = service;
    auto* screen = new idp::HeadlessV2Screen(std::move(params));
    navigator->push(screen, QStringLiteral("FormRoute"));
    ASSERT_TRUE(runUntil(
        [&] { return screen->fieldViews().size() == 2 && !screen->driver().state().isLoading; }));
    settle();

    const auto views = screen->fieldViews();
    auto* mail = views[0]->findChild<QLineEdit*>(QStringLiteral("FieldInput"));
    ASSERT_NE(mail, nullptr);
    mail->setFocus();
    QTest::keyClicks(mail, QStringLiteral("anna@example.com"));
    typeInto(views[1], "FieldInput", kPin);
    // Shown in clear once, as the customer may.
    auto* eye = views[1]->findChild<QAction*>(QStringLiteral("RevealAction"));
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    (void)window.grab();
    eye->trigger();
    ASSERT_FALSE(screen->bottomButtons().isEmpty());
    ASSERT_TRUE(runUntil([&] { return kitEnabled(screen->bottomButtons().front()); }));
    // What the Next button runs.
    screen->driver().validateAndSubmit(screen->driver().state().formFields,
                                       screen->driver().state().forms);
    ASSERT_TRUE(runUntil([&] {
      return service->pinArrived && !screen->driver().state().isLoading;
    })) << service->requests
        << " " << service->lastUrl.toStdString() << " loading "
        << screen->driver().state().isLoading << " enabled "
        << kitEnabled(screen->bottomButtons().front());
    settle();

    ASSERT_EQ(screen->fieldViews().size(), 1);
    typeInto(screen->fieldViews()[0], "OtpInput", kCode);
    ASSERT_TRUE(runUntil([&] { return !codes.empty(); }));
    EXPECT_TRUE(service->codeArrived);
    EXPECT_EQ(codes.front(), QStringLiteral("granted"));

    // The host closes the screen once the flow has ended.
    navigator->pop();
    settle();
  }
  settle();
  service.reset();

  const auto pin = findInOwnMemory(kPin);
  EXPECT_TRUE(pin.empty()) << describe(pin);
  const auto code = findInOwnMemory(kCode);
  EXPECT_TRUE(code.empty()) << describe(code);
}

}  // namespace
}  // namespace rododez::testing::idp_pin_memory
