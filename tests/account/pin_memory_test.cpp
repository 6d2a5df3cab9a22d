// A PIN typed into the program leaves no copy of itself in the process's memory once the flow
// that used it has ended: a login, a PIN change and the login with the new PIN, in the running
// program over the stand-in engine (which runs in this process too). The PINs are known to the
// test only masked and are typed one key at a time, so nothing of the test's own holds them.

#include "account/account_test_support.h"
#include "account/features/change_pin/ui/change_pin_page.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "account/features/login/ui/login_page.h"
#include "account/features/settings/ui/settings_page.h"
#include "fakes/memory_search.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/layouts/items/wla_menu_item.h"

#include <openssl/crypto.h>

#include <QTest>

#include <gtest/gtest.h>

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::account::testing::pin_memory {
namespace {

using rododez::testing::describe;
using rododez::testing::findInOwnMemory;
using rododez::testing::masked;
using rododez::testing::typeSecret;

constexpr auto kEnrolledPin = masked("Kirsch7Baum");
constexpr auto kNewPin = masked("Ahorn2027!Linde");

template <std::size_t N>
QString unmasked(const rododez::testing::MaskedSecret<N>& secret) {
  QString text;
  for (std::size_t i = 0; i < secret.size(); ++i) text.append(QChar::fromLatin1(secret.at(i)));
  return text;
}

void cleanse(QString& text) {
  OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

bool waitForPopup(RunningApp& app) {
  return runUntil([&] { return app.popup().has_value() && !app.loadingShown(); });
}

template <std::size_t N>
bool logIn(RunningApp& app, const rododez::testing::MaskedSecret<N>& pin) {
  LoginPage* login = app.page<LoginPage>();
  if (login == nullptr) return false;
  typeSecret(login->pinField()->field(), pin);
  // Shown in clear once, as the customer may, and hidden again.
  QTest::mouseClick(login->pinField()->iconButton(), Qt::LeftButton);
  (void)app.root().grab();
  QTest::mouseClick(login->pinField()->iconButton(), Qt::LeftButton);
  QTest::keyClick(login->pinField()->field(), Qt::Key_Return);
  return app.waitForStack({"DashboardRoute"});
}

// The program goes before the application object at the end of the run.
class PinMemory : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { RunningApp::stop(); }
};

TEST_F(PinMemory, NoPinStaysInMemoryAfterALoginAndAPinChange) {
  // The enrolment before the start is the test's own set-up, not a flow of the program's.
  QList<std::pair<QString, QString>> users = {{"alice", unmasked(kEnrolledPin)}};
  RunningApp& app = RunningApp::start(users);
  cleanse(users.front().second);
  useLanguage("en");

  ASSERT_TRUE(logIn(app, kEnrolledPin));
  auto* dashboard = app.page<DashboardPage>();
  ASSERT_NE(dashboard, nullptr);
  QTest::mouseClick(dashboard->header()->trailingButton(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForStack({"DashboardRoute", "SettingsRoute"}));
  QTest::mouseClick(app.page<SettingsPage>()->changePinEntry(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForStack({"DashboardRoute", "SettingsRoute", "ChangePinRoute"}));
  ChangePinPage* change = app.page<ChangePinPage>();
  ASSERT_NE(change, nullptr);
  typeSecret(change->currentPinField()->field(), kEnrolledPin);
  typeSecret(change->newPinField()->field(), kNewPin);
  typeSecret(change->confirmPinField()->field(), kNewPin);
  settle();
  QTest::keyClick(change->confirmPinField()->field(), Qt::Key_Return);
  ASSERT_TRUE(waitForPopup(app));
  app.pressPopupButton();
  ASSERT_TRUE(app.waitForStack({"DashboardRoute", "SettingsRoute"}));
  QTest::mouseClick(app.page<SettingsPage>()->logoutButton(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForStack({"LoginRoute"}));
  ASSERT_TRUE(runUntil([&] { return !app.loadingShown(); }));

  // The new PIN logs in; the logout ends the last flow.
  ASSERT_TRUE(logIn(app, kNewPin));
  dashboard = app.page<DashboardPage>();
  ASSERT_NE(dashboard, nullptr);
  QTest::mouseClick(dashboard->header()->leadingButton(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForStack({"LoginRoute"}));
  ASSERT_TRUE(runUntil([&] { return !app.loadingShown(); }));
  drain();

  const auto enrolled = findInOwnMemory(kEnrolledPin);
  EXPECT_TRUE(enrolled.empty()) << describe(enrolled);
  const auto fresh = findInOwnMemory(kNewPin);
  EXPECT_TRUE(fresh.empty()) << describe(fresh);
}

// The search finds a PIN that is still held, so its silence above means something.
TEST_F(PinMemory, TheSearchFindsAPinStillHeld) {
  constexpr auto kHeld = masked("Linde9Ahorn#");
  QString held = unmasked(kHeld);
  std::string utf8 = held.toStdString();
  const auto found = findInOwnMemory(kHeld);
  EXPECT_TRUE(std::ranges::any_of(found, [](const auto& f) { return f.utf16; }));
  EXPECT_TRUE(std::ranges::any_of(found, [](const auto& f) { return !f.utf16; }));
  cleanse(held);
  OPENSSL_cleanse(utf8.data(), utf8.size());
}

}  // namespace
}  // namespace rododez::account::testing::pin_memory
