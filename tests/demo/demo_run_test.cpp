// A scripted run of the demo, as a newcomer does it by hand: the demo bank runs as its own
// process and packs the archive the program starts on; the program (here in-process, offscreen,
// so its real widgets can be driven) opens the stand-in engine's control socket; the person enrols,
// the bank pushes a payment with ./scripts/bank, the person answers it on the real panel, and the
// bank's request list shows that answer. The variant is RODODEZ_DEMO_VARIANT of the environment
// ("vokas" when unset), which CTest sets for each variant's run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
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
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <expected>
#include <memory>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "account/features/activation/ui/activation_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/set_new_pin/ui/activation_success_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "account/features/update/state_management/update_bloc.h"
#include "account/features/update/ui/update_necessary_warning_widget.h"
#include "account/utils/date_time_formater_util.h"
#include "app/application.h"
#include "bridge/domain/corvex_api.h"
#include "control_client.h"
#include "core_transactions_objects.h"
#include "fakes/event_loop.h"
#include "fakes/focus_ring.h"
#include "fakes/installer_recorder.h"
#include "fakes/kit_enabled.h"
#include "fakes/parse_deadline.h"
#include "fakes/popup_press.h"
#include "fakes/program_start.h"
#include "fakes/standin_client.h"
#include "fakes/test_process.h"
#include "fakes/widget_lookup.h"
#include "framework/di/service_registry.h"
#include "idp/app_update/app_update_wrapper.h"
#include "idp/authentication_ui/auth_screen.h"
#include "idp/features/home/ui/edit_users_list_bottom_sheet.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/headless_v2/ui/field_views.h"
#include "idp/idp_screens.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/generated/l10n.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "platform/clock.h"
#include "shell/core/services/app_size_service.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/network_connectivity/network_connectivity_handler.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/welcome/ui/welcome_page.h"
#include "transactions/tms/ui/display_message_panel.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"
#include "trust_view.h"

namespace rododez::demo {
namespace {

using namespace std::chrono_literals;
using testing::runUntil;
using testing::settle;
using testing::widgetOf;

const QString kVariant = qEnvironmentVariable("RODODEZ_DEMO_VARIANT", QStringLiteral("vokas"));

// Whether this process got a mount namespace of its own at its start (see main), in which the
// system's certificate folder can show the demo bank's authority as ./scripts/run shows it to the
// program; or why not.
std::expected<void, QString> ownMountNamespace = std::unexpected(QStringLiteral("not tried"));

// Whether the process `pid` still runs (an ended one nobody has reaped yet does not).
bool running(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// Whether the lock file at `path` can be taken now (it is released again at once). A process whose
// main thread has ended can still hold it while its other threads end: only the lock says it went.
bool lockFree(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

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

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;
using Duration = SteadyClock::duration;
using Milliseconds = std::chrono::duration<double, std::milli>;

// How long after the engine's end of a payment the customer reads its result.
constexpr std::chrono::milliseconds kResultDelay = 500ms;
// How soon on the system's clock a pushed payment's panel is up (the next one starts only once the
// repeat of a decline can no longer come, two seconds after it), and how soon an answered
// payment's result is on screen and, once closed, gone: bounds a busy machine keeps.
constexpr std::chrono::milliseconds kPanelWithin = testing::scaledWait(10s);
constexpr std::chrono::milliseconds kResultWithin = testing::scaledWait(3s);

// Notes when each of the engine's transaction ends reaches the program.
class EndWatch final : public bridge::EventListener {
 public:
  [[nodiscard]] bool isSubscribed(const events::EventT& event) const override {
    return typeid(event) == typeid(events::TransactionEndEventT);
  }
  void onEventReceived(const std::shared_ptr<const events::EventT>& /*event*/) override {
    arrivals.push_back(SteadyClock::now());
  }

  std::vector<Instant> arrivals;
};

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
    if (trustsTheDemoBank_) restoreSystemCertificates();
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

  // Whose time the program runs on: the test's manual clock, which moves only when the test
  // moves it, or the system's, as ./scripts/run starts it.
  enum class ProgramTime { manual, system };

  // The program as ./scripts/run starts it, on the demo bank's archive.
  void startProgram(ProgramTime time = ProgramTime::manual) {
    programClock_ = time == ProgramTime::system ? &platform::Clock::system() : &clock_;
    root_ = testing::startProgram(data_, programClock_, [this](shell::LocatorOptions& options) {
      options.archivePath = archive_;
      // An installer that passed its digest check is recorded, then started by the program's own
      // launcher, and a process end would be recorded too; the download itself is the program's
      // own (trusting the system's authorities only).
      installer_.startForReal = true;
      installer_.addTo(options.hooks);
    });
    ASSERT_NE(root_, nullptr);
    account::ActivationSuccessRoute::setTransitionDuration(0);
    // Each variant's first screen is awaited by the step that uses it.
    if (time == ProgramTime::system) {
      ASSERT_TRUE(testing::openProgram(*root_, {}));
    } else {
      ASSERT_TRUE(testing::openProgram(*root_, clock_, {}));
    }
  }

  // Runs the event loop until `done` holds while the program's time passes: its manual clock is
  // moved on by `step` after every turn that did not bring it (a timer armed after something the
  // test cannot time still comes due); the system's clock goes on by itself.
  bool runUntilOnProgramTime(const std::function<bool()>& done, std::chrono::milliseconds step,
                             std::chrono::milliseconds limit = testing::kWaitLimit) {
    if (programClock_ == &clock_) return testing::runUntilAdvancing(clock_, step, done, limit);
    return runUntil(done, limit);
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
    auto* activation = dynamic_cast<account::ActivationPage*>(top());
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
        [&] { return dynamic_cast<kit::WlaSecureTextField*>(field("input")) != nullptr; }));
    QTest::keyClicks(dynamic_cast<QLineEdit*>(field("input")), QStringLiteral("4711"));
    tap(field("mainButton"));
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<account::SetNewPinPage*>(top()) != nullptr; }));
    auto* setPin = dynamic_cast<account::SetNewPinPage*>(top());
    EXPECT_EQ(setPin->bloc().state().activationCode, code);
    EXPECT_EQ(setPin->bloc().state().username, QStringLiteral("DEMO"));
    const QString pin = printed(QStringLiteral("for example (\\S+)\\."));
    ASSERT_FALSE(pin.isEmpty());
    secrets_.append(pin);
    setPinToTheDashboard(pin);
  }

  // On the PIN screen of an enrolment: `pin` twice, activate, and the success page's button to
  // the dashboard.
  void setPinToTheDashboard(const QString& pin) {
    auto* setPin = dynamic_cast<account::SetNewPinPage*>(top());
    ASSERT_NE(setPin, nullptr);
    QTest::keyClicks(setPin->newPinField()->field(), pin);
    QTest::keyClicks(setPin->confirmPinField()->field(), pin);
    settle();
    tap(setPin->activateButton());
    ASSERT_TRUE(
        runUntil([&] { return dynamic_cast<account::ActivationSuccessRoute*>(top()) != nullptr; }));
    tap(dynamic_cast<account::ActivationSuccessRoute*>(top())->page()->button());
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "DashboardRoute"; }));
  }

  // The way the README gives first: the activation screen with any contract number and the code
  // the demo bank printed, then the PIN it suggests twice; the dashboard.
  void enrolWithThePrintedCode() {
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "WelcomeRoute"; }));
    tap(widgetOf<shell::WelcomeGetStartedButton>(top())->button());
    auto* activation = dynamic_cast<account::ActivationPage*>(top());
    ASSERT_NE(activation, nullptr);
    const QString code = printed(QStringLiteral("activation code ([A-Z]{4}-[0-9]{4})"));
    pin_ = printed(QStringLiteral("for example (\\S+)\\."));
    ASSERT_FALSE(code.isEmpty() || pin_.isEmpty()) << bankOutput_.toStdString();
    QTest::keyClicks(activation->usernameField()->lineEdit(), QStringLiteral("DEMO"));
    QTest::keyClicks(activation->activationCodeField()->lineEdit(), code);
    settle();
    tap(activation->continueButton());
    ASSERT_TRUE(runUntil([&] { return dynamic_cast<account::SetNewPinPage*>(top()) != nullptr; }));
    setPinToTheDashboard(pin_);
  }

  // As ./scripts/run does for the program: the system's certificate folder, as this process sees
  // it, with the demo bank's authority added. Why not, when this machine has no user namespaces.
  std::expected<void, QString> trustTheDemoBank() {
    if (!ownMountNamespace) return ownMountNamespace;
    QFile authority(data_.filePath(QStringLiteral("rododez-demo-bank/authority.pem")));
    if (!authority.open(QIODevice::ReadOnly))
      return std::unexpected(QStringLiteral("no authority"));
    const auto made =
        makeTrustFolder(data_.filePath(QStringLiteral("certificates")), authority.readAll());
    if (!made) return made;
    const auto shown = showOverSystemCertificates(data_.filePath(QStringLiteral("certificates")));
    trustsTheDemoBank_ = shown.has_value();
    return shown;
  }

  // From the dashboard through the settings' logout to the login screen.
  void logOut() {
    auto* dashboard = dynamic_cast<account::DashboardPage*>(top());
    ASSERT_NE(dashboard, nullptr);
    tap(dashboard->header()->trailingButton());
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "SettingsRoute"; }));
    tap(dynamic_cast<account::SettingsPage*>(top())->logoutButton());
    ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "LoginRoute"; }));
  }

  // Types the enrolment's PIN (or `pin`) on the login screen and submits it with Enter.
  void logIn(const QString& pin = {}) {
    auto* login = dynamic_cast<account::LoginPage*>(top());
    ASSERT_NE(login, nullptr);
    login->pinField()->field()->setFocus();
    QTest::keyClicks(login->pinField()->field(), pin.isEmpty() ? pin_ : pin);
    QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
    settle();
  }

  // The title of the popup on top, when one is there and nothing lies over it.
  QString shownPopupTitle() const {
    auto* title = widgetOf<shell::PopupTitle>(top());
    if (title == nullptr || !title->isVisible()) return {};
    const QWidget* seen = root_->childAt(title->mapTo(root_, title->rect().center()));
    return seen == title || title->isAncestorOf(seen) ? title->text() : QString();
  }

  idp::HeadlessV2Screen* loginForm(const QString& formId) {
    idp::HeadlessV2Screen* screen = nullptr;
    runUntil([&] {
      screen = testing::idpLoginForm(*root_);
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId;
    });
    settle();
    return screen != nullptr && screen->driver().currentForm() &&
                   screen->driver().currentForm()->formId == formId
               ? screen
               : nullptr;
  }

  void enrolWithIdentityServer() {
    idp::IdpWelcomePage* welcome = nullptr;
    ASSERT_TRUE(runUntil([&] {
      welcome = testing::idpWelcome(*root_);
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
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("userIdentity")), email);
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("pin")), pin);
    settle();
    // The first of the form's buttons goes on (the second is the forgotten PIN).
    ASSERT_FALSE(form->bottomButtons().isEmpty());
    ASSERT_FALSE(form->bottomButtons().front()->isDisabled());
    tap(form->bottomButtons().front());
    form = loginForm(QStringLiteral("otp-form"));
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("otp"), "OtpInput"), otp);
    ASSERT_TRUE(runUntil([&] { return root_->findChild<idp::IdpDashboardPage*>() != nullptr; }));
  }

  // The person closes the program, which stops its demo bank, and starts ./scripts/run again:
  // the new bank writes the archive afresh and the program starts on it, over the same data
  // folder.
  void restartTheDemo() {
    delete root_;
    root_ = nullptr;
    testing::settleProgram();
    demoBank_.terminate();
    ASSERT_TRUE(demoBank_.waitForFinished(10'000));
    bankOutput_.clear();
    demoBank_.start(QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"),
                    {QStringLiteral("--variant"), kVariant, QStringLiteral("--archive"), archive_});
    ASSERT_TRUE(waitForBank(QStringLiteral("Archive written"))) << bankOutput_.toStdString();
    startProgram();
    ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  }

  // The visible user list of the login form's user-name field, opened as its arrow opens it.
  QWidget* openUserList() {
    idp::setUserListOpen(true);
    QWidget* list = nullptr;
    runUntil([&] {
      for (QWidget* candidate : root_->findChildren<QWidget*>(QStringLiteral("UserList"))) {
        if (candidate->isVisible()) list = candidate;
      }
      return list != nullptr;
    });
    return list;
  }

  // The button that closes the result of an answered confirmation (a status page's, or the
  // dialog's OK) once it is shown; null before.
  static kit::WlaPrimaryButton* resultButton(const transactions::TransactionListener& listener) {
    kit::WlaPrimaryButton* close = nullptr;
    if (auto* status =
            dynamic_cast<transactions::TransactionStatusPage*>(listener.currentPanel())) {
      close = status->button();
    } else if (auto* token =
                   dynamic_cast<transactions::TransactionTokenPanel*>(listener.currentPanel())) {
      close = token->okButton();
    }
    return close != nullptr && close->isVisible() ? close : nullptr;
  }

  // Closes the result of an answered confirmation and waits until confirmation is open again.
  void closeTheResult(transactions::TransactionListener& listener, const QString& screenshot) {
    kit::WlaPrimaryButton* close = nullptr;
    ASSERT_TRUE(runUntilOnProgramTime(
        [&] {
          close = resultButton(listener);
          return close != nullptr;
        },
        100ms));
    if (!screenshot.isEmpty()) saveScreenshot(*root_, screenshot);
    tap(close);
    ASSERT_TRUE(runUntilOnProgramTime([&] { return listener.tmsBloc().isOpen(); }, 10ms));
  }

  // The panel of a pushed confirmation and its buttons.
  struct Panel {
    QWidget* widget = nullptr;
    kit::WlaPrimaryButton* accept = nullptr;
    kit::WlaPrimaryButton* decline = nullptr;
  };
  // The panel on screen now; empty when none is.
  static Panel panelOf(const transactions::TransactionListener& listener) {
    QWidget* widget = listener.currentPanel();
    if (widget == nullptr || !widget->isVisible()) return {};
    if (auto* sheet = dynamic_cast<transactions::TransactionDetailsPanel*>(widget))
      return {sheet, sheet->acceptButton(), sheet->declineButton()};
    if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(widget))
      return {token, token->acceptButton(), token->declineButton()};
    return {};
  }
  Panel waitForPanel(transactions::TransactionListener& listener) {
    Panel panel;
    runUntil([&] {
      panel = panelOf(listener);
      return panel.accept != nullptr;
    });
    return panel;
  }

  QTemporaryDir data_;
  QString archive_;
  QProcess demoBank_;
  QString bankOutput_;
  platform::ManualClock clock_;
  // The clock the program runs on: `clock_`, or the system's.
  const platform::Clock* programClock_ = &clock_;
  shell::MyWidget* root_ = nullptr;
  // PINs and codes typed during the enrolment.
  QStringList secrets_;
  // The PIN chosen in the enrolment.
  QString pin_;
  // The installers started after their digest check, the process ends asked for, and the clock
  // of the two seconds an exit would wait.
  testing::InstallerRecorder installer_;
  bool trustsTheDemoBank_ = false;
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
  ASSERT_TRUE(runUntilOnProgramTime([&] { return listener->tmsBloc().isOpen(); }, 10ms));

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
  closeTheResult(*listener, QStringLiteral("demo_%1_accepted").arg(kVariant));
  if (HasFatalFailure()) return;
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

// The README's way on the system's clock, as ./scripts/run starts the program: enrolled (or logged
// in), the newcomer pushes payment after payment with ./scripts/bank, answers each on the panel
// (by mouse, some by keyboard; accepted and declined in turn), reads its result and closes it.
// Every result comes within a bound a busy machine keeps, not before the result delay, and says
// what was answered; the bank lists each answer once, in order. How late the results came past
// their delay is printed.
TEST_F(DemoRun, OnTheSystemClockEveryAnsweredPaymentShowsItsResult) {
  startProgram(ProgramTime::system);
  ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  const bool identityServer = kVariant == QLatin1String("zephon");
  if (identityServer) {
    enrolWithIdentityServer();
  } else {
    enrolWithThePrintedCode();
  }
  if (HasFatalFailure()) return;
  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  transactions::TmsBloc& bloc = listener->tmsBloc();
  ASSERT_TRUE(runUntil([&] { return bloc.isOpen(); }));
  const QString home =
      identityServer ? QStringLiteral("HomeRoute") : QStringLiteral("DashboardRoute");

  // What the customer reads: the status page's text, or the dialog's title.
  const l10n::S& s = l10n::S::current();
  const QString approvedText = listener->bottomSheetPanels()
                                   ? s.transactionScreen_paymentSuccess()
                                   : s.transaction_screen_tms_success_title();
  const QString declinedText = listener->bottomSheetPanels()
                                   ? s.transactionScreen_paymentAborted()
                                   : s.transaction_screen_tms_declined_title();
  ASSERT_NE(approvedText, declinedText);
  const auto reads = [&](const QString& text) {
    QWidget* panel = listener->currentPanel();
    if (auto* token = dynamic_cast<transactions::TransactionTokenPanel*>(panel))
      return token->popupTitle() == text;
    // The kit's text views carry no meta-object of their own: findChildren would take any widget.
    const auto shown = panel->findChildren<QWidget*>();
    return std::ranges::any_of(shown, [&](const QWidget* widget) {
      const auto* view = dynamic_cast<const kit::WlaTextView*>(widget);
      return view != nullptr && view->isVisible() && view->text() == text;
    });
  };

  // When each end reached the program, and when each result reached the panels.
  const std::shared_ptr<bridge::CorvexApi> api =
      framework::ServiceRegistry::instance().get<bridge::CorvexApi>();
  ASSERT_NE(api, nullptr);
  EndWatch ends;
  api->addListener(&ends);
  const auto unwatch = qScopeGuard([&] { api->removeListener(&ends); });
  struct Result {
    bool approved;
    Instant at;
  };
  std::vector<Result> results;
  const platform::Subscription states = bloc.listen([&](const transactions::TmsState& state) {
    if (std::holds_alternative<transactions::TransactionApproved>(state)) {
      results.push_back({true, SteadyClock::now()});
    } else if (std::holds_alternative<transactions::TransactionFailed>(state)) {
      results.push_back({false, SteadyClock::now()});
    }
  });

  // Texts and amounts in turn; accepted and declined in turn; every third answered by keyboard
  // (Return or Space on the button Tab reached) and every fourth result closed by Enter.
  const QString texts[] = {
      QStringLiteral("Rent for March"), QStringLiteral("Electricity, second quarter"),
      QStringLiteral("Café Zürich – dinner for four"), QStringLiteral("Gym membership 2025"),
      QStringLiteral("Birthday present for Anna")};
  const QString amounts[] = {QStringLiteral("1250.00"), QStringLiteral("89.90"),
                             QStringLiteral("12"),      QStringLiteral("0.05"),
                             QStringLiteral("4999.5"),  QStringLiteral("300"),
                             QStringLiteral("17.35")};
  struct Payment {
    QString text;
    QString amount;
    bool accept;
    Qt::Key answerKey;  // Qt::Key_unknown: a click
    bool closeByKeyboard;
  };
  std::vector<Payment> payments;
  for (std::size_t i = 0; i < 20; ++i) {
    payments.push_back({texts[i % std::size(texts)], amounts[i % std::size(amounts)], i % 2 == 0,
                        i % 3 != 2         ? Qt::Key_unknown
                        : (i / 6) % 2 == 0 ? Qt::Key_Return
                                           : Qt::Key_Space,
                        i % 4 == 3});
  }

  // The engine's requests so far, by their numbers in the bank's list: the engine keeps its records
  // for the whole process, so a test that ran before this one left its answers there.
  const auto listed = [] {
    const BankRun requests = bank({QStringLiteral("requests")});
    EXPECT_EQ(requests.exitCode, 0) << requests.err.toStdString();
    std::vector<std::pair<qint64, QString>> lines;
    static const QRegularExpression numbered(QStringLiteral("^([0-9]+)\\. "));
    for (const QString& line : requests.out.split(QLatin1Char('\n'))) {
      if (const auto match = numbered.match(line); match.hasMatch())
        lines.emplace_back(match.captured(1).toLongLong(), line);
    }
    return lines;
  };
  const auto before = listed();
  const qint64 lastBefore = before.empty() ? 0 : before.back().first;

  std::vector<double> lateness;  // milliseconds past the result delay
  std::vector<double> answered;  // milliseconds from the answer to the result on screen
  for (std::size_t i = 0; i < payments.size(); ++i) {
    const auto& [text, amount, accept, answerKey, closeByKeyboard] = payments[i];
    SCOPED_TRACE(QStringLiteral("payment %1: \"%2\" %3, %4 by %5")
                     .arg(i + 1)
                     .arg(text, amount, accept ? "accepted" : "declined",
                          answerKey == Qt::Key_unknown ? "mouse" : "keyboard")
                     .toStdString());

    const BankRun pushed = bank({QStringLiteral("payment"), text, amount});
    ASSERT_EQ(pushed.exitCode, 0) << pushed.err.toStdString();
    kit::WlaPrimaryButton* button = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          const Panel panel = panelOf(*listener);
          const auto* asked = std::get_if<transactions::TransactionReceived>(&bloc.state());
          button = accept ? panel.accept : panel.decline;
          return asked != nullptr && asked->model.text.contains(text) &&
                 asked->model.text.contains(QLatin1Char('"') + amount + QLatin1Char('"')) &&
                 testing::kitEnabled(button);
        },
        kPanelWithin))
        << "the payment's panel did not come";

    const std::size_t endsBefore = ends.arrivals.size();
    const std::size_t resultsBefore = results.size();
    if (answerKey != Qt::Key_unknown) {
      ASSERT_TRUE(testing::tabTo(button));
      QTest::keyClick(QApplication::focusWidget(), answerKey);
    } else {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    const Instant pressed = SteadyClock::now();
    kit::WlaPrimaryButton* close = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
          close = resultButton(*listener);
          return close != nullptr;
        },
        kResultWithin))
        << "no result " << kResultWithin.count() << " ms after the answer";
    const Instant shown = SteadyClock::now();
    EXPECT_TRUE(reads(accept ? approvedText : declinedText));
    ASSERT_EQ(ends.arrivals.size(), endsBefore + 1);
    ASSERT_EQ(results.size(), resultsBefore + 1);
    EXPECT_EQ(results.back().approved, accept);
    const Duration late = results.back().at - ends.arrivals.back() - kResultDelay;
    // Not before its delay: the end of a payment is not shown the moment it comes.
    EXPECT_GE(late, Duration::zero());
    lateness.push_back(Milliseconds(late).count());
    answered.push_back(Milliseconds(shown - pressed).count());

    if (closeByKeyboard) {
      // The result's one button holds the focus: Enter presses it.
      ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == close; }));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else {
      QTest::mouseClick(close, Qt::LeftButton);
    }
    ASSERT_TRUE(runUntil(
        [&] {
          return resultButton(*listener) == nullptr && !listener->panelOnScreen() &&
                 root_->navigator().currentName() == home;
        },
        kResultWithin))
        << "the result did not close";
  }

  // The engine received one answer per payment, in order, each as given.
  QStringList answers;
  QStringList since;
  for (const auto& [number, line] : listed()) {
    if (number <= lastBefore) continue;
    since.append(line);
    if (line.contains(QLatin1String("DisplayConfirmationEvent"))) answers.append(line);
  }
  ASSERT_EQ(static_cast<std::size_t>(answers.size()), payments.size())
      << since.join(QLatin1Char('\n')).toStdString();
  for (std::size_t i = 0; i < payments.size(); ++i) {
    const QString& line = answers[static_cast<qsizetype>(i)];
    EXPECT_TRUE(line.contains(payments[i].accept ? QLatin1String("(accepted)")
                                                 : QLatin1String("(declined)")))
        << i + 1 << ": " << line.toStdString();
    EXPECT_TRUE(line.contains(payments[i].text)) << i + 1 << ": " << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("\\\"%1\\\"").arg(payments[i].amount)))
        << i + 1 << ": " << line.toStdString();
  }

  std::ranges::sort(lateness);
  std::ranges::sort(answered);
  std::printf(
      "%s: %zu results past their %lld ms delay by %.1f ms at least, %.1f ms in the median, "
      "%.1f ms at most; on screen %.0f ms after the answer at most\n",
      qPrintable(kVariant), lateness.size(), static_cast<long long>(kResultDelay.count()),
      lateness.front(), lateness[lateness.size() / 2], lateness.back(), answered.back());
}

// The help of the running variant lists what the program shows of the bank's commands, and each
// of them shows; every other command is refused with its reason and leaves the screen as it was.
TEST_F(DemoRun, WhatTheHelpListsIsShownAndTheRestIsRefused) {
  startProgram();
  ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  const bool identityServer = kVariant == QLatin1String("zephon");
  if (identityServer) {
    enrolWithIdentityServer();
  } else {
    enrolWithThePrintedCode();
  }
  if (HasFatalFailure()) return;
  auto* listener = transactions::TransactionListener::of(&root_->navigator());
  ASSERT_NE(listener, nullptr);
  ASSERT_TRUE(runUntilOnProgramTime([&] { return listener->tmsBloc().isOpen(); }, 10ms));

  const BankRun help = bank({QStringLiteral("help")});
  ASSERT_EQ(help.exitCode, 0) << help.err.toStdString();
  EXPECT_EQ(help.out.contains(QLatin1String("The first variant (vokas) shows:")), !identityServer)
      << help.out.toStdString();
  EXPECT_EQ(help.out.contains(QLatin1String("The identity-server variant (zephon) shows:")),
            identityServer)
      << help.out.toStdString();
  const auto listed = [&help](const char* command) {
    return help.out.contains(QStringLiteral("\n  ") + QLatin1String(command) + QLatin1Char(' '));
  };

  // A login confirmation: its panel, declined.
  ASSERT_TRUE(listed("login"));
  ASSERT_EQ(bank({QStringLiteral("login"), QStringLiteral("Firefox on Linux, Chur")}).exitCode, 0);
  const Panel login = waitForPanel(*listener);
  ASSERT_NE(login.decline, nullptr);
  saveScreenshot(*root_, QStringLiteral("demo_%1_login_confirmation").arg(kVariant));
  tap(login.decline);
  closeTheResult(*listener, {});
  if (HasFatalFailure()) return;

  // A display message: its panel with the QR code, closed.
  ASSERT_TRUE(listed("message"));
  ASSERT_EQ(bank({QStringLiteral("message"), QStringLiteral("Your card is on its way")}).exitCode,
            0);
  transactions::DisplayMessagePanel* message = nullptr;
  ASSERT_TRUE(runUntil([&] {
    message = dynamic_cast<transactions::DisplayMessagePanel*>(listener->currentPanel());
    return message != nullptr && message->isVisible();
  }));
  EXPECT_NE(message->qrCode(), nullptr);
  saveScreenshot(*root_, QStringLiteral("demo_%1_message").arg(kVariant));
  const QString home =
      identityServer ? QStringLiteral("HomeRoute") : QStringLiteral("DashboardRoute");
  const QPointer<QWidget> shown = message;
  tap(message->closeButton());
  ASSERT_TRUE(runUntil([&] {
    return (shown.isNull() || !shown->isVisible()) && root_->navigator().currentName() == home;
  }));

  // The connection: the first variant's dashboard gives way to the offline view and back; the
  // identity-server variant shows nothing of it, and the bank says so instead of "done".
  EXPECT_EQ(listed("offline"), !identityServer);
  const BankRun offline = bank({QStringLiteral("offline")});
  if (identityServer) {
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_TRUE(offline.err.contains(QLatin1String("does not show the engine's connection")))
        << offline.err.toStdString();
    for (int i = 0; i < 3; ++i) testing::standinControl({{"command", "engineState"}});
    settle();
    EXPECT_FALSE(root_->networkHandler().showsOfflineView());
  } else {
    ASSERT_EQ(offline.exitCode, 0) << offline.err.toStdString();
    ASSERT_TRUE(runUntil([&] { return root_->networkHandler().showsOfflineView(); }));
    ASSERT_EQ(bank({QStringLiteral("online")}).exitCode, 0);
    ASSERT_TRUE(runUntil([&] { return !root_->networkHandler().showsOfflineView(); }));
  }

  // What the identity-server variant does not show is refused with its reason, and the home page
  // stays as it was, with no popup over it.
  if (!identityServer) return;
  const struct {
    QStringList arguments;
    const char* reason;
  } refused[] = {
      {{"online"}, "does not show the engine's connection"},
      {{"enrol-code", "BANK-0001"}, "takes no activation code"},
      {{"update", "necessary"}, "does not take updates from the engine"},
      {{"error", "123"}, "shows no runtime errors"},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.arguments.join(' ').toStdString());
    EXPECT_FALSE(listed(row.arguments.front().toLatin1().constData()));
    const BankRun run = bank(row.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QLatin1String(row.reason))) << run.err.toStdString();
  }
  for (int i = 0; i < 3; ++i) testing::standinControl({{"command", "engineState"}});
  settle();
  EXPECT_EQ(root_->navigator().currentName(), home);
  EXPECT_TRUE(shownPopupTitle().isEmpty());
  EXPECT_FALSE(root_->networkHandler().showsOfflineView());
}

// The identity-server variant's demo keeps the user its first login enrolled: started again, it
// asks for that user's login on the login screen, with their e-mail and the list of enrolled
// users; the login reaches the dashboard, a logout comes back to the same login screen, and
// removing the user from the list leaves nobody enrolled and brings back the welcome page.
TEST_F(DemoRun, ARestartedDemoAsksForItsEnrolledUserAndTheUserListRemovesThem) {
  if (kVariant != QLatin1String("zephon")) {
    GTEST_SKIP() << "the first variant's users are enrolled by activation";
  }
  startProgram();
  ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  enrolWithIdentityServer();
  if (HasFatalFailure()) return;
  const QString email = printed(QStringLiteral("e-mail address (\\S+) and"));
  ASSERT_FALSE(email.isEmpty());

  restartTheDemo();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  const auto asked = std::get<shell::LoginRequired>(root_->appInitBloc().state());
  ASSERT_EQ(asked.users.size(), 1);
  EXPECT_EQ(asked.users.front()->email, email);
  EXPECT_EQ(testing::idpWelcome(*root_), nullptr);
  idp::HeadlessV2Screen* form = loginForm(QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->driver().scope(), idp::JsonFormScope::subsequentLogin);
  QLineEdit* user = testing::formInput(*form, QStringLiteral("userIdentity"), "UsernameField");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->text(), email);
  EXPECT_EQ(form->driver().users(), QStringList{email});
  QWidget* list = openUserList();
  ASSERT_NE(list, nullptr);
  const auto rows = list->findChildren<QPushButton*>(QStringLiteral("UserRow"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows.front()->text().startsWith(email)) << rows.front()->text().toStdString();
  saveScreenshot(*root_, QStringLiteral("demo_zephon_user_list"));
  idp::setUserListOpen(false);

  // The login of the known user: the PIN the bank printed, then its one-time code.
  const QString pin = printed(QStringLiteral("the PIN (\\S+),"));
  const QString otp = printed(QStringLiteral("one-time code (\\S+)\\."));
  ASSERT_FALSE(pin.isEmpty() || otp.isEmpty()) << bankOutput_.toStdString();
  QTest::keyClicks(testing::formInput(*form, QStringLiteral("pin")), pin);
  settle();
  ASSERT_FALSE(form->bottomButtons().isEmpty());
  tap(form->bottomButtons().front());
  form = loginForm(QStringLiteral("otp-form"));
  ASSERT_NE(form, nullptr);
  QTest::keyClicks(testing::formInput(*form, QStringLiteral("otp"), "OtpInput"), otp);
  ASSERT_TRUE(runUntil([&] { return testing::idpDashboard(*root_) != nullptr; }));

  // A logout keeps the user: the login screen asks for them again.
  testing::idpDashboard(*root_)->pressLogout();
  ASSERT_TRUE(runUntil(
      [&] { return std::holds_alternative<shell::LoginRequired>(root_->appInitBloc().state()); }));
  form = loginForm(QStringLiteral("login-form"));
  ASSERT_NE(form, nullptr);

  // "Remove User" in the list opens the sheet of enrolled users; its delete icon asks first.
  list = openUserList();
  ASSERT_NE(list, nullptr);
  tap(list->findChild<QPushButton*>(QStringLiteral("RemoveUserRow")));
  idp::EditUsersListBottomSheet* sheet = nullptr;
  ASSERT_TRUE(runUntil([&] {
    sheet = root_->findChild<idp::EditUsersListBottomSheet*>();
    return sheet != nullptr && sheet->isVisible();
  }));
  ASSERT_EQ(sheet->users().size(), 1);
  EXPECT_EQ(sheet->users().front()->email, email);
  tap(sheet->findChild<QWidget*>(QStringLiteral("DeleteUser")));
  QWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    for (QWidget* candidate : root_->findChildren<QWidget*>(QStringLiteral("IdpDialog"))) {
      if (candidate->isVisible()) dialog = candidate;
    }
    return dialog != nullptr;
  }));
  saveScreenshot(*root_, QStringLiteral("demo_zephon_remove_user"));
  testing::pressPopupButton(dialog, QStringLiteral("Remove"));
  ASSERT_TRUE(runUntil([&] {
    const idp::IdpWelcomePage* welcome = testing::idpWelcome(*root_);
    return welcome != nullptr && welcome->showsWelcome() && root_->navigator().depth() == 1;
  }));
  EXPECT_TRUE(
      testing::standinControl({{"command", "engineState"}}).value("users").toArray().isEmpty());
}

TEST_F(DemoRun, ARuntimeErrorSentWhileOfflineIsShownOnceTheProgramIsOnlineAgain) {
  if (kVariant != QLatin1String("vokas")) {
    GTEST_SKIP() << "the identity-provider variant shows no runtime errors";
  }
  startProgram();
  ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  enrolWithThePrintedCode();
  if (HasFatalFailure()) return;
  const l10n::S& s = l10n::S::current();

  ASSERT_EQ(bank({QStringLiteral("offline")}).exitCode, 0);
  ASSERT_TRUE(runUntil([&] { return root_->networkHandler().showsOfflineView(); }));
  const BankRun error = bank({QStringLiteral("error"), QStringLiteral("123")});
  ASSERT_EQ(error.exitCode, 0) << error.err.toStdString();
  // The offline view stays in front of the dashboard and everything on it.
  for (int i = 0; i < 3; ++i) testing::standinControl({{"command", "engineState"}});
  settle();
  EXPECT_TRUE(root_->networkHandler().showsOfflineView());
  saveScreenshot(*root_, QStringLiteral("demo_vokas_offline_error"));

  ASSERT_EQ(bank({QStringLiteral("online")}).exitCode, 0);
  ASSERT_TRUE(runUntil([&] { return shownPopupTitle() == s.activationMessages_labelError(); }));
  EXPECT_FALSE(root_->networkHandler().showsOfflineView());
  auto* message = widgetOf<shell::PopupDescription>(top());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), s.activationMessages_somethingWentWrongRestart() + " [123]");
  saveScreenshot(*root_, QStringLiteral("demo_vokas_online_error"));
  // Its OK restarts the engine: the login screen of the enrolled user.
  testing::pressPopupButton(top(), QStringLiteral("OK"));
  ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "LoginRoute"; }));
}

TEST_F(DemoRun, AnUpdateTheBankAnnouncesIsOfferedAndItsInstallerDownloadedAndChecked) {
  if (kVariant != QLatin1String("vokas")) {
    GTEST_SKIP() << "the identity-provider variant reads updates from its app-settings address";
  }
  const auto trusted = trustTheDemoBank();
  if (!trusted) {
    std::fprintf(stderr,
                 "The demo bank's authority cannot be shown to the program here (%s): the "
                 "download must end in the update error.\n",
                 qPrintable(trusted.error()));
  }
  startProgram();
  ASSERT_TRUE(waitForBank(QStringLiteral("ready"))) << bankOutput_.toStdString();
  enrolWithThePrintedCode();
  if (HasFatalFailure()) return;
  logOut();
  if (HasFatalFailure()) return;
  const l10n::S& s = l10n::S::current();

  // An available update: its prompt with the deadline a week from now; "now" downloads the demo
  // bank's installer, which is started only once its digest matched the engine's, by the
  // program's own launcher: Linux cannot start it, so the prompt ends in the update error, and
  // nothing of the attempt is left in the temporary folder.
  BankRun announced = bank({QStringLiteral("update"), QStringLiteral("available")});
  ASSERT_EQ(announced.exitCode, 0) << announced.err.toStdString();
  const QString before = account::DateTimeFormaterUtil::getExpiration(7 * 24 * 3600);
  logIn();
  ASSERT_TRUE(runUntil([&] { return shownPopupTitle() == s.update_available_title(); }));
  const QString deadline = widgetOf<shell::PopupDescription>(top())->text();
  EXPECT_TRUE(deadline == before ||
              deadline == account::DateTimeFormaterUtil::getExpiration(7 * 24 * 3600))
      << deadline.toStdString();
  saveScreenshot(*root_, QStringLiteral("demo_vokas_update_available"));
  testing::pressPopupButton(top(), s.update_now());
  ASSERT_TRUE(runUntil([&] { return shownPopupTitle() == s.update_error_title(); }));
  if (trusted) {
    EXPECT_TRUE(
        waitForBank(QStringLiteral("The program downloaded the update installer (262144 bytes).")));
    ASSERT_EQ(installer_.launched.size(), 1u);
    EXPECT_EQ(installer_.launched.front().size(), 256 * 1024);
    EXPECT_TRUE(installer_.launched.front().startsWith("MZ"));
  } else {
    EXPECT_TRUE(installer_.launched.empty());
  }
  const QStringList left =
      QDir(QDir::tempPath())
          .entryList({QStringLiteral("rododez-update-*")},
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1String(", ")).toStdString();
  installer_.exitClock.advance(2s);
  EXPECT_TRUE(installer_.exits.empty());
  testing::pressPopupButton(top(), QStringLiteral("OK"));
  ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "DashboardRoute"; }));
  logOut();
  if (HasFatalFailure()) return;

  // A necessary update: its prompt; closed, the login screen shows the warning.
  ASSERT_TRUE(runUntil([&] { return root_->navigator().currentName() == "LoginRoute"; }));
  announced = bank({QStringLiteral("update"), QStringLiteral("necessary")});
  ASSERT_EQ(announced.exitCode, 0) << announced.err.toStdString();
  // A mistyped PIN first is refused as wrong, and leaves the update to the right one.
  logIn(pin_ + QStringLiteral("x"));
  ASSERT_TRUE(runUntil([&] { return shownPopupTitle() == s.loginError_errorTitleLoginFailed(); }));
  testing::pressPopupButton(top(), QStringLiteral("OK"));
  ASSERT_TRUE(runUntil([&] { return shownPopupTitle().isEmpty(); }));
  logIn();
  ASSERT_TRUE(runUntil([&] { return shownPopupTitle() == s.update_necessary_title(); }));
  EXPECT_EQ(widgetOf<shell::PopupDescription>(top())->text(), s.update_necessary_content());
  saveScreenshot(*root_, QStringLiteral("demo_vokas_update_necessary"));
  testing::pressPopupButton(top(), s.update_close());
  ASSERT_TRUE(runUntil([&] {
    auto* login = dynamic_cast<account::LoginPage*>(top());
    return login != nullptr && login->updateNecessaryWarning() != nullptr &&
           login->updateNecessaryWarning()->isVisible();
  }));
  saveScreenshot(*root_, QStringLiteral("demo_vokas_update_necessary_closed"));
}

// A demo bank started by hand while a run's bank holds the variant's lock stops at once and
// leaves that run's archive as it was.
TEST_F(DemoRun, ABankStartedByHandWhileARunIsOnLeavesItsArchiveAlone) {
  QFile archive(archive_);
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  const QByteArray before = archive.readAll();
  const QDateTime written = QFileInfo(archive_).lastModified();
  archive.close();

  QProcess byHand;
  byHand.start(QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"),
               {QStringLiteral("--variant"), kVariant, QStringLiteral("--archive"), archive_});
  ASSERT_TRUE(runUntil([&] { return byHand.state() == QProcess::NotRunning; }, 30s));
  EXPECT_EQ(byHand.exitCode(), 1);
  const QString said = QString::fromLocal8Bit(byHand.readAllStandardError());
  EXPECT_TRUE(said.contains(QLatin1String("is running with a demo bank of its own")))
      << said.toStdString();
  EXPECT_FALSE(QString::fromLocal8Bit(byHand.readAllStandardOutput()).contains("Archive written"));
  ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
  EXPECT_EQ(archive.readAll(), before);
  EXPECT_EQ(QFileInfo(archive_).lastModified(), written);
  EXPECT_EQ(demoBank_.state(), QProcess::Running);
}

// The bank of a run holds the lock the run handed down, and ends with the run however the run
// ends; then the lock is free again.
TEST_F(DemoRun, TheBankOfARunHoldsItsLockAndEndsWithTheRun) {
  demoBank_.terminate();
  ASSERT_TRUE(demoBank_.waitForFinished(10'000));
  // What ./scripts/run does: take the lock on a descriptor its children inherit, start the bank.
  const QString runArchive = data_.filePath(QStringLiteral("run/assets/localize"));
  QProcess run;
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("exec {lock}>\"$1\"; flock --nonblock \"$lock\" || exit 3; "
                            "\"$2\" --variant \"$3\" --archive \"$4\" & echo \"bank $!\"; wait"),
             QStringLiteral("run"), runLockPath(kVariant),
             QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"), kVariant, runArchive});
  QString output;
  ASSERT_TRUE(runUntil(
      [&] {
        output += QString::fromLocal8Bit(run.readAll());
        return output.contains(QLatin1String("Archive written")) ||
               run.state() == QProcess::NotRunning;
      },
      30s))
      << output.toStdString();
  ASSERT_TRUE(output.contains(QLatin1String("Archive written"))) << output.toStdString();
  const auto match = QRegularExpression(QStringLiteral("bank (\\d+)")).match(output);
  ASSERT_TRUE(match.hasMatch());
  const qint64 bankPid = match.captured(1).toLongLong();
  ASSERT_TRUE(running(bankPid));

  QProcess byHand;
  byHand.start(QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"),
               {QStringLiteral("--variant"), kVariant, QStringLiteral("--archive"), archive_});
  ASSERT_TRUE(runUntil([&] { return byHand.state() == QProcess::NotRunning; }, 30s));
  EXPECT_EQ(byHand.exitCode(), 1);

  // The run ends without a chance to clean up: its bank ends with it.
  run.kill();
  ASSERT_TRUE(run.waitForFinished(10'000));
  ASSERT_TRUE(runUntil([&] { return !running(bankPid) && lockFree(runLockPath(kVariant)); }, 30s));

  // The lock went with them: a bank by hand may start now.
  demoBank_.start(QStringLiteral(RODODEZ_BINARY_DIR "/bin/rododez_demo_bank"),
                  {QStringLiteral("--variant"), kVariant, QStringLiteral("--archive"), archive_});
  bankOutput_.clear();
  EXPECT_TRUE(waitForBank(QStringLiteral("Archive written"))) << bankOutput_.toStdString();
}

}  // namespace
}  // namespace rododez::demo

int main(int argc, char** argv) {
  // While this process is still a single thread.
  rododez::demo::ownMountNamespace = rododez::demo::enterOwnMountNamespace();
  rododez::testing::prepareTestProcess();
  const rododez::testing::OwnTemporaryFolder temporaryFolder;
  rododez::testing::scaleParseDeadline();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
