// The way-out checks that end every cell of the engine and hostile-server matrices, on a screen
// made for them: only a control the customer can press is a way out. The kit's filled button
// greyed out through its parameters leaves Qt's enabled flag true, and counting it as a way out
// let the matrices pass a screen whose only exits were greyed out.

#include "fakes/event_loop.h"
#include "fakes/flow_invariants.h"
#include "fakes/kit_enabled.h"
#include "fakes/widget_lookup.h"
#include "framework/route/navigator.h"
#include "idp/hostile_server_support.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_text_view.h"

#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace rododez::testing {
namespace {

enum class Exit { enabled, greyedOut, qtDisabled };

// A page whose one control is a kit button in the state asked for.
QWidget* pageLeftBy(Exit exit) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new kit::WlaTextView(QStringLiteral("Payment approved"), {}));
  auto* button = new kit::WlaPrimaryButton(
      {.label = QStringLiteral("Close"), .disabled = exit == Exit::greyedOut});
  if (exit == Exit::qtDisabled) button->setEnabled(false);
  layout->addWidget(button);
  return page;
}

TEST(WayOutTest, OnlyAControlTheCustomerCanPressIsAWayOut) {
  struct Case {
    const char* name;
    Exit exit;
    bool overAnotherPage;  // Escape closes a route with another under it
    bool wayOut;
  };
  const Case cases[] = {
      {"an enabled kit button", Exit::enabled, false, true},
      {"a kit button greyed out through its parameters", Exit::greyedOut, false, false},
      {"a kit button Qt disables", Exit::qtDisabled, false, false},
      {"a greyed-out kit button over another page", Exit::greyedOut, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(432, 750);
    auto* navigator = new framework::Navigator(&window);
    navigator->resize(window.size());
    if (c.overAnotherPage) {
      navigator->push(new QWidget, QStringLiteral("UnderRoute"), framework::Transition::None);
    }
    navigator->push(pageLeftBy(c.exit), QStringLiteral("PageRoute"), framework::Transition::None);
    window.show();
    settle();
    QWidget* top = navigator->currentWidget();
    ASSERT_NE(top, nullptr);
    auto* button = widgetOf<kit::WlaPrimaryButton>(top);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(kitEnabled(button), c.exit == Exit::enabled);
    EXPECT_EQ(offersWayOut(top), c.wayOut);
    EXPECT_EQ(screenFaults(top, false).isEmpty(), c.wayOut)
        << screenFaults(top, false).join("; ").toStdString();
    EXPECT_EQ(screenProblems(*navigator, {}).isEmpty(), c.wayOut)
        << screenProblems(*navigator, {}).join("; ").toStdString();
  }
}

}  // namespace
}  // namespace rododez::testing
