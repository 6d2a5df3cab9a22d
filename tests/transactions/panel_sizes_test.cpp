// The dialog panel's texts are sized in the screen-size adapter's unit: they grow with the
// window's width (size x width / 420), not with its height; the sheet's stay with S. Screenshots
// of the panel at each width go to screens/ in the build tree.

#include "fakes/engine_settle.h"
#include "fakes/standin_client.h"
#include "kit/buttons/wla_primary_button.h"
#include "panel_fixture.h"
#include "shell/core/widgets/dialog_route.h"
#include "transactions/tms/ui/long_text_view.h"
#include "transactions/tms/ui/transaction_panels.h"

#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace rododez::transactions {
namespace {

using namespace std::chrono_literals;

constexpr auto kPayment =
    R"({"transactionid":"T-78","introduction1_en":"Please check the payment","authorizationHeader_en":"Payment order",)"
    R"("authorizationData_en":[{"key":"Recipient","valueText":"Muster AG, Zürich"}],)"
    R"("dataSummary_en":[{"key":"IBAN","valueText":"CH93 0076 2011 6238 5295 7"}]})";

class PanelSizesTest : public PanelFixture<::testing::TestWithParam<const char*>> {
 protected:
  void SetUp() override { startPanels(QString::fromLatin1(GetParam())); }
  void TearDown() override { stopPanels(); }

  QWidget* pushPayment() {
    testing::standinControl(
        {{"command", "postBanner"}, {"bannerType", 2}, {"text", kPayment}, {"timeout", 60}});
    QWidget* panel = nullptr;
    testing::runUntilWithEngine([&] {
      panel = listener_->currentPanel();
      return panel != nullptr && panel->isVisible();
    });
    return panel;
  }

  // The window's width changes; its height, and so S, stays.
  void resizeTo(int width) {
    root_->resize(width, 750);
    testing::settleWithEngine();
  }

  void screenshot(const QString& name) {
    testing::settleWithEngine();
    QDir().mkpath(RODODEZ_SCREENS_DIR);
    root_->grab().save(QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name));
  }
};

// The header, a key and a value of the transaction as drawn now.
struct BodySizes {
  int header = 0;
  int key = 0;
  int value = 0;
};

BodySizes bodySizes(const QWidget* panel) {
  const auto* view = panel->findChild<LongTextView*>(QStringLiteral("transactionText"));
  if (view == nullptr) return {};
  const QList<Paragraph>& paragraphs = view->paragraphs();
  BodySizes sizes;
  for (const Paragraph& paragraph : paragraphs) {
    const int pixels = view->fontOf(paragraph.style, false).pixelSize();
    if (paragraph.text == QStringLiteral("Payment order")) sizes.header = pixels;
    if (paragraph.text == QStringLiteral("Recipient")) sizes.key = pixels;
    if (paragraph.text == QStringLiteral("Muster AG, Zürich")) sizes.value = pixels;
  }
  return sizes;
}

TEST_P(PanelSizesTest, TheDialogsTextsFollowTheWindowsWidthAndTheSheetsItsHeight) {
  const bool dialog = QLatin1String(GetParam()) == QLatin1String("dialog");
  QWidget* panel = pushPayment();
  ASSERT_NE(panel, nullptr);
  for (const int width : {432, 340}) {
    resizeTo(width);
    // The dialog: 16, 12 and 14 in the adapter's unit. The sheet: 12, 10 and 14 x S (S is 1).
    const double factor = dialog ? width / 420.0 : 1.0;
    const BodySizes sizes = bodySizes(panel);
    EXPECT_EQ(sizes.header, qRound((dialog ? 16 : 12) * factor)) << width;
    EXPECT_EQ(sizes.key, qRound((dialog ? 12 : 10) * factor)) << width;
    EXPECT_EQ(sizes.value, qRound(14 * factor)) << width;
    screenshot(QStringLiteral("tms_%1_width_%2").arg(QLatin1String(GetParam())).arg(width));
  }
  if (!dialog) return;

  // The result popup in the open panel: title and message at 16 in the adapter's unit.
  auto* token = dynamic_cast<TransactionTokenPanel*>(panel);
  ASSERT_NE(token, nullptr);
  testing::clickAndSettle(token->declineButton());
  TransactionTokenPanel* result = nullptr;
  ASSERT_TRUE(testing::runUntilWithEngine(clock_, 100ms, [&] {
    result = dynamic_cast<TransactionTokenPanel*>(listener_->currentPanel());
    return result != nullptr && !result->popupTitle().isEmpty();
  }));
  for (const int width : {432, 340}) {
    resizeTo(width);
    for (const char* name : {"popupTitle", "popupMessage"}) {
      const auto* label = result->findChild<QLabel*>(QLatin1String(name));
      ASSERT_NE(label, nullptr) << name;
      EXPECT_EQ(label->font().pixelSize(), qRound(16 * width / 420.0)) << name << " " << width;
    }
    screenshot(QStringLiteral("tms_dialog_result_width_%1").arg(width));
  }
}

INSTANTIATE_TEST_SUITE_P(Presentations, PanelSizesTest, ::testing::Values("dialog", "bottomsheet"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace rododez::transactions
