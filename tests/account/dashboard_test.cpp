// The dashboard driven as a real page inside the root view, on the stand-in engine: the login
// transaction number typed, pasted, accepted and refused; logout to the login or activation
// screen and its failure; transaction confirmation opened 500 ms after the page and withdrawn
// when it goes away.

#include "account/authentication/auth_repository_impl.h"
#include "account/core/account_routes.h"
#include "account/features/dashboard/ui/dashboard_page.h"
#include "bridge/domain/corvex_repo.h"
#include "fakes/accessibility_walk.h"
#include "fakes/engine_settle.h"
#include "fakes/focus_ring.h"
#include "fakes/standin_client.h"
#include "fakes/tab_walk.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_icon_text_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/texts/wla_texts.h"
#include "l10n/generated/l10n.h"
#include "platform/unhandled_error.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/home/state_management/app_init_bloc.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/features/root/my_widget.h"
#include "shell/features/root/transaction_confirmation.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace rododez::account::dashboard {
namespace {

using namespace std::chrono_literals;
using rododez::testing::standinControl;

void settle() { testing::settleWithEngine(); }
bool runUntil(const std::function<bool()>& done) { return testing::runUntilWithEngine(done); }
void click(QWidget* widget) { testing::clickAndSettle(widget); }

// Stands in for transaction confirmation around the pages: records what the dashboard asks.
class RecordingConfirmation : public QWidget, public shell::TransactionConfirmation {
 public:
  explicit RecordingConfirmation(QWidget* pages, std::vector<bool>* calls) : calls_(calls) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);
  }
  // The pages go while this view can still take their last call, as the real one does.
  ~RecordingConfirmation() override {
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  }
  void setOpenForTransaction(bool open) override { calls_->push_back(open); }

 private:
  std::vector<bool>* calls_;
};

class DashboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    auto created = QCoro::waitFor(
        bridge::CorvexApi::create(QStringLiteral("%AppData%\\dashboard_test"), std::nullopt));
    ASSERT_TRUE(created.has_value());
    api_ = std::move(*created);
    repo_ = std::make_shared<bridge::CorvexRepo>(*api_);
    standinControl({{"command", "setAccountEngine"}, {"enabled", true}});
    standinControl({{"command", "clearScripts"}});
    standinControl({{"command", "setActivationCode"}, {"code", "ACT-1"}});
    authRepository_ = std::make_shared<AuthRepositoryImpl>(repo_, QStringLiteral("latestUser"));

    shell::MyWidget::Options options;
    options.router = router_;
    options.appInitBloc = std::make_shared<shell::AppInitBloc>(shell::AppInitBloc::Dependencies{});
    options.backend = QStringLiteral("vokas");
    options.pinLoginRegistered = [] { return true; };
    options.clock = &splashClock_;
    options.timeOutClock = &clock_;
    options.api = api_.get();
    options.repo = repo_;
    options.transactionLayer = [this](QWidget* pages, shell::MyWidget&) -> QWidget* {
      return new RecordingConfirmation(pages, &confirmations_);
    };
    root_ = std::make_unique<shell::MyWidget>(std::move(options));
    root_->navigator().setTransitionDuration(0);
    registry_.registerSingleton<AuthRepository>(authRepository_);
    registry_.registerSingleton<Logout>(std::make_shared<Logout>(authRepository_));
    AccountPages pages;
    pages.dashboard = [this](const DashboardRouteArgs& args) {
      DashboardPage::Desktop desktop;
      desktop.readClipboard = [this] { return clipboard_; };
      desktop.openTransactionUrl = [this] { ++linkOpened_; };
      return new DashboardPage(context(), args.userIdModel, std::move(desktop));
    };
    pages.sendTransactionStatus = [this](const SendTransactionStatusRouteArgs& args) {
      return new SendTransactionStatusPage(context(), args);
    };
    registerRoutes(*router_, std::move(pages));
    root_->resize(432, 750);
    root_->show();
    settle();
  }

  void TearDown() override {
    root_.reset();
    settle();
    registry_.clear();
    authRepository_.reset();
    repo_.reset();
    api_.reset();
  }

  void enrol(const QString& user) {
    // The engine enrols only once it has been started.
    (void)QCoro::waitFor(repo_->logout("SkelmarBankRododez", "de", 3, 2, 100));
    const auto done =
        QCoro::waitFor(repo_->activateWithPinFlow("ACT-1", true, "135790", "skelmar", user));
    ASSERT_TRUE(done.has_value());
    ASSERT_NE(*done, nullptr);
    ASSERT_EQ(static_cast<int>((*done)->status), 0);
  }

  // The root view around the pages; the dashboard's delay and tap locks run on the test's clock.
  PageContext context() {
    PageContext context;
    context.registry = &registry_;
    context.router = router_.get();
    context.loadingIndicatorBloc = &root_->loadingIndicatorBloc();
    context.popupBloc = &root_->popupBloc();
    context.timeOutBloc = &root_->timeOutBloc();
    context.repo = repo_;
    context.clock = &clock_;
    return context;
  }

  DashboardPage* openDashboard(const QString& user = QStringLiteral("alice")) {
    bridge::UserIdModel model;
    model.userId = user;
    model.tenantId = QStringLiteral("skelmar");
    router_->replaceAll({DashboardRoute(DashboardRouteArgs{model})});
    settle();
    return dynamic_cast<DashboardPage*>(root_->navigator().currentWidget());
  }

  void type(DashboardPage* page, const QString& text) {
    page->codeField()->lineEdit()->setFocus();
    QTest::keyClicks(page->codeField()->lineEdit(), text);
    settle();
  }

  QString popupMessage() {
    auto* dialog = qobject_cast<shell::DialogRoute*>(root_->navigator().currentWidget());
    if (dialog == nullptr) return {};
    QStringList texts;
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
      if (auto* text = dynamic_cast<kit::WlaTextView*>(child)) texts << text->text();
    }
    return texts.join('|');
  }

  QTemporaryDir data_;
  platform::ManualClock clock_;
  platform::ManualClock splashClock_;
  std::unique_ptr<bridge::CorvexApi> api_;
  std::shared_ptr<bridge::CorvexRepo> repo_;
  std::shared_ptr<AuthRepository> authRepository_;
  framework::ServiceRegistry registry_;
  std::shared_ptr<shell::AppRouter> router_ = std::make_shared<shell::AppRouter>();
  std::unique_ptr<shell::MyWidget> root_;
  std::vector<bool> confirmations_;
  QString clipboard_;
  int linkOpened_ = 0;
};

TEST_F(DashboardTest, OpensConfirmation500MsAfterItIsShownAndWithdrawsItWhenItGoes) {
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->header()->titleText()->text(),
            l10n::S::current().activationScreen_labelUsername() + ": alice");
  click(page->linkButton());
  EXPECT_EQ(linkOpened_, 1);
  clock_.advance(499ms);
  settle();
  EXPECT_TRUE(confirmations_.empty());
  clock_.advance(1ms);
  settle();
  EXPECT_EQ(confirmations_, std::vector<bool>{true});
  EXPECT_TRUE(page->confirmationOpened());
  router_->replaceAll({ActivationRoute()});
  settle();
  EXPECT_EQ(confirmations_, (std::vector<bool>{true, false}));
}

// The dashboard starts the idle count afresh, whether one runs or not, without reporting an error.
TEST_F(DashboardTest, OpeningStartsTheIdleCountWithOrWithoutOneRunning) {
  std::vector<std::string> errors;
  const auto previous = platform::setUnhandledErrorHandler(
      [&errors](std::string_view text) { errors.emplace_back(text); });
  ASSERT_TRUE(std::holds_alternative<shell::TimerInactive>(root_->timeOutBloc().state()));
  ASSERT_NE(openDashboard(), nullptr);
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  router_->replaceAll({ActivationRoute()});
  settle();
  root_->timeOutBloc().add(shell::StopTimerIfActive{});
  root_->timeOutBloc().add(shell::StartTimer{});
  settle();
  ASSERT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  ASSERT_NE(openDashboard(QStringLiteral("bob")), nullptr);
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  platform::setUnhandledErrorHandler(previous);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A start of the count still waiting in the queue when the dashboard opens (an activation's,
// whose success page was closed at once) is started afresh too: one count, no error.
TEST_F(DashboardTest, OpeningWhileAStartOfTheIdleCountWaitsReportsNoError) {
  std::vector<std::string> errors;
  const auto previous = platform::setUnhandledErrorHandler(
      [&errors](std::string_view text) { errors.emplace_back(text); });
  ASSERT_TRUE(std::holds_alternative<shell::TimerInactive>(root_->timeOutBloc().state()));
  root_->timeOutBloc().add(shell::StartTimer{});
  ASSERT_NE(openDashboard(), nullptr);
  EXPECT_TRUE(std::holds_alternative<shell::TimerActive>(root_->timeOutBloc().state()));
  platform::setUnhandledErrorHandler(previous);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DashboardTest, ADashboardGoneWithinTheDelayWithdrawsConfirmationAndNeverOpensIt) {
  ASSERT_NE(openDashboard(), nullptr);
  clock_.advance(200ms);
  router_->replaceAll({ActivationRoute()});
  settle();
  EXPECT_EQ(confirmations_, std::vector<bool>{false});
  clock_.advance(1s);
  settle();
  EXPECT_EQ(confirmations_, std::vector<bool>{false});
}

// The engine answers a dashboard that the route stack no longer holds (an engine restart or the
// idle time-out replaced it while the request was out): the answer finds the page and its state
// machine gone. A number's answer and a failed logout leave the screen that replaced them alone;
// a logout the engine carried out still ends on its login list.
TEST_F(DashboardTest, AnAnswerForADashboardThatWasReplacedTouchesNeitherItNorTheNewScreen) {
  enrol("alice");
  const auto send = [](DashboardBloc& bloc) { bloc.add(SendLoginTransactionEvent{"QW12ER"}); };
  const auto logout = [](DashboardBloc& bloc) { bloc.add(LogoutEvent{}); };
  struct Case {
    const char* name;
    int requestId;
    QJsonObject script;  // how the engine answers; empty: as it would
    std::function<void(DashboardBloc&)> start;
    QStringList stackAfter;
  } cases[] = {
      {"accepted number", 50, {}, send, {"WelcomeRoute"}},
      {"refused number", 50, {{"status", 20}}, send, {"WelcomeRoute"}},
      {"number met by an engine error", 50, {{"error", "engine down"}}, send, {"WelcomeRoute"}},
      {"failed logout", 47, {{"error", "engine down"}}, logout, {"WelcomeRoute"}},
      {"logout", 47, {}, logout, {"LoginRoute"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<DashboardPage> page = openDashboard();
    ASSERT_FALSE(page.isNull());
    standinControl({{"command", "clearScripts"}});
    if (!c.script.isEmpty()) {
      QJsonObject script = c.script;
      script.insert("command", "scriptReply");
      script.insert("requestId", c.requestId);
      standinControl(script);
    }
    standinControl({{"command", "clearRecords"}});
    // The request goes out at once. What the start shows (the loading indicator) reaches the
    // screen first, as it does for a person; the engine's answer is delivered only once the event
    // loop runs, and by then the page is gone.
    c.start(page->bloc());
    QApplication::sendPostedEvents(QApplication::instance(), QEvent::MetaCall);
    ASSERT_TRUE(shell::isLoadingIndicatorShown(root_->loadingIndicatorBloc().state()));
    router_->replaceAll({shell::WelcomeRoute()});
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.isNull());
    settle();
    settle();
    bool asked = false;
    bool cancelled = false;
    for (const auto& request :
         standinControl({{"command", "status"}}).value("requests").toArray()) {
      const int id = request.toObject().value("eventId").toInt();
      asked = asked || id == c.requestId;
      cancelled = cancelled || id == 1;
    }
    EXPECT_TRUE(asked);
    // (The facade itself cancels a refused number.)
    if (c.requestId == 47) {
      EXPECT_FALSE(cancelled) << "the engine belongs to what replaced it";
    }
    EXPECT_EQ(root_->navigator().routeNames(), c.stackAfter);
    EXPECT_TRUE(popupMessage().isEmpty()) << popupMessage().toStdString();
  }
}

TEST_F(DashboardTest, SendIsEnabledOnlyWithSixCharactersAndEnterSendsOnlyThen) {
  enrol("alice");
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  type(page, "AB12c");
  EXPECT_TRUE(page->sendButton()->isDisabled());
  QTest::keyClick(page->codeField()->lineEdit(), Qt::Key_Return);
  settle();
  EXPECT_EQ(root_->navigator().routeNames(), QStringList{"DashboardRoute"});
  EXPECT_TRUE(page->codeField()->lineEdit()->hasFocus());
  type(page, "9");
  EXPECT_FALSE(page->sendButton()->isDisabled());
  EXPECT_EQ(page->bloc().state().pin, "AB12c9");
  QTest::keyClick(page->codeField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(
      runUntil([&] { return root_->navigator().currentName() == "SendTransactionStatusRoute"; }));
}

TEST_F(DashboardTest, PasteTakesTheFirstSixCharactersTrimmed) {
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  struct Case {
    QString clipboard;
    QString field;
    bool sendEnabled;
  } cases[] = {
      {"ABC123XYZ", "ABC123", true},
      {"  ab12xyz", "ab12", false},
  };
  for (const Case& c : cases) {
    clipboard_ = c.clipboard;
    click(page->pasteButton());
    EXPECT_EQ(page->codeField()->text(), c.field) << c.clipboard.toStdString();
    EXPECT_EQ(page->bloc().state().pin, c.field);
    EXPECT_EQ(!page->sendButton()->isDisabled(), c.sendEnabled);
  }
  clipboard_.clear();
  click(page->pasteButton());
  EXPECT_EQ(page->codeField()->text(), "ab12");
}

// The paste button is a control like the others: Tab reaches it from the code field, and Space,
// Enter and Return each paste as a tap does.
TEST_F(DashboardTest, TabReachesThePasteButtonAndEachPressKeyPastes) {
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  kit::WlaIconTextButton* paste = page->pasteButton();
  EXPECT_EQ(paste->accessibleName(), l10n::S::current().dashboardScreen_pasteBtn());
  for (const rododez::testing::PressKey& key : rododez::testing::kPressKeys) {
    SCOPED_TRACE(key.name);
    page->codeField()->lineEdit()->clear();
    page->codeField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    settle();
    ASSERT_TRUE(testing::tabTo(paste)) << "Tab never reaches the paste button";
    clipboard_ = QStringLiteral("XYZ789");
    QTest::keyClick(paste, key.key, key.modifiers);
    settle();
    EXPECT_EQ(page->codeField()->text(), "XYZ789");
    EXPECT_FALSE(page->sendButton()->isDisabled());
  }
  // Every control of the page lies on the Tab cycle, the paste button right after the code field.
  const QList<QWidget*> cycle = testing::tabCycle(page->codeField()->lineEdit());
  ASSERT_GE(cycle.size(), 2);
  EXPECT_EQ(cycle[1], paste);
  for (QWidget* control :
       std::initializer_list<QWidget*>{page->linkButton(), paste, page->sendButton()}) {
    EXPECT_TRUE(cycle.contains(control)) << control->accessibleName().toStdString();
  }
}

// A keyboard user sees where each Tab lands: every button of the dashboard the Tab cycle stops at,
// the outlined link to the transaction website among them, shows its focus ring where it stands
// out. The code field shows its focus by its own border.
TEST_F(DashboardTest, EveryButtonTabStopsAtShowsItsFocus) {
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  type(page, QStringLiteral("AB12CD"));  // the send button takes the focus only when enabled
  ASSERT_FALSE(page->sendButton()->isDisabled());
  root_->activateWindow();
  ASSERT_TRUE(runUntil([&] { return root_->isActiveWindow(); }));
  QLineEdit* field = page->codeField()->lineEdit();
  field->setFocus(Qt::OtherFocusReason);
  settle();
  QList<QWidget*> stops;
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "Tab " << i + 1 << " left the dashboard without a focus";
    if (focused == field || stops.contains(focused)) break;
    stops.append(focused);
    EXPECT_TRUE(testing::showsFocus(focused)) << "Tab " << i + 1;
  }
  for (QWidget* button : std::initializer_list<QWidget*>{
           page->header()->leadingButton(), page->header()->trailingButton(), page->linkButton(),
           page->pasteButton(), page->sendButton()}) {
    EXPECT_TRUE(stops.contains(button)) << button->accessibleName().toStdString();
  }
  ASSERT_TRUE(testing::tabTo(page->linkButton()));
  settle();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/dashboard_link_focused.png"));
}

// Where the customer's keyboard was on logout when a panel or page came over the dashboard, the
// Return that closes it leaves the focus where the dashboard starts, on a control that cannot log
// them out: a second Return does no harm.
TEST_F(DashboardTest, AReturnThatClosesAPanelOrPageLeavesTheFocusOffLogout) {
  enrol("alice");
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  root_->activateWindow();
  ASSERT_TRUE(runUntil([&] { return root_->isActiveWindow(); }));
  QWidget* logout = page->header()->leadingButton();
  struct Case {
    const char* what;
    std::function<void()> open;  // puts a panel or page over the dashboard, its button focused
  };
  const Case cases[] = {
      {"popup",
       [&] {
         root_->popupBloc().add(shell::ShowSingleButtonPopupEvent{
             QStringLiteral("Note"), QStringLiteral("Something happened."), {}});
       }},
      {"status page",
       [&] {
         clock_.advance(1s);  // past the send button's tap lock
         clipboard_ = QStringLiteral("QW12ER");
         click(page->pasteButton());
         click(page->sendButton());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testing::tabTo(logout));
    c.open();
    ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 2; }));
    settle();
    QWidget* button = QApplication::focusWidget();
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(page->isAncestorOf(button));
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return root_->navigator().depth() == 1; }));
    settle();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_NE(focused, logout);
    // Where the dashboard starts: its code field, which shows its caret.
    EXPECT_EQ(focused, page->codeField()->lineEdit());
  }
  EXPECT_EQ(root_->navigator().routeNames(), QStringList{"DashboardRoute"});
}

TEST_F(DashboardTest, AnAcceptedNumberShowsTheStatusPageAndAnEmptyFieldBehindIt) {
  enrol("alice");
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  clipboard_ = "QW12ER";
  click(page->pasteButton());
  click(page->sendButton());
  ASSERT_TRUE(
      runUntil([&] { return root_->navigator().currentName() == "SendTransactionStatusRoute"; }));
  auto* status = dynamic_cast<SendTransactionStatusPage*>(root_->navigator().currentWidget());
  ASSERT_NE(status, nullptr);
  // Its button and close icon are named and reachable like every other screen's.
  EXPECT_GE(testing::interactiveControls(status).size(), 2u);
  const auto findings = testing::accessibilityFindings(status);
  EXPECT_TRUE(findings.empty()) << testing::describe(findings).toStdString();
  QStringList texts;
  for (QWidget* child : status->findChildren<QWidget*>()) {
    if (auto* text = dynamic_cast<kit::WlaTextView*>(child)) texts << text->text();
  }
  EXPECT_TRUE(
      texts.contains(l10n::S::current().transactionSupportScreen_msgTransactionIdSentSuccess()));
  EXPECT_TRUE(texts.contains(l10n::S::current().sendTransactionId_labelSuccess()));
  // The engine holds the number as the Base64 text's character codes.
  bool stored = false;
  for (const auto& property :
       standinControl({{"command", "engineState"}}).value("properties").toArray()) {
    stored = stored || property.toObject().value("name").toString() == "QV.fcmQrCodeNonce";
  }
  EXPECT_TRUE(stored);
  EXPECT_TRUE(page->codeField()->text().isEmpty());
  EXPECT_TRUE(page->bloc().state().pin.isEmpty());
  EXPECT_FALSE(page->bloc().state().clearPin);
  // The page's one button holds the focus: Enter alone leads back.
  ASSERT_TRUE(status->button()->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(root_->navigator().routeNames(), QStringList{"DashboardRoute"});

  // The close icon leads back as well (past the send button's one-second tap lock).
  clock_.advance(1s);
  clipboard_ = "QW12ER";
  click(page->pasteButton());
  click(page->sendButton());
  ASSERT_TRUE(
      runUntil([&] { return root_->navigator().currentName() == "SendTransactionStatusRoute"; }));
  status = dynamic_cast<SendTransactionStatusPage*>(root_->navigator().currentWidget());
  click(status->header()->trailingButton());
  EXPECT_EQ(root_->navigator().routeNames(), QStringList{"DashboardRoute"});
}

TEST_F(DashboardTest, ARefusedNumberShowsItsErrorAndEmptiesTheField) {
  enrol("alice");
  standinControl({{"command", "scriptReply"}, {"requestId", 50}, {"status", 20}});
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  type(page, "ZZ99ZZ");
  click(page->sendButton());
  ASSERT_TRUE(runUntil([&] {
    return popupMessage().contains(
        l10n::S::current().transactionSupportScreen_msgWrongTransactionId());
  }));
  EXPECT_TRUE(popupMessage().startsWith(l10n::S::current().activationMessages_labelError()));
  EXPECT_TRUE(page->codeField()->text().isEmpty());
  EXPECT_TRUE(page->sendButton()->isDisabled());
}

TEST_F(DashboardTest, LogoutWithTwoUsersLeadsToTheLoginList) {
  enrol("alice");
  standinControl({{"command", "scriptReply"}, {"requestId", 229}, {"status", 0}});
  const auto second = QCoro::waitFor(
      repo_->activateMultiUserWithPinFlow("ACT-1", true, "246801", "skelmar", "bob"));
  ASSERT_TRUE(second.has_value());
  ASSERT_EQ(standinControl({{"command", "engineState"}}).value("users").toArray().size(), 2)
      << QJsonDocument(standinControl({{"command", "engineState"}})).toJson().toStdString();
  QList<shell::UserDetailsPtr> listed;
  router_->setPageBuilder(QStringLiteral("LoginRoute"),
                          [&listed](const framework::PageRouteInfo& route) {
                            listed = framework::argsOr<shell::LoginRouteArgs>(route).usersList;
                            return framework::placeholderPage("LoginRoute");
                          });
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  page->bloc().add(LogoutEvent{});
  ASSERT_TRUE(runUntil([&] {
    return root_->navigator().routeNames() == QStringList{"LoginRoute"};
  })) << root_->navigator().routeNames().join(',').toStdString()
      << " " << popupMessage().toStdString();
  // The most recently used user first, with tenant and an empty e-mail address.
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0]->userId, "bob");
  EXPECT_EQ(listed[1]->userId, "alice");
  EXPECT_EQ(listed[0]->tenantId, "skelmar");
  EXPECT_TRUE(listed[0]->email.isEmpty());
}

TEST_F(DashboardTest, LogoutWithNobodyEnrolledLeadsToActivation) {
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  page->bloc().add(LogoutEvent{});
  ASSERT_TRUE(
      runUntil([&] { return root_->navigator().routeNames() == QStringList{"ActivationRoute"}; }));
}

TEST_F(DashboardTest, AFailedLogoutCancelsAndShowsTheErrorOnTheDashboard) {
  enrol("alice");
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  standinControl({{"command", "clearRecords"}});
  standinControl({{"command", "scriptReply"}, {"requestId", 47}, {"error", "engine down"}});
  page->bloc().add(LogoutEvent{});
  ASSERT_TRUE(runUntil([&] {
    return popupMessage().contains(
        l10n::S::current().activationMessages_somethingWentWrongRestart());
  }));
  EXPECT_EQ(root_->navigator().routeNames().front(), "DashboardRoute");
  bool cancelled = false;
  for (const auto& request : standinControl({{"command", "status"}}).value("requests").toArray()) {
    cancelled = cancelled || request.toObject().value("eventId").toInt() == 1;
  }
  EXPECT_TRUE(cancelled);
}

TEST_F(DashboardTest, TheLogoutNeedsTheWindowsVersionValues) {
  config::AppVersionConfig config;
  config.majorVersion = 3;
  config.buildNumber = 41;
  config.locale = "de";
  EXPECT_FALSE(DashboardBloc::logoutVersion(config).has_value());
  config.windowsAppName = "Rododez";
  EXPECT_FALSE(DashboardBloc::logoutVersion(config).has_value());
  config.windowsMinorVersion = 2;
  const auto version = DashboardBloc::logoutVersion(config);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->appName, "Rododez");
  EXPECT_EQ(version->minorVersion, 2);
  EXPECT_EQ(version->buildNumber, 41);
}

// A user id too long for the header's one line is cut with an ellipsis as it stands: no blank
// appears where the text would have broken (after its hyphen).
TEST_F(DashboardTest, ALongUserIdIsCutInTheHeaderWithoutABlankAfterItsHyphen) {
  const QString user = QStringLiteral("KUNDE0123456789-SKELMAR-PRIVATKUNDEN-ZUERICH");
  DashboardPage* page = openDashboard(user);
  ASSERT_NE(page, nullptr);
  kit::WlaTextView* title = page->header()->titleText();
  const QString full = l10n::S::current().activationScreen_labelUsername() + ": " + user;
  ASSERT_EQ(title->text(), full);
  const QStringList lines = title->visibleLines(title->width());
  ASSERT_EQ(lines.size(), 1);
  ASSERT_TRUE(lines.front().endsWith(QChar(0x2026))) << lines.front().toStdString();
  const QString shown = lines.front().chopped(1);
  EXPECT_TRUE(full.startsWith(shown)) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("KUNDE0123456789-"))) << shown.toStdString();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/dashboard_long_user.png"));
}

TEST_F(DashboardTest, Screenshot) {
  DashboardPage* page = openDashboard();
  ASSERT_NE(page, nullptr);
  type(page, "AB12");
  settle();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/dashboard.png"));
}

}  // namespace
}  // namespace rododez::account::dashboard
