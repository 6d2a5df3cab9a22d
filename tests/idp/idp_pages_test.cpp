// The identity-provider welcome page and dashboard as real widgets offscreen: their texts in
// scaled points follow the window's width, and every control the keyboard reaches shows the focus
// on the page's coloured surfaces; screenshots go to screens/ in the build tree.

#include "idp/features/home/ui/idp_pages.h"
#include "fakes/event_loop.h"
#include "fakes/focus_ring.h"
#include "framework/route/navigator.h"
#include "idp/features/home/ui/idp_dialogs.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"
#include "kit/scale/size_scale_wrapper.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <QCoroTimer>

#include <cstring>
#include <memory>

namespace rododez::idp {
namespace {

using rododez::testing::showsFocus;

void settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void screenshot(QWidget& window, const QString& name) {
  settle();
  QDir().mkpath(RODODEZ_SCREENS_DIR);
  window.grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
}

// A window of `size` with a navigator whose one page is `page`.
class PageWindow {
 public:
  PageWindow(QWidget* page, QSize size) : window_(std::make_unique<QWidget>()) {
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator_ = new framework::Navigator;
    navigator_->setTransitionDuration(0);
    layout->addWidget(navigator_);
    window_->resize(size);
    window_->show();
    navigator_->push(page, QStringLiteral("HomeRoute"));
    settle();
  }

  // The window changes size; its controls hear of it as the root view's wrapper tells them.
  void resize(QSize size) {
    window_->resize(size);
    settle();
    kit::SizeScaleWrapper::rescaleTree(window_.get());
    settle();
  }

  QWidget& window() { return *window_; }
  framework::Navigator& navigator() { return *navigator_; }

 private:
  std::unique_ptr<QWidget> window_;
  framework::Navigator* navigator_ = nullptr;
};

int pixelSize(const QWidget* page, const char* name) {
  const auto* label = page->findChild<QLabel*>(QLatin1String(name));
  return label != nullptr ? label->font().pixelSize() : -1;
}

IdpDashboardPage* dashboard() { return new IdpDashboardPage(nullptr, PageContext{}); }

// Sizes in scaled points grow with the window's width (size x width / 420, the screen-size
// adapter's unit); sizes in plain points stay.
TEST(IdpPagesTest, TextsInScaledPointsFollowTheWindowsWidth) {
  struct Row {
    const char* page;
    const char* label;
    double size;
    bool scaled;
  };
  const Row rows[] = {
      {"welcome", "WelcomeTitle", 24, true},
      {"dashboard", "DashboardTitle", 18, true},
      {"dashboard", "DashboardContent", 20, false},
      {"dashboard", "DeviceLine", 12, false},
  };
  auto* welcomePage = new IdpWelcomePage([] { return new QWidget; });
  PageWindow welcome(welcomePage, QSize(432, 750));
  auto* dashboardPage = dashboard();
  PageWindow home(dashboardPage, QSize(432, 750));
  for (const int width : {432, 340, 420}) {
    welcome.resize(QSize(width, 750));
    home.resize(QSize(width, 750));
    for (const Row& row : rows) {
      const QWidget* page = QLatin1String(row.page) == QLatin1String("welcome")
                                ? static_cast<QWidget*>(welcomePage)
                                : dashboardPage;
      const int expected = qRound(row.scaled ? row.size * width / 420.0 : row.size);
      EXPECT_EQ(pixelSize(page, row.label), expected) << row.label << " at width " << width;
    }
  }
}

TEST(IdpPagesTest, GetStartedAndTheDashboardsHeaderIconsShowTheFocusTabGivesThem) {
  auto* welcomePage = new IdpWelcomePage([] { return new QWidget; });
  PageWindow welcome(welcomePage, QSize(432, 750));
  auto* getStarted = welcomePage->findChild<QWidget*>(QStringLiteral("WelcomeButton"));
  ASSERT_NE(getStarted, nullptr);
  // The page's one control: it may hold the focus already, and Tab then finds it in place.
  ASSERT_TRUE(rododez::testing::tabTo(getStarted));
  settle();
  EXPECT_TRUE(showsFocus(getStarted));
  screenshot(welcome.window(), QStringLiteral("idp_welcome_get_started_focused"));

  auto* dashboardPage = dashboard();
  PageWindow home(dashboardPage, QSize(432, 750));
  for (const char* name : {"LogoutIcon", "MenuIcon"}) {
    auto* icon = dashboardPage->findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(icon, nullptr) << name;
    ASSERT_TRUE(rododez::testing::tabTo(icon)) << name;
    settle();
    EXPECT_TRUE(showsFocus(icon)) << name;
    screenshot(home.window(), QStringLiteral("idp_dashboard_%1_focused").arg(QLatin1String(name)));
  }
}

// The welcome page opens with its one button holding the focus: Return, the first key a customer
// presses, goes on to the login form in its place.
TEST(IdpPagesTest, ReturnOnTheFreshWelcomePageGoesOnToTheLoginForm) {
  // The window is up (the home page showed its progress) before the welcome page comes.
  PageWindow welcome(new QWidget, QSize(432, 750));
  welcome.window().activateWindow();
  ASSERT_TRUE(rododez::testing::runUntil([&] { return welcome.window().isActiveWindow(); }));
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("LoginForm"));
  auto* welcomePage = new IdpWelcomePage([form] { return form; });
  welcome.navigator().push(welcomePage, QStringLiteral("HomeRoute"));
  settle();
  auto* getStarted = welcomePage->findChild<QWidget*>(QStringLiteral("WelcomeButton"));
  ASSERT_NE(getStarted, nullptr);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(focused, getStarted) << (focused == nullptr ? "nothing"
                                                        : focused->metaObject()->className());
  QTest::keyClick(focused, Qt::Key_Return);
  settle();
  EXPECT_EQ(welcomePage->loginScreen(), form);
  EXPECT_TRUE(form->isVisible());
}

TEST(IdpPagesTest, AfterEscapeClosesADialogTheFocusIsShownWhereItReturns) {
  auto* dashboardPage = dashboard();
  PageWindow home(dashboardPage, QSize(432, 750));
  auto* menu = dashboardPage->findChild<QWidget*>(QStringLiteral("MenuIcon"));
  ASSERT_NE(menu, nullptr);
  // Focused by a tap: no ring yet.
  QTest::mouseClick(&home.window(), Qt::LeftButton, {}, QPoint(200, 400));
  menu->setFocus(Qt::MouseFocusReason);
  settle();
  int closed = 0;
  showIdpDialog(home.navigator(), QStringLiteral("Error"), QStringLiteral("Try again."),
                {DialogAction{QStringLiteral("OK"), [&closed] { ++closed; }}}, false, 0);
  settle();
  ASSERT_NE(QApplication::focusWidget(), menu);  // the dialog holds the focus
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyPress(target, Qt::Key_Escape);
  QTest::keyRelease(target, Qt::Key_Escape);
  settle();
  ASSERT_EQ(closed, 1);
  EXPECT_EQ(home.navigator().depth(), 1);
  EXPECT_TRUE(showsFocus(menu));
  screenshot(home.window(), QStringLiteral("idp_focus_after_escape"));
}

// Overwrites the stack below the caller, where the frames of functions that have returned lay.
[[gnu::noinline]] void overwriteReturnedFrames() {
  char frames[32 * 1024];
  std::memset(frames, 0, sizeof frames);
  asm volatile("" : : "r"(frames) : "memory");  // the writes are kept
}

TEST(IdpPagesTest, AFlowConfigurationThatComesAfterTheConstructorIsTakenByThePage) {
  // The flow configuration is read asynchronously: it may come long after the home page's
  // constructor, which starts the read, has returned and its stack been reused.
  QTimer gate;
  gate.setSingleShot(true);
  std::weak_ptr<HeadlessV2ConfigModel> handedOut;
  PageContext context;
  context.flowConfig = [&gate,
                        &handedOut]() -> QCoro::Task<std::shared_ptr<HeadlessV2ConfigModel>> {
    QTimer* waitFor = &gate;
    std::weak_ptr<HeadlessV2ConfigModel>* handed = &handedOut;
    co_await waitFor;
    auto config = std::make_shared<HeadlessV2ConfigModel>();
    *handed = config;
    co_return config;
  };
  gate.start(0);  // fires at the next turn of the event loop, after the constructor
  auto page = std::make_unique<HomePage>(context);
  ASSERT_TRUE(handedOut.expired());  // still waiting
  overwriteReturnedFrames();
  ASSERT_TRUE(testing::runUntil([&] { return !gate.isActive(); }));
  settle();
  // The page keeps the configuration it was handed.
  EXPECT_FALSE(handedOut.expired());
}

}  // namespace
}  // namespace rododez::idp
