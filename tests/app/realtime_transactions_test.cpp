// Payments on real timers: the whole program in-process (offscreen, real widgets, the stand-in
// engine) with every wait of the program on the system clock and the engine's own clock running,
// as a customer has them. Per variant (a PIN login; an identity-provider login against the fake
// identity server) and per presentation of the transaction panels (bottom sheet, dialog): payments
// in a row answered on the real panel with the mouse and the keyboard, one left to time out, one
// pushed during a display message, one that runs out behind one, one queued behind another. A
// result must be on screen within a bound a busy machine meets (the fault guarded is a result that
// never comes: a timer that woke a little early and a state machine that found its moment not yet
// passed), and never before its delay. Each case prints how late its results came after the delay.

#include "account/features/login/ui/login_page.h"
#include "app/application.h"
#include "core_transactions_objects.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/kit_enabled.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "idp/idp_program.h"
#include "idp/idp_screens.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "platform/clock.h"
#include "platform/unhandled_error.h"
#include "shell/archive_builder.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace rododez::app {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using testing::runUntil;
using testing::scaledWait;
using testing::standinControl;

// When the program shows what, written here rather than read from the program, so that a wrong
// constant there fails the test instead of moving it.
// An engine's end is shown this long after it reached the program.
constexpr std::chrono::milliseconds kResultDelay{500};
// After a declined payment's end the next one starts only once no repeat of that end can come.
constexpr std::chrono::seconds kRepeatWindow{2};
// An unanswered payment on screen is shown timed out by this long after its time has run out (the
// sheet once the engine's own time-out is overdue, the dialog a second after its count-down's 0).
constexpr std::chrono::seconds kTimeOutShownWithin{2};

// Bounds of real work that a busy two-core machine meets, for this tree. They only fail a program
// that leaves something undone; how late a result really came is printed.
// From the answer to its result on screen (the engine's round trip and the result delay).
constexpr auto kResultWithin = scaledWait(3s);
// From a banner, or the close of what came before, to the next payment's panel.
constexpr auto kPanelWithin = kRepeatWindow + scaledWait(3s);
// From a close to nothing of ours left on screen, or from a due moment to what it shows.
constexpr auto kScreenWithin = scaledWait(2s);

constexpr int kPaymentsInARow = 30;
// Short time-outs, in seconds: a payment left to run out, and a display message that outlasts it.
constexpr int kShortTimeout = 2;
constexpr int kMessageSeconds = 3;

struct Case {
  const char* variant;  // "vokas": PIN login; "zephon": identity-provider login
  const char* tmsType;  // the presentation the feature configuration asks for
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.variant << ' ' << c.tmsType; }

// The customer presses a control with the mouse, or gives it the focus and presses a key.
enum class Way { mouse, returnKey, spaceKey };
constexpr Way kWays[] = {Way::mouse, Way::returnKey, Way::spaceKey};

void press(QWidget* control, Way way) {
  if (way == Way::mouse) {
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    return;
  }
  control->setFocus(Qt::TabFocusReason);
  QTest::keyClick(control, way == Way::returnKey ? Qt::Key_Return : Qt::Key_Space);
}

// A payment's text: each one of its own, so a panel tells whose it is.
QString paymentText(int number) {
  return QStringLiteral(
             R"({"transactionid":"RT-%1","introduction1_en":"Please confirm",)"
             R"("authorizationHeader_en":"Payment",)"
             R"("authorizationData_en":[{"key":"Recipient","valueText":"Muster AG"}],)"
             R"("dataSummary_en":[{"key":"Amount","valueAmount":{"currency":"EUR","value":"%2",)"
             R"("precision":2}}]})")
      .arg(number)
      .arg(1000 + number);
}

QString messageText(const char* nonce) {
  return QStringLiteral(R"({title: "Login", nonce: "%1", instruction: "Scan it", timeout: %2})")
      .arg(QLatin1String(nonce))
      .arg(kMessageSeconds);
}

// The archive the program reads: the variant's sample where it presents the panels as asked, else
// the same files packed again with the feature configuration's `tmsType` changed, in `folder`.
QString archiveFor(const Case& c, const QTemporaryDir& folder) {
  const QString assets = QStringLiteral(RODODEZ_SOURCE_ASSETS_DIR);
  const QString variant = QString::fromLatin1(c.variant);
  const QString tmsType = QString::fromLatin1(c.tmsType);
  QFile feature(assets + QStringLiteral("/config/%1/feature_config.json").arg(variant));
  if (!feature.open(QIODevice::ReadOnly)) return {};
  QJsonObject json = QJsonDocument::fromJson(feature.readAll()).object();
  if (json.value(QStringLiteral("tmsType")).toString() == tmsType)
    return QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/%1/localize").arg(variant);
  json.insert(QStringLiteral("tmsType"), tmsType);
  const QString config = QStringLiteral("assets/nyx_sdk_config");
  QMap<QString, QByteArray> files =
      shell::test::filesBelow(assets + QStringLiteral("/images"), QStringLiteral("assets"));
  files.insert(shell::test::filesBelow(assets + QStringLiteral("/config/shared"), config));
  files.insert(shell::test::filesBelow(assets + QStringLiteral("/config/") + variant, config));
  files.insert(config + QStringLiteral("/feature_config.json"), QJsonDocument(json).toJson());
  QFile archive(folder.filePath(QStringLiteral("localize")));
  if (!archive.open(QIODevice::WriteOnly)) return {};
  archive.write(shell::test::encrypt(shell::test::makeZip(files), shell::test::buildKey(),
                                     shell::test::buildIv()));
  return archive.fileName();
}

// When the engine's confirmation requests and ends reached the program. The watch is offered each
// event in the same dispatch as the program's own listeners, whose streams hand it on to the state
// machine only afterwards: an end's result delay starts no sooner than its arrival here.
class EngineWatch final : public bridge::EventListener {
 public:
  struct Arrival {
    Steady::time_point at;
    QString text;  // a request's
  };

  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override {
    return typeid(event) == typeid(events::TransactionEndEventT) ||
           typeid(event) == typeid(events::DisplayConfirmationRequestEventT);
  }
  void onEventReceived(const std::shared_ptr<const events::EventT>& event) override {
    const Steady::time_point now = Steady::now();
    if (const auto* request =
            dynamic_cast<const events::DisplayConfirmationRequestEventT*>(event.get())) {
      requests.push_back({now, QString::fromStdString(request->text.value_or(std::string()))});
    } else {
      ends.push_back({now, {}});
    }
  }

  std::vector<Arrival> ends;
  std::vector<Arrival> requests;
};

double milliseconds(Steady::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

class RealTimeTransactions : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    startedAt_ = Steady::now();
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    standinControl({{"command", "clearScripts"}});
    const QString archive = archiveFor(GetParam(), data_);
    ASSERT_FALSE(archive.isEmpty());
    if (zephon()) {
      ASSERT_NO_FATAL_FAILURE(logInThroughTheIdentityServer(archive));
    } else {
      ASSERT_NO_FATAL_FAILURE(logInWithPin(archive));
    }
    // The program's new engine runs its own clock on real time; said again, whatever ran before.
    standinControl({{"command", "freezeClock"}, {"enabled", false}});
    listener_ = root_->findChild<transactions::TransactionListener*>();
    ASSERT_NE(listener_, nullptr);
    ASSERT_EQ(listener_->bottomSheetPanels(), QLatin1String(GetParam().tmsType) == "bottomsheet");
    api_ = framework::ServiceRegistry::instance().get<bridge::CorvexApi>();
    ASSERT_NE(api_, nullptr);
    api_->addListener(&watch_);
    previousErrors_ = platform::setUnhandledErrorHandler(
        [this](std::string_view text) { unhandled_ << QString::fromUtf8(text); });
    errorsCaught_ = true;
    ASSERT_TRUE(runUntil([&] { return bloc().isOpen(); }, kScreenWithin))
        << "the dashboard does not open confirmation";
  }

  void TearDown() override {
    if (errorsCaught_) platform::setUnhandledErrorHandler(previousErrors_);
    if (api_ != nullptr) api_->removeListener(&watch_);
    standinControl({{"command", "clearScripts"}});
    root_.reset();
    testing::settle();
    api_.reset();
    server_.reset();
  }

  [[nodiscard]] bool zephon() const { return QLatin1String(GetParam().variant) == "zephon"; }
  transactions::TmsBloc& bloc() { return listener_->tmsBloc(); }

  void logInWithPin(const QString& archive) {
    root_.reset(testing::startProgram(
        data_, &platform::Clock::system(),
        [&](shell::LocatorOptions& options) { options.archivePath = archive; }));
    ASSERT_NE(root_, nullptr);
    ASSERT_TRUE(testing::openProgram(*root_, QStringLiteral("WelcomeRoute")));
    standinControl({{"command", "setActivationCode"}, {"code", "ACT-7"}});
    auto repo = framework::ServiceRegistry::instance().get<bridge::SdkHandlerRepo>();
    ASSERT_TRUE(
        testing::await(repo->activateWithPinFlow("ACT-7", true, "135790", "skelmar", "alice"))
            .has_value());
    // The restart's answer puts up the login screen, which stays: the engine's own login prompt
    // after it puts one up only where none is. The root view takes each state before this
    // subscription, made after its own.
    QPointer<account::LoginPage> login;
    platform::Subscription states =
        root_->appInitBloc().listen([&](const shell::AppInitState& state) {
          if (std::holds_alternative<shell::LoginRequired>(state))
            login = dynamic_cast<account::LoginPage*>(root_->navigator().currentWidget());
        });
    root_->appInitBloc().add(shell::RestartAppSdk{});
    ASSERT_TRUE(runUntil([&] { return !login.isNull(); }));
    states.cancel();
    login->pinField()->field()->setFocus();
    QTest::keyClicks(login->pinField()->field(), QStringLiteral("135790"));
    // The button answers once the page's state holds the PIN.
    ASSERT_TRUE(
        runUntil([&] { return !login.isNull() && testing::kitEnabled(login->loginButton()); },
                 kScreenWithin));
    press(login->loginButton(), Way::mouse);
    dashboard_ = QStringLiteral("DashboardRoute");
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == dashboard_; }));
  }

  void logInThroughTheIdentityServer(const QString& archive) {
    server_ = std::make_unique<testing::FakeIdpServer>();
    server_->start();
    root_.reset(testing::launchIdpProgram(data_, &platform::Clock::system(), *server_, archive));
    ASSERT_NE(root_, nullptr);
    ASSERT_TRUE(testing::openProgram(*root_, QStringLiteral("HomeRoute")));
    ASSERT_TRUE(runUntil([&] {
      idp::IdpWelcomePage* welcome = testing::idpWelcome(*root_);
      return welcome != nullptr && welcome->showsWelcome();
    }));
    testing::idpWelcome(*root_)->proceed();
    QLineEdit* user = nullptr;
    QLineEdit* pin = nullptr;
    idp::HeadlessV2Screen* form =
        formOnScreen(QStringLiteral("login-form"), [&](idp::HeadlessV2Screen& screen) {
          user = testing::formInput(screen, QStringLiteral("userIdentity"));
          pin = testing::formInput(screen, QStringLiteral("pin"));
          return user != nullptr && pin != nullptr;
        });
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(user, QStringLiteral("anna.muster@example.com"));
    QTest::keyClicks(pin, QStringLiteral("246810"));
    kit::WlaPrimaryButton* next = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          for (kit::WlaPrimaryButton* button : form->bottomButtons()) {
            if (button->params().label == QStringLiteral("Weiter")) next = button;
          }
          return testing::kitEnabled(next);
        },
        kScreenWithin));
    press(next, Way::mouse);
    QLineEdit* code = nullptr;
    form = formOnScreen(QStringLiteral("otp-form"), [&](idp::HeadlessV2Screen& screen) {
      code = testing::formInput(screen, QStringLiteral("otp"), "OtpInput");
      return code != nullptr;
    });
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(code, server_->options().otp);
    dashboard_ = QStringLiteral("HomeRoute");
    ASSERT_TRUE(runUntil([&] {
      return std::holds_alternative<shell::LoggedIn>(root_->appInitBloc().state()) &&
             testing::idpDashboard(*root_) != nullptr;
    }));
  }

  // The login's form `formId` once it is drawn and `ready` finds what it needs on it; null when it
  // does not come.
  idp::HeadlessV2Screen* formOnScreen(const QString& formId,
                                      const std::function<bool(idp::HeadlessV2Screen&)>& ready) {
    idp::HeadlessV2Screen* screen = nullptr;
    const bool shown = runUntil([&] {
      screen = testing::idpLoginForm(*root_);
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId &&
             ready(*screen);
    });
    return shown ? screen : nullptr;
  }

  // ---- What is on screen

  static kit::WlaPrimaryButton* acceptOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(panel))
      return sheet->acceptButton();
    if (auto* dialog = dynamic_cast<transactions::TransactionTokenPanel*>(panel))
      return dialog->acceptButton();
    return nullptr;
  }
  static kit::WlaPrimaryButton* declineOf(QWidget* panel) {
    if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(panel))
      return sheet->declineButton();
    if (auto* dialog = dynamic_cast<transactions::TransactionTokenPanel*>(panel))
      return dialog->declineButton();
    return nullptr;
  }
  static int secondsOn(QWidget* panel) {
    if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(panel))
      return sheet->countdown()->currentSeconds();
    return dynamic_cast<transactions::TransactionTokenPanel*>(panel)->countdown()->currentSeconds();
  }

  // The panel on screen waiting for an answer to payment `text`; null when there is none.
  QWidget* answerable(const QString& text) {
    QWidget* panel = listener_->currentPanel();
    const auto* received = std::get_if<transactions::TransactionReceived>(&bloc().state());
    if (panel == nullptr || !panel->isVisible() || received == nullptr ||
        received->model.text != text || !testing::kitEnabled(acceptOf(panel)) ||
        !testing::kitEnabled(declineOf(panel))) {
      return nullptr;
    }
    return panel;
  }

  // The button that closes the result on screen; null when no result is on screen.
  kit::WlaPrimaryButton* resultOnScreen() {
    QWidget* panel = listener_->currentPanel();
    if (panel == nullptr || !panel->isVisible()) return nullptr;
    if (auto* page = dynamic_cast<transactions::TransactionStatusPage*>(panel))
      return page->button();
    auto* dialog = dynamic_cast<transactions::TransactionTokenPanel*>(panel);
    if (dialog == nullptr || dialog->popupTitle().isEmpty()) return nullptr;
    return dialog->okButton();
  }

  template <typename Result>
  bool shows() {
    return resultOnScreen() != nullptr && std::holds_alternative<Result>(bloc().state());
  }

  // Every panel of ours gone and the dashboard alone.
  bool nothingOfOursOnScreen() {
    for (QWidget* widget : QApplication::allWidgets()) {
      const bool ours = dynamic_cast<transactions::TransactionDetailsPanel*>(widget) != nullptr ||
                        dynamic_cast<transactions::TransactionTokenPanel*>(widget) != nullptr ||
                        dynamic_cast<transactions::TransactionStatusPage*>(widget) != nullptr ||
                        dynamic_cast<transactions::DisplayMessagePanel*>(widget) != nullptr;
      if (ours && widget->isVisible()) return false;
    }
    return !listener_->panelOnScreen() &&
           root_->navigator().routeNames() == QStringList{dashboard_};
  }

  // ---- Steps

  // The bank announces payment `text`.
  static void announce(const QString& text, int timeout) {
    standinControl(
        {{"command", "postBanner"}, {"bannerType", 2}, {"text", text}, {"timeout", timeout}});
  }

  // The panel of payment `text` once it waits for an answer, within `within`; null when it did not
  // come.
  QWidget* panelOf(const QString& text, Steady::duration within = kPanelWithin) {
    QWidget* panel = nullptr;
    runUntil([&] { return (panel = answerable(text)) != nullptr; },
             std::chrono::duration_cast<std::chrono::milliseconds>(within));
    return panel;
  }

  // Answers the payment on `panel` and gives the button that closes its result once that is on
  // screen (null when it did not come within the bound); notes how late it came after its delay.
  // `Result` says how it is answered: approved is accepted, anything else declined.
  template <typename Result>
  kit::WlaPrimaryButton* answerAndAwaitResult(QWidget* panel, Way way) {
    const std::size_t endsBefore = watch_.ends.size();
    constexpr bool kAccept = std::is_same_v<Result, transactions::TransactionApproved>;
    press(kAccept ? acceptOf(panel) : declineOf(panel), way);
    if (!runUntil([&] { return resultOnScreen() != nullptr; }, kResultWithin)) {
      ADD_FAILURE() << "no result within " << kResultWithin.count() << " ms of the answer";
      return nullptr;
    }
    const Steady::time_point seenAt = Steady::now();
    EXPECT_TRUE(std::holds_alternative<Result>(bloc().state()))
        << "another result than the answer's: state " << bloc().state().index();
    if (watch_.ends.size() != endsBefore + 1) {
      ADD_FAILURE() << watch_.ends.size() - endsBefore << " ends came for one answer";
      return resultOnScreen();
    }
    const Steady::duration late = seenAt - (watch_.ends.back().at + kResultDelay);
    EXPECT_GE(late, Steady::duration::zero())
        << "shown " << milliseconds(-late) << " ms before its delay had passed";
    lateness_.push_back(late);
    return resultOnScreen();
  }

  // Closes the result on screen; true once nothing of ours is left and the dashboard is alone.
  bool close(kit::WlaPrimaryButton* button, Way way) {
    if (button == nullptr) return false;
    press(button, way);
    const bool gone = runUntil([&] { return nothingOfOursOnScreen(); }, kScreenWithin);
    EXPECT_TRUE(gone) << "left on screen after the close: "
                      << root_->navigator().routeNames().join(", ").toStdString();
    return gone;
  }

  // A payment answered start to end: announced, answered on its panel, its result closed.
  template <typename Result>
  bool payment(int number, Way answerWay, Way closeWay) {
    const QString text = paymentText(number);
    announce(text, 60);
    QWidget* panel = panelOf(text);
    if (panel == nullptr) {
      ADD_FAILURE() << "payment " << number << " was not shown";
      return false;
    }
    return close(answerAndAwaitResult<Result>(panel, answerWay), closeWay);
  }

  // Waits until the payment whose request came `requestAt` has timed out on screen: within its
  // time and the presentation's tolerance after that request, never before its time is up.
  bool timeOutShown(Steady::time_point requestAt, int seconds) {
    const Steady::time_point due = requestAt + std::chrono::seconds(seconds);
    const auto within = std::chrono::duration_cast<std::chrono::milliseconds>(
        due + kTimeOutShownWithin + kScreenWithin - Steady::now());
    if (!runUntil([&] { return shows<transactions::TransactionTimeout>(); }, within)) {
      ADD_FAILURE() << "no time-out on screen " << milliseconds(Steady::now() - due)
                    << " ms after the payment's time was up";
      return false;
    }
    // The engine's clock began the time a little before its request reached the program.
    EXPECT_GE(milliseconds(Steady::now() - requestAt),
              milliseconds(std::chrono::seconds(seconds) - 500ms))
        << "timed out before its time was up";
    return true;
  }

  // Any request for payment `text` that reached the program; absent: none.
  std::optional<Steady::time_point> requestOf(const QString& text) const {
    for (const EngineWatch::Arrival& request : watch_.requests) {
      if (request.text == text) return request.at;
    }
    return std::nullopt;
  }
  // Ends that reached the program after `at`.
  [[nodiscard]] long endsAfter(Steady::time_point at) const {
    return std::ranges::count_if(watch_.ends,
                                 [&](const EngineWatch::Arrival& end) { return end.at > at; });
  }

  // How late the results came after their delay, and how long the case took.
  void printLateness() const {
    std::vector<Steady::duration> sorted = lateness_;
    if (sorted.empty()) return;
    std::ranges::sort(sorted);
    const std::size_t middle = sorted.size() / 2;
    const Steady::duration median =
        sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    std::cout << std::fixed << std::setprecision(1) << "[" << GetParam().variant << ' '
              << GetParam().tmsType << "] " << sorted.size() << " results, late after the "
              << kResultDelay.count() << " ms delay (end received -> result on screen): min "
              << milliseconds(sorted.front()) << " ms, median " << milliseconds(median)
              << " ms, max " << milliseconds(sorted.back()) << " ms; the case took "
              << milliseconds(Steady::now() - startedAt_) / 1000 << " s" << std::endl;
  }

  QTemporaryDir data_;
  std::unique_ptr<testing::FakeIdpServer> server_;
  std::unique_ptr<shell::MyWidget> root_;
  transactions::TransactionListener* listener_ = nullptr;
  std::shared_ptr<bridge::CorvexApi> api_;
  QString dashboard_;
  EngineWatch watch_;
  std::vector<Steady::duration> lateness_;
  Steady::time_point startedAt_;
  QStringList unhandled_;
  platform::UnhandledErrorHandler previousErrors_;
  bool errorsCaught_ = false;
};

TEST_P(RealTimeTransactions, ResultsComeOnTime) {
  int number = 0;

  // Payments in a row, every fourth declined (the next one then waits for the repeat window),
  // answered and closed by mouse, Return and Space in turn.
  for (int i = 0; i < kPaymentsInARow; ++i) {
    SCOPED_TRACE("payment " + std::to_string(i + 1) + " in a row");
    const Way answerWay = kWays[i % 3];
    const Way closeWay = kWays[(i + 1) % 3];
    const bool done =
        i % 4 != 1 ? payment<transactions::TransactionApproved>(++number, answerWay, closeWay)
                   : payment<transactions::TransactionFailed>(++number, answerWay, closeWay);
    ASSERT_TRUE(done);
  }

  // Queued: announced while the one before waits on screen, started once that one's result is
  // closed.
  {
    SCOPED_TRACE("queued behind another");
    const QString first = paymentText(++number);
    const QString second = paymentText(++number);
    announce(first, 60);
    QWidget* panel = panelOf(first);
    ASSERT_NE(panel, nullptr);
    announce(second, 60);
    ASSERT_TRUE(runUntil([&] { return bloc().pendingCount() == 1; }, kScreenWithin));
    kit::WlaPrimaryButton* result =
        answerAndAwaitResult<transactions::TransactionApproved>(panel, Way::mouse);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bloc().pendingCount(), 1);
    EXPECT_EQ(standinControl({{"command", "engineState"}}).value("pendingTransactions").toInt(), 1)
        << "the queued payment started while the result before it was on screen";
    press(result, Way::returnKey);
    panel = panelOf(second);
    ASSERT_NE(panel, nullptr) << "the queued payment did not follow the closed result";
    ASSERT_TRUE(close(answerAndAwaitResult<transactions::TransactionApproved>(panel, Way::spaceKey),
                      Way::mouse));
  }

  // Left unanswered: its time-out comes, from the engine or from the panel's own count-down.
  {
    SCOPED_TRACE("left to time out");
    const QString text = paymentText(++number);
    announce(text, kShortTimeout);
    ASSERT_NE(panelOf(text), nullptr);
    const std::optional<Steady::time_point> requestAt = requestOf(text);
    ASSERT_TRUE(requestAt.has_value());
    ASSERT_TRUE(timeOutShown(*requestAt, kShortTimeout));
    ASSERT_TRUE(close(resultOnScreen(), Way::returnKey));
  }

  // Pushed during a display message that outlasts its time: once the message closes by its own
  // count-down, the customer sees its time-out, or its panel with the time the engine still gives
  // it; never a panel to answer after the engine's end.
  {
    SCOPED_TRACE("pushed during a display message");
    const QString text = paymentText(++number);
    standinControl(
        {{"command", "postBanner"}, {"bannerType", 0}, {"text", messageText("RT-during")}});
    QPointer<transactions::DisplayMessagePanel> message;
    ASSERT_TRUE(runUntil(
        [&] {
          message = dynamic_cast<transactions::DisplayMessagePanel*>(listener_->currentPanel());
          return message != nullptr && message->isVisible();
        },
        kScreenWithin));
    const Steady::time_point messageAt = Steady::now();
    announce(text, kShortTimeout);
    ASSERT_TRUE(
        runUntil([&] { return bloc().pendingCount() == 1 || requestOf(text); }, kScreenWithin));
    // The message closes itself a second after its count-down showed 0.
    const auto messageCloses = std::chrono::duration_cast<std::chrono::milliseconds>(
        messageAt + std::chrono::seconds(kMessageSeconds + 1) + kScreenWithin - Steady::now());
    QWidget* panel = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          panel = answerable(text);
          return (message == nullptr || !message->isVisible()) &&
                 (panel != nullptr || shows<transactions::TransactionTimeout>());
        },
        messageCloses + kPanelWithin))
        << "neither its panel nor its time-out after the message";
    const std::optional<Steady::time_point> requestAt = requestOf(text);
    ASSERT_TRUE(requestAt.has_value());
    if (panel != nullptr) {
      EXPECT_EQ(endsAfter(*requestAt), 0) << "a panel to answer after the engine's end";
      EXPECT_EQ(standinControl({{"command", "engineState"}}).value("openTransaction").toString(),
                text);
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::seconds>(Steady::now() - *requestAt);
      EXPECT_LE(std::abs(secondsOn(panel) - (kShortTimeout - static_cast<int>(elapsed.count()))), 1)
          << "the panel counts " << secondsOn(panel) << " s, " << elapsed.count()
          << " s after its request of " << kShortTimeout << " s";
      ASSERT_TRUE(timeOutShown(*requestAt, kShortTimeout));
    }
    ASSERT_TRUE(close(resultOnScreen(), Way::mouse));
  }

  // Shown, then covered by a display message that outlasts it: it runs out behind the message, and
  // the message's own close shows its time-out, not the panel.
  {
    SCOPED_TRACE("running out behind a display message");
    const QString text = paymentText(++number);
    announce(text, kShortTimeout);
    ASSERT_NE(panelOf(text), nullptr);
    const std::optional<Steady::time_point> requestAt = requestOf(text);
    ASSERT_TRUE(requestAt.has_value());
    standinControl(
        {{"command", "postBanner"}, {"bannerType", 0}, {"text", messageText("RT-behind")}});
    QPointer<transactions::DisplayMessagePanel> message;
    ASSERT_TRUE(runUntil(
        [&] {
          message = dynamic_cast<transactions::DisplayMessagePanel*>(listener_->currentPanel());
          return message != nullptr && message->isVisible();
        },
        kScreenWithin));
    const Steady::time_point messageAt = Steady::now();
    // The engine times it out while the message is up.
    ASSERT_TRUE(runUntil([&] { return endsAfter(*requestAt) > 0; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             *requestAt + std::chrono::seconds(kShortTimeout) +
                             kTimeOutShownWithin + kScreenWithin - Steady::now())));
    ASSERT_TRUE(message != nullptr && message->isVisible())
        << "the message closed before the payment ran out behind it";
    const auto messageCloses = std::chrono::duration_cast<std::chrono::milliseconds>(
        messageAt + std::chrono::seconds(kMessageSeconds + 1) + kScreenWithin - Steady::now());
    QWidget* panel = nullptr;
    runUntil(
        [&] {
          panel = answerable(text);
          return panel != nullptr || shows<transactions::TransactionTimeout>();
        },
        messageCloses);
    EXPECT_EQ(panel, nullptr) << "a panel to answer after the engine's end";
    ASSERT_TRUE(shows<transactions::TransactionTimeout>()) << "no time-out when the message closed";
    // The message stays up until its own count-down closes it, a second after 0.
    EXPECT_GE(milliseconds(Steady::now() - messageAt),
              milliseconds(std::chrono::seconds(kMessageSeconds)))
        << "the time-out took the message's place before it closed";
    ASSERT_TRUE(close(resultOnScreen(), Way::spaceKey));
  }

  EXPECT_TRUE(unhandled_.isEmpty()) << unhandled_.join(QLatin1Char('\n')).toStdString();
  printLateness();
}

constexpr Case kCases[] = {
    {"vokas", "bottomsheet"},
    {"vokas", "dialog"},
    {"zephon", "dialog"},
    {"zephon", "bottomsheet"},
};

INSTANTIATE_TEST_SUITE_P(Presentations, RealTimeTransactions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.variant) + "_" + param.param.tmsType;
                         });

}  // namespace
}  // namespace rododez::app
