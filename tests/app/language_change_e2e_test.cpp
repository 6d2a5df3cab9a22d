// The program started in-process, offscreen, on the sample archive of the "vokas" variant and the
// stand-in engine: after the language changes, the window title and the transaction panels,
// whose texts are read when the program starts, are in the new language.

#include "app/transaction_steps.h"
#include "fakes/event_loop.h"
#include "fakes/program_start.h"
#include "fakes/widget_lookup.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/app_localization_delegate.h"
#include "l10n/generated/l10n.h"
#include "transactions/tms/ui/transaction_listener.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace rododez::app {
namespace {

using namespace std::chrono_literals;
using rododez::testing::runUntil;

QStringList textsOf(const QWidget* panel) {
  QStringList texts;
  for (const kit::WlaTextView* view : rododez::testing::widgetsOf<kit::WlaTextView>(panel)) {
    texts << view->text();
  }
  return texts;
}

TEST(LanguageChange, TheWindowTitleAndTheTransactionPanelsFollowTheNewLanguage) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  platform::ManualClock clock;
  std::unique_ptr<shell::MyWidget> root(rododez::testing::startProgram(data, &clock));
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(rododez::testing::openProgram(*root, clock, QStringLiteral("WelcomeRoute")));
  ASSERT_NE(l10n::S::current().transactionScreen_confirmPaymentLabel(),
            QStringLiteral("Confermare"));

  // Another language is loaded, as the root view does when the platform's languages change, and
  // the views that read their texts themselves are told.
  l10n::AppLocalizationDelegate().load(l10n::AppLocale(QStringLiteral("it")));
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(root.get(), &change);
  EXPECT_EQ(root->windowTitle(), QStringLiteral("Banca Skelmar Rododez "));

  auto* listener = root->findChild<transactions::TransactionListener*>();
  ASSERT_NE(listener, nullptr);
  listener->setOpenForTransaction(true);
  ASSERT_TRUE(runUntil([&] { return listener->tmsBloc().isOpen(); }));
  rododez::testing::TransactionSteps steps(*root, *listener, clock);
  auto* panel = steps.push(QString::fromLatin1(rododez::testing::kPaymentText), 60);
  ASSERT_NE(panel, nullptr);
  const QStringList texts = textsOf(panel);
  EXPECT_TRUE(texts.contains(QStringLiteral("Confermare"))) << texts.join(u'|').toStdString();
  EXPECT_EQ(panel->acceptButton()->params().label, QStringLiteral("Conferma"));
}

}  // namespace
}  // namespace rododez::app
