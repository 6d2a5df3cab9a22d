// A scripted run of the demo, as a newcomer does it by hand: the demo bank runs as its own
// process and packs the archive the program starts on; the program (here in-process, offscreen,
// so its real widgets can be driven) opens the stand-in engine's control socket; the person enrols,
// the bank pushes a payment with ./scripts/bank, the person answers it on the real panel, and the
// bank's request list shows that answer. Built once per variant (RODODEZ_DEMO_VARIANT).

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstring>
#include <memory>

#include "account/features/activation/ui/activation_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "app/application.h"
#include "control_client.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"
#include "fakes/widget_lookup.h"
#include "idp/app_update/app_update_wrapper.h"
#include "idp/authentication_ui/auth_screen.h"
#include "idp/features/home/ui/idp_pages.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/welcome/ui/welcome_page.h"
#include "shell/widgets/buttons/wla_primary_button.h"
#include "shell/widgets/inputs/wla_password_input_field.h"
#include "shell/widgets/inputs/wla_secure_text_field.h"
#include "shell/widgets/inputs/wla_secure_text_field_wrapper.h"
#include "shell/widgets/inputs/wla_text_input_field.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

namespace rododez::demo {
namespace {

using namespace std::chrono_literals;
using testing::runUntil;
using testing::settle;
using testing::widgetOf;

const QString kVariant = QStringLiteral(RODODEZ_DEMO_VARIANT);

void saveScreenshot(QWidget& widget, const QString& name) {
  settle();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  widget.grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
}

// ./scripts/bank as a person types it; its standard output, or a failure with its error.
struct BankRun {
  int exitCode = -1;
  QString out;
  QString err;
};

BankRun bank(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(RODODEZ_SOURCE_DIR "/scripts/bank"), arguments);
  // The event loop keeps running meanwhile: the program answers the engine's replies as usual.
  runUntil([&] { return process.state() == QProcess::NotRunning; }, 30s);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

// Raw lines to the socket, as a careless client sends them; the answer lines.
QList<QByteArray> sendRaw(const QString& path, const QByteArray& bytes, int lines) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray encoded = QFile::encodeName(path);
  std::memcpy(address.sun_path, encoded.constData(), static_cast<std::size_t>(encoded.size()));
  QByteArray received;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    (void)::send(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL);
    char buffer[4096];
    while (received.count('\n') < lines) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, 10'000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, n);
    }
  }
  ::close(fd);
  QList<QByteArray> answers = received.split('\n');
  answers.removeAll(QByteArray());
  return answers;
}

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    qputenv("RODODEZ_BUILD_DIR", RODODEZ_BINARY_DIR);
    // What ./scripts/run sets for the program.
    qputenv("RODODEZ_STANDIN_CONTROL_SOCKET", kControlSocketName);
    archive_ = data_.filePath(QStringLiteral("demo/assets/localize"));

    demoBank_.setProcessChannelMode(QProcess::SeparateChannels);
    demoBank_.start(QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"),
                    {QStringLiteral("--variant"), kVariant, QStringLiteral("--archive"), archive_});
    ASSERT_TRUE(waitForBank(QStringLiteral("Archive written"))) << bankOutput_.toStdString();
    ASSERT_TRUE(QFileInfo(archive_).size() > 0);
  }

  void TearDown() override {
    delete root_;
    settle();
    demoBank_.terminate();
    demoBank_.waitForFinished(10'000);
  }

  bool waitForBank(const QString& line) {
    return runUntil(
               [&] {
                 bankOutput_ += QString::fromLocal8Bit(demoBank_.readAllStandardOutput());
                 return bankOutput_.contains(QLatin1Char('\n') + line) ||
                        bankOutput_.startsWith(line) || demoBank_.state() == QProcess::NotRunning;
               },
               30s) &&
           demoBank_.state() == QProcess::Running;
  }

  // The program as ./scripts/run starts it, on the demo bank's archive.
  void startProgram() {
    shell::LocatorOptions options;
    options.archivePath = archive_;
    options.hooks = app::moduleHooks();
    shell::AppSizeService::forceWindowSizeForTesting(QSize(432, 750));
    bool started = false;
    auto start = [&]() -> QCoro::Task<void> {
      try {
        auto launching =
            app::startApplication(shell::ServiceRegistry::instance(), std::move(options), &clock_);
        std::unique_ptr<shell::MyWidget> widget = co_await launching;
        root_ = widget.release();
      } catch (const std::exception& error) {
        ADD_FAILURE() << "start-up failed: " << error.what();
      }
      started = true;
    };
    auto starting = start();
    ASSERT_TRUE(runUntil([&] { return started; }));
    ASSERT_NE(root_, nullptr);
    root_->show();
    root_->navigator().setTransitionDuration(0);
    account::ActivationSuccessRoute::setTransitionDuration(0);
    clock_.advance(1s);
  }

  // What the demo bank printed for the person, by pattern.
  QString printed(const QString& pattern) const {
    const auto match = QRegularExpression(pattern).match(bankOutput_);
    return match.hasMatch() ? match.captured(1) : QString();
  }

  static void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    settle();
  }
  QWidget* top() const { return root_->navigator().currentWidget(); }

  // The activation screen's onboarding link, through the demo bank's onboarding server: it hands
  // back the very code the demo bank printed, and the engine takes it.
  void enrolThroughTheOnboardingLink() {
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "WelcomeRoute"; }));
    saveScreenshot(*root_, QStringLiteral("demo_vokas_welcome"));
    tap(widgetOf<shell::WelcomeGetStartedButton>(top())->button());
    auto* activation = dynamic_cast<account::activation::ActivationPage*>(top());
    ASSERT_NE(activation, nullptr);
    const QString code = printed(QStringLiteral("activation code ([A-Z]{4}-[0-9]{4})"));
    ASSERT_FALSE(code.isEmpty()) << bankOutput_.toStdString();
    secrets_.append(code);
    tap(activation->getActivationCodeLink());
    const auto field = [&](const char* name) -> QWidget* {
      auto* page = dynamic_cast<onboarding::TrelluPage*>(top());
      return page == nullptr || page->currentPage() == nullptr
                 ? nullptr
                 : page->currentPage()->findChild<QWidget*>(QString::fromLatin1(name));
    };
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<QLineEdit*>(field("input")) != nullptr; }));
    saveScreenshot(*root_, QStringLiteral("demo_vokas_onboarding"));
    QTest::keyClicks(dynamic_cast<QLineEdit*>(field("input")), QStringLiteral("demo"));
    QTest::keyClick(dynamic_cast<QLineEdit*>(field("input")), Qt::Key_Return);
    ASSERT_TRUE(runUntil(
        [&] { return dynamic_cast<shell::WlaSecureTextField*>(field("input")) != nullptr; }));
    QTest::keyClicks(dynamic_cast<QLineEdit*>(field("input")), QStringLiteral("4711"));
    tap(field("mainButton"));
    ASSERT_TRUE(runUntil(
        [&] { return dynamic_cast<account::set_new_pin::SetNewPinPage*>(top()) != nullptr; }));
    auto* setPin = dynamic_cast<account::set_new_pin::SetNewPinPage*>(top());
    EXPECT_EQ(setPin->bloc().state().activationCode, code);
    EXPECT_EQ(setPin->bloc().state().username, QStringLiteral("DEMO"));
    const QString pin = printed(QStringLiteral("for example (\\S+)\\."));
    ASSERT_FALSE(pin.isEmpty());
    secrets_.append(pin);
    QTest::keyClicks(setPin->newPinField()->field(), pin);
    QTest::keyClicks(setPin->confirmPinField()->field(), pin);
    settle();
    tap(setPin->activateButton());
    ASSERT_TRUE(
        runUntil([&] { return dynamic_cast<account::ActivationSuccessRoute*>(top()) != nullptr; }));
    tap(dynamic_cast<account::ActivationSuccessRoute*>(top())->page()->button());
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "DashboardRoute"; }));
  }

  idp::HeadlessV2Screen* loginForm(const QString& formId) {
    idp::HeadlessV2Screen* screen = nullptr;
    runUntil([&] {
      screen = nullptr;
      const auto routes = root_->navigator().routeWidgets();
      auto* home = routes.isEmpty() ? nullptr : qobject_cast<idp::HomePage*>(routes.front());
      idp::AppUpdateWrapper* wrapper = home != nullptr ? home->updateWrapper() : nullptr;
      auto* auth = wrapper != nullptr ? qobject_cast<idp::AuthScreen*>(wrapper->child()) : nullptr;
      if (auth != nullptr) screen = auth->formScreen();
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId;
    });
    settle();
    return screen != nullptr && screen->driver().currentForm() &&
                   screen->driver().currentForm()->formId == formId
               ? screen
               : nullptr;
  }

  static QLineEdit* input(idp::HeadlessV2Screen& screen, const QString& key,
                          const char* objectName = "FieldInput") {
    const auto& forms = screen.driver().state().forms;
    const auto views = screen.fieldViews();
    for (std::size_t i = 0; i < forms.size() && i < static_cast<std::size_t>(views.size()); ++i) {
      if (forms[i]->field().key == key)
        return views[static_cast<qsizetype>(i)]->findChild<QLineEdit*>(QLatin1String(objectName));
    }
    return nullptr;
  }

  void enrolWithIdentityServer() {
    idp::IdpWelcomePage* welcome = nullptr;
    ASSERT_TRUE(runUntil([&] {
      const auto routes = root_->navigator().routeWidgets();
      auto* home = routes.isEmpty() ? nullptr : qobject_cast<idp::HomePage*>(routes.front());
      welcome = home != nullptr ? qobject_cast<idp::IdpWelcomePage*>(home->current()) : nullptr;
      return welcome != nullptr && welcome->showsWelcome();
    }));
    saveScreenshot(*root_, QStringLiteral("demo_zephon_welcome"));
    welcome->proceed();
    idp::HeadlessV2Screen* form = loginForm(QStringLiteral("login-form"));
    saveScreenshot(*root_, QStringLiteral("demo_zephon_login"));
    ASSERT_NE(form, nullptr);
    const QString email = printed(QStringLiteral("e-mail address (\\S+) and"));
    const QString pin = printed(QStringLiteral("the PIN (\\S+),"));
    const QString otp = printed(QStringLiteral("one-time code (\\S+)\\."));
    secrets_.append(pin);
    ASSERT_FALSE(email.isEmpty() || pin.isEmpty() || otp.isEmpty()) << bankOutput_.toStdString();
    QTest::keyClicks(input(*form, QStringLiteral("userIdentity")), email);
    QTest::keyClicks(input(*form, QStringLiteral("pin")), pin);
    settle();
    // The first of the form's buttons goes on (the second is the forgotten PIN).
    ASSERT_FALSE(form->bottomButtons().isEmpty());
    ASSERT_FALSE(form->bottomButtons().front()->isDisabled());
    tap(form->bottomButtons().front());
    form = loginForm(QStringLiteral("otp-form"));
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(input(*form, QStringLiteral("otp"), "OtpInput"), otp);
    ASSERT_TRUE(runUntil([&] { return root_->findChild<idp::IdpDashboardPage*>() != nullptr; }));
  }

  // The panel of a pushed confirmation and its buttons.
  struct Panel {
    QWidget* widget = nullptr;
    shell::WlaPrimaryButton* accept = nullptr;
    shell::WlaPrimaryButton* decline = nullptr;
  };
  Panel waitForPanel(transactions::TransactionListener& listener) {
    Panel panel;
    runUntil([&] {
      panel.widget = listener.currentPanel();
      if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(panel.widget)) {
        panel = {sheet, sheet->acceptButton(), sheet->declineButton()};
      } else if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(panel.widget)) {
        panel = {token, token->acceptButton(), token->declineButton()};
      }
      return panel.accept != nullptr && panel.widget->isVisible();
    });
    return panel;
  }

  QTemporaryDir data_;
  QString archive_;
  QProcess demoBank_;
  QString bankOutput_;
  platform::ManualClock clock_;
  shell::MyWidget* root_ = nullptr;
  // PINs and codes typed during the enrolment.
  QStringList secrets_;
};

TEST_F(DemoRun, EnrolThenAPaymentPushedByTheBankIsAnsweredOnThePanelAndTheBankSeesTheAnswer) {
  startProgram();
  ASSERT_NE(root_, nullptr);
  // The demo bank finds the program's socket, sets the engine up and says what to do.
  ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  const QString socket = controlSocketPath(kVariant);
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0) << socket.toStdString();
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The demo bank's authority is kept for the next runs, readable by the owner only.
  ASSERT_EQ(::stat(QFile::encodeName(
                       data_.filePath(QStringLiteral("rododez-demo-bank/authority_key.pem")))
                       .constData(),
                   &info),
            0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  if (kVariant == QLatin1String("zephon")) {
    enrolWithIdentityServer();
  } else {
    enrolThroughTheOnboardingLink();
  }
  if (HasFatalFailure()) return;
  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  clock_.advance(500ms);
  ASSERT_TRUE(runUntil([&] { return listener->tmsBloc().isOpen(); }));

  const BankRun pushed = bank(
      {QStringLiteral("payment"), QStringLiteral("Rent for March"), QStringLiteral("1250.00")});
  ASSERT_EQ(pushed.exitCode, 0) << pushed.err.toStdString();
  Panel panel = waitForPanel(*listener);
  ASSERT_NE(panel.accept, nullptr);
  saveScreenshot(*root_, QStringLiteral("demo_%1_payment").arg(kVariant));
  tap(panel.accept);
  ASSERT_TRUE(runUntil([] {
    return testing::standinControl({{"command", "engineState"}}).value("confirmations").toInt() ==
           1;
  }));

  BankRun requests = bank({QStringLiteral("requests")});
  ASSERT_EQ(requests.exitCode, 0) << requests.err.toStdString();
  // The enrolment's secrets reached the engine (in the activation, or the identity server's form
  // posted through the engine) but are never listed.
  EXPECT_TRUE(requests.out.contains(kVariant == QLatin1String("zephon")
                                        ? QLatin1String(". event 147 ")
                                        : QLatin1String(". event 226 ")));
  ASSERT_FALSE(secrets_.isEmpty());
  for (const QString& secret : secrets_) {
    EXPECT_FALSE(requests.out.contains(secret)) << secret.toStdString();
  }
  QStringList answers =
      requests.out.split(QLatin1Char('\n')).filter(QStringLiteral("DisplayConfirmationEvent"));
  ASSERT_EQ(answers.size(), 1) << requests.out.toStdString();
  EXPECT_TRUE(answers[0].contains(QLatin1String("(accepted)"))) << answers[0].toStdString();
  EXPECT_TRUE(answers[0].contains(QLatin1String("Rent for March"))) << answers[0].toStdString();

  // A malformed command gets its error, and the program goes on as before.
  const QList<QByteArray> errors = sendRaw(socket, "{\"command\":\n[]\n", 2);
  ASSERT_EQ(errors.size(), 2);
  for (const QByteArray& line : errors) {
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    EXPECT_FALSE(answer.value("ok").toBool(true));
    EXPECT_TRUE(answer.value("error").toString().startsWith(QLatin1String("malformed command")))
        << line.toStdString();
  }
  // The result is closed (a status page or the dialog's OK), and the next payment is declined.
  QWidget* close = nullptr;
  ASSERT_TRUE(runUntil([&] {
    clock_.advance(100ms);
    if (auto* status =
            dynamic_cast<transactions::TransactionStatusPage*>(listener->currentPanel())) {
      close = status->button();
    } else if (auto* token =
                   dynamic_cast<transactions::TransactionTokenPanel*>(listener->currentPanel())) {
      close = token->okButton();
    }
    return close != nullptr && close->isVisible();
  }));
  saveScreenshot(*root_, QStringLiteral("demo_%1_accepted").arg(kVariant));
  tap(close);
  clock_.advance(2s);
  ASSERT_TRUE(runUntil([&] { return listener->tmsBloc().isOpen(); }));
  ASSERT_EQ(bank({QStringLiteral("payment"), QStringLiteral("Second payment")}).exitCode, 0);
  panel = waitForPanel(*listener);
  ASSERT_NE(panel.decline, nullptr);
  tap(panel.decline);
  ASSERT_TRUE(runUntil([] {
    return testing::standinControl({{"command", "engineState"}}).value("confirmations").toInt() ==
           2;
  }));
  requests = bank({QStringLiteral("requests")});
  answers =
      requests.out.split(QLatin1Char('\n')).filter(QStringLiteral("DisplayConfirmationEvent"));
  ASSERT_EQ(answers.size(), 2) << requests.out.toStdString();
  EXPECT_TRUE(answers[1].contains(QLatin1String("(declined)"))) << answers[1].toStdString();
  EXPECT_TRUE(answers[1].contains(QLatin1String("Second payment")));
}

}  // namespace
}  // namespace rododez::demo
