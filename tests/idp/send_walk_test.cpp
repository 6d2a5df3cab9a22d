// The identity-provider variant's controls that send a request, in the whole program over the
// stand-in engine and the fake identity server: each sends one request per press of the customer,
// however often and in whichever way the press comes.

#include "app/application.h"
#include "fakes/event_loop.h"
#include "fakes/fake_idp_server.h"
#include "fakes/standin_client.h"
#include "fakes/standin_commands.h"
#include "idp/features/home/ui/idp_pages.h"
#include "idp/idp_program.h"
#include "idp/idp_screens.h"
#include "kit/buttons/wla_primary_button.h"
#include "platform/clock.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::idp::send_walk {
namespace {

using testing::FakeIdpServer;
using testing::runUntil;
using testing::standinControl;
using namespace std::chrono_literals;

constexpr auto kEmail = "anna.muster@example.com";
constexpr auto kPin = "246810";

class IdpSendWalkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new QTemporaryDir;
    qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    standinControl({{"command", "clearScripts"}});
    server_ = new FakeIdpServer;
    server_->start();
    clock_ = new platform::ManualClock;
    root_ = testing::startIdpProgram(*data_, *clock_, *server_);
    ASSERT_NE(root_, nullptr);
  }

  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
    testing::settle();
    delete server_;
    delete clock_;
    delete data_;
  }

  void SetUp() override {
    ASSERT_NE(root_, nullptr);
    server_->hostile().disarm();
    standinControl({{"command", "clearScripts"}});
  }
  void TearDown() override {
    standinControl({{"command", "releaseHeld"}});
    standinControl({{"command", "clearScripts"}});
  }

  static HomePage* home() { return testing::idpHome(*root_); }
  static HeadlessV2Screen* loginForm() { return testing::idpLoginForm(*root_); }

  // Restarts the engine and waits for the new home page's welcome; nobody is enrolled.
  static bool restartToWelcome() {
    while (root_->navigator().depth() > 1) root_->navigator().pop();
    const QPointer<HomePage> old = home();
    root_->appInitBloc().add(shell::RestartAppSdk{});
    return runUntil([&] {
      IdpWelcomePage* welcome = testing::idpWelcome(*root_);
      return home() != old && welcome != nullptr && welcome->showsWelcome();
    });
  }

  static HeadlessV2Screen* waitForForm(const QString& formId) {
    HeadlessV2Screen* screen = nullptr;
    const bool shown = runUntil([&] {
      screen = loginForm();
      return screen != nullptr && !screen->driver().state().isLoading &&
             screen->driver().currentForm() && screen->driver().currentForm()->formId == formId;
    });
    testing::settle();
    return shown ? screen : nullptr;
  }

  // The one-time-code form of a first login, as the e-mail and PIN bring it.
  static HeadlessV2Screen* toCodeForm() {
    if (!restartToWelcome()) return nullptr;
    testing::idpWelcome(*root_)->proceed();
    HeadlessV2Screen* form = waitForForm(QStringLiteral("login-form"));
    if (form == nullptr) return nullptr;
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("userIdentity")),
                     QString::fromLatin1(kEmail));
    QTest::keyClicks(testing::formInput(*form, QStringLiteral("pin")), QString::fromLatin1(kPin));
    testing::settle();
    for (kit::WlaPrimaryButton* button : form->bottomButtons()) {
      if (button->params().label == QStringLiteral("Weiter"))
        QTest::mouseClick(button, Qt::LeftButton);
    }
    return waitForForm(QStringLiteral("otp-form"));
  }

  // The code form's resend button, once its count-down has run out.
  static QPushButton* resendButton(HeadlessV2Screen& form) {
    QPushButton* button = nullptr;
    testing::runUntilAdvancing(*clock_, 1s, [&] {
      button = form.findChild<QPushButton*>(QStringLiteral("OtpResendButton"));
      return button != nullptr && button->isVisible();
    });
    return button;
  }

  static int resends() { return server_->resendCount(); }

  // Waits until every web request the engine was handed since its records were cleared has reached
  // the server (`asked` requests it had before) and the program has taken the answers in.
  static void allAnswered(std::size_t asked) {
    testing::settle();
    const auto handed = [] {
      return static_cast<std::size_t>(std::ranges::count(testing::requestIds(), 147));
    };
    EXPECT_TRUE(runUntil([&] { return server_->requests().size() - asked >= handed(); }));
    testing::settle();
  }

  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeIdpServer* server_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
};

// "Resend Code" pressed twice, by mouse, Return or Space, asked the server for two codes.
TEST_F(IdpSendWalkTest, ResendCodePressedTwiceSendsOneCode) {
  struct Row {
    const char* name;
    std::function<void(QPushButton*)> pressTwice;
  };
  const Row rows[] = {
      {"by mouse",
       [](QPushButton* button) {
         QTest::mouseClick(button, Qt::LeftButton);
         QTest::mouseClick(button, Qt::LeftButton);
       }},
      {"by Return",
       [](QPushButton* button) {
         QTest::keyClick(button, Qt::Key_Return);
         QTest::keyClick(button, Qt::Key_Return);
       }},
      {"by Space",
       [](QPushButton* button) {
         QTest::keyClick(button, Qt::Key_Space);
         QTest::keyClick(button, Qt::Key_Space);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HeadlessV2Screen* form = toCodeForm();
    ASSERT_NE(form, nullptr);
    QPushButton* resend = resendButton(*form);
    ASSERT_NE(resend, nullptr);
    const int before = resends();
    standinControl({{"command", "clearRecords"}});
    const std::size_t asked = server_->requests().size();
    row.pressTwice(resend);
    allAnswered(asked);
    ASSERT_NE(waitForForm(QStringLiteral("otp-form")), nullptr);
    EXPECT_EQ(resends() - before, 1) << "codes sent";
  }
}

}  // namespace
}  // namespace rododez::idp::send_walk
