// The onboarding flow of the whole program (activation screen, onboarding pages, back to setting
// the PIN) against a fake onboarding server that answers one step wrongly, over the table of steps
// and hostile answers. After each cell: no enrolled user lost, no exception escaped, no loading
// indicator left and a way out on top, readable texts only, the stored state kept, no more requests
// than the customer's actions allow; at the end no secret of the run in any log or file.
//
// The whole table: RODODEZ_HOSTILE_MATRIX=full ctest -R onboarding_hostile_matrix (see
// tests/README.md).

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "account/features/activation/ui/activation_page.h"
#include "account/features/set_new_pin/ui/set_new_pin_page.h"
#include "app/application.h"
#include "app/onboarding_wiring.h"
#include "app/stray_exceptions.h"
#include "bridge/domain/corvex_repo.h"
#include "bridge/model/http_models.h"
#include "fakes/event_loop.h"
#include "fakes/fake_onboarding_server.h"
#include "fakes/https_test_server.h"
#include "fakes/onboarding_program.h"
#include "fakes/program_start.h"
#include "fakes/secret_watch.h"
#include "fakes/standin_client.h"
#include "idp/hostile_server_support.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "l10n/generated/l10n.h"
#include "onboarding/trellu/ui/trellu_page.h"
#include "onboarding/trellu/ui/trellu_pages.h"
#include "onboarding/trellu/ui/trellu_widgets.h"
#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"
#include "platform/clock.h"
#include "platform/unhandled_error.h"
#include "shell/route/app_router.h"

namespace rododez::app {
namespace {

using account::ActivationPage;
using account::SetNewPinPage;
using rododez::testing::FakeOnboardingServer;
using rododez::testing::HostileAnswer;
using rododez::testing::MatrixCell;
using rododez::testing::runUntil;
using rododez::testing::standinControl;
using namespace std::chrono_literals;

const QString kUserName = QStringLiteral("NEWBIE");
const QString kPin = QStringLiteral("47118239");
const QString kCard = QStringLiteral("987654321");

void settle() { rododez::testing::settleProgram(); }

// The table is dealt into kShards shards, each run in a process of its own, side by side: most of
// a cell's time is spent waiting for the server or a time-out. CTest runs as many (SHARDS in
// CMakeLists.txt).
constexpr int kShards = 6;

class OnboardingHostileMatrix : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    watch_ = new testing::SecretWatch;
    data_ = new QTemporaryDir;
    server_ = new FakeOnboardingServer;
    testing::giveUpSilentRequests(server_->hostile());
    clock_ = new platform::ManualClock;
    root_ = rododez::testing::startProgram(*data_, clock_);
    ASSERT_NE(root_, nullptr);
    platform::setUnhandledErrorHandler([](std::string_view text) { errors_.emplace_back(text); });
    ASSERT_TRUE(rododez::testing::openOnboardingProgram(*root_, *clock_, *server_));
  }
  static void TearDownTestSuite() {
    server_->hostile().release();
    delete root_;
    settle();
    delete server_;
    delete clock_;
    delete data_;
    delete watch_;
  }

  static framework::Navigator& navigator() { return root_->navigator(); }
  static shell::AppRouter& router() {
    return *framework::ServiceRegistry::instance().get<shell::AppRouter>();
  }
  static QWidget* top() { return navigator().currentWidget(); }
  static onboarding::TrelluPage* onboardingPage() {
    for (QWidget* route : navigator().routeWidgets()) {
      if (auto* page = dynamic_cast<onboarding::TrelluPage*>(route)) return page;
    }
    return nullptr;
  }
  template <typename P>
  static P* shown() {
    auto* page = onboardingPage();
    return page == nullptr ? nullptr : dynamic_cast<P*>(page->currentPage());
  }
  static QWidget* named(const char* name) {
    auto* page = onboardingPage();
    return page == nullptr || page->currentPage() == nullptr
               ? nullptr
               : page->currentPage()->findChild<QWidget*>(QString::fromLatin1(name));
  }
  static bool loadingShown() {
    auto* page = onboardingPage();
    return page != nullptr && page->loadingOverlay() != nullptr &&
           page->loadingOverlay()->isVisible();
  }
  // Waits until the page of the current step takes input (no overlay, no popup over it).
  static bool idleOn(const std::function<bool()>& page) {
    return runUntil([&] {
      settle();
      return page() && !loadingShown() && top() == onboardingPage();
    });
  }

  // ---- the flow's actions

  static bool tapLink() {
    auto* activation = dynamic_cast<ActivationPage*>(top());
    if (activation == nullptr) return false;
    QTest::mouseClick(activation->getActivationCodeLink(), Qt::LeftButton);
    return true;
  }
  static bool submitNameAndPin() {
    if (!idleOn([] {
          return shown<onboarding::FormPage>() != nullptr &&
                 dynamic_cast<QLineEdit*>(named("input"));
        })) {
      return false;
    }
    auto* input = dynamic_cast<QLineEdit*>(named("input"));
    QTest::keyClicks(input, QStringLiteral("new bie"));
    QTest::keyClick(input, Qt::Key_Return);
    if (!idleOn([] {
          return shown<onboarding::FormPage>() != nullptr &&
                 dynamic_cast<kit::WlaSecureTextField*>(named("input")) != nullptr;
        })) {
      return false;
    }
    QTest::keyClicks(dynamic_cast<QLineEdit*>(named("input")), kPin);
    QWidget* button = named("mainButton");
    if (button == nullptr) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
  }
  static bool chooseCardAndSubmit() {
    if (!idleOn([] { return shown<onboarding::DevicePage>() != nullptr; })) return false;
    const auto entries =
        onboardingPage()->currentPage()->findChildren<QWidget*>(QStringLiteral("deviceEntry"));
    if (entries.size() != 3) return false;
    QTest::mouseClick(entries[1], Qt::LeftButton);
    if (!idleOn([] { return shown<onboarding::CardPage>() != nullptr; })) return false;
    auto* card = shown<onboarding::CardPage>();
    QTest::keyClicks(card->input(), kCard);
    QTest::keyClick(card->input(), Qt::Key_Return);
    return true;
  }

  struct Outcome {
    QStringList problems;
    QStringList texts;
  };

  Outcome runCell(const MatrixCell& cell) {
    Outcome outcome;
    const QJsonObject before = testing::storedState();
    const std::size_t errorsBefore = errors_.size();
    const qsizetype requestsBefore = server_->received().size();
    int userActions = 0;
    server_->hostile().arm(cell.step, cell.answer, cell.arming);
    // Each act with the number of the customer's actions in it (a tap, a key).
    struct Act {
      QString step;
      std::function<bool()> run;
      int userActions;
    };
    const std::vector<Act> acts = {{QStringLiteral("start"), &tapLink, 1},
                                   {QStringLiteral("username"), &submitNameAndPin, 2},
                                   {QStringLiteral("choose"), &chooseCardAndSubmit, 2}};
    for (const auto& [step, act, actions] : acts) {
      if (server_->hostile().met()) break;
      userActions += actions;
      if (!act()) {
        // Under load the armed step may be met only after the short wait below: then the flow
        // stopped where it should, and the next action is rightly out of reach.
        if (!server_->hostile().met()) {
          outcome.problems << QStringLiteral("the flow did not reach the action before ") + step;
        }
        break;
      }
      runUntil([] { return server_->hostile().met(); }, 2s);
    }
    if (!runUntil([] { return server_->hostile().met(); }))
      outcome.problems << QStringLiteral("the step was never asked for");
    const auto problems = [] { return testing::screenProblems(navigator(), &loadingShown); };
    if (cell.answer == HostileAnswer::afterScreenGone) {
      runUntil([] { return server_->hostile().holding(); });
      ++userActions;
      router().replaceAll({account::ActivationRoute()});
      settle();  // deletes the routes taken away, as the running event loop would
    }
    if (cell.answer == HostileAnswer::silent)
      runUntil([&] { return problems().isEmpty(); }, testing::scaledWait(20s));
    server_->hostile().release();
    runUntil([] { return !server_->hostile().holding(); });
    runUntil(
        [&] {
          settle();
          return problems().isEmpty();
        },
        testing::scaledWait(20s));
    for (int i = 0; i < 10; ++i) settle();
    // Against a server that stays broken, nothing but the customer asks the broken step again.
    if (cell.arming == testing::Arming::everyRequest) {
      const int asked = server_->hostile().given();
      if (runUntil([asked] { return server_->hostile().given() > asked; }, 1s))
        outcome.problems << QStringLiteral("the flow asked the broken step again by itself");
    }
    outcome.problems << problems();
    outcome.texts = testing::visibleTexts(top());
    if (testing::storedState() != before)
      outcome.problems << QStringLiteral("the stored state changed");
    const qsizetype requests = server_->received().size() - requestsBefore;
    if (requests > testing::kRequestsPerUserAction * userActions) {
      outcome.problems << QStringLiteral("%1 requests for %2 actions of the customer")
                              .arg(requests)
                              .arg(userActions);
    }
    for (std::size_t i = errorsBefore; i < errors_.size(); ++i) {
      outcome.problems << QStringLiteral("an exception escaped: ") +
                              QString::fromStdString(errors_[i]);
    }
    server_->hostile().disarm();
    return outcome;
  }

  // What the customer is meant to see: a failed start is the activation screen's no-internet
  // popup; a failed exchange later is the onboarding's popup with the same text; a failed last
  // step closes the onboarding page.
  static void expectWhatTheCustomerSees(const MatrixCell& cell, const Outcome& outcome) {
    const QString noInternet = l10n::S::current().no_internet_message();
    const bool failing =
        cell.answer == HostileAnswer::clientError || cell.answer == HostileAnswer::serverError ||
        cell.answer == HostileAnswer::noForm || cell.answer == HostileAnswer::silent;
    if (cell.step == QLatin1String("final")) {
      if (cell.answer == HostileAnswer::silent) {
        EXPECT_EQ(navigator().currentName(), QStringLiteral("ActivationRoute"))
            << outcome.texts.join(" | ").toStdString();
      }
      return;
    }
    if (failing || (cell.step == QLatin1String("start") && cell.answer == HostileAnswer::tooDeep)) {
      QStringList requests;
      for (const auto& received : server_->received())
        requests << received.method + " " + received.path;
      EXPECT_TRUE(outcome.texts.contains(noInternet))
          << outcome.texts.join(" | ").toStdString()
          << "\nrequests of the cell: " << requests.join(", ").toStdString()
          << "\nroutes: " << navigator().routeNames().join(", ").toStdString();
    }
  }

  static inline testing::SecretWatch* watch_ = nullptr;
  static inline QTemporaryDir* data_ = nullptr;
  static inline FakeOnboardingServer* server_ = nullptr;
  static inline platform::ManualClock* clock_ = nullptr;
  static inline shell::MyWidget* root_ = nullptr;
  static inline std::vector<std::string> errors_;
};

TEST_P(OnboardingHostileMatrix, CardPath) {
  const QStringList steps = {"start", "username", "pin", "choose", "card", "final"};
  const std::vector<MatrixCell> cells = testing::matrixCells(steps);
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < cells.size(); i += kShards) {
    const MatrixCell& cell = cells[i];
    SCOPED_TRACE(testing::describe(cell).toStdString());
    errors_.clear();
    router().replaceAll({account::ActivationRoute()});
    settle();
    server_->setSwitches({});
    server_->clearReceived();
    const Outcome outcome = runCell(cell);
    EXPECT_TRUE(outcome.problems.isEmpty()) << testing::describe(cell).toStdString() << ":\n  "
                                            << outcome.problems.join("\n  ").toStdString();
    expectWhatTheCustomerSees(cell, outcome);
  }
  router().replaceAll({account::ActivationRoute()});
  settle();
  watch_->watchFolder(standinControl({{"command", "engineState"}}).value("storagePath").toString());
  watch_->addSecret(QStringLiteral("PIN"), kPin);
  watch_->addSecret(QStringLiteral("card number"), kCard);
  watch_->addSecret(QStringLiteral("activation code"), server_->switches().activationCode);
  const QStringList leaks = watch_->leaks();
  EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Shards, OnboardingHostileMatrix, ::testing::Range(0, kShards));

}  // namespace
}  // namespace rododez::app
