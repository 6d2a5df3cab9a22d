/*
 * Checks how sizes follow the window and the desktop's text size: S comes from the window height,
 * T from a replaceable provider, and the adapter's font factor from the window width. Pure
 * functions are tested with tables of numbers, then real controls are resized to show that they
 * pick up new factors. The provider is static state, so tests that install one put the default
 * back before they end. The last tests cover the colour parser, reading from the asset bundle and
 * the upper-case formatter.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <cmath>

#include "fakes/event_loop.h"
#include "fakes/fake_settings_portal.h"
#include "kit/inputs/upper_case_text_formatter.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/scale/screen_size_adapter.h"
#include "kit/scale/size_scale_service.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_edge_insets.h"
#include "kit/utils/wla_sized_box.h"
#include "platform/desktop_text_scale.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/storage_service.h"
#include "widget_test_support.h"

namespace rododez::kit {
namespace {

using testing::TestWindow;

struct ScaleCase {
  double height;
  double s;
};

TEST(SizeScaleServiceTest, ScaleFactorSteppedAtSevenHundred) {
  // The values lie on two lines: height / 1000 + 0.3 below 700, and height / 1000 + 0.25 from 700
  // on. So 699 gives 0.999 while 700 drops to 0.95, and a height of 0 still gives 0.3.
  const ScaleCase cases[] = {{700, 0.95}, {699, 0.999}, {750, 1.0}, {640, 0.94},
                             {500, 0.8},  {1000, 1.25}, {0, 0.3}};
  for (const auto& c : cases) {
    EXPECT_NEAR(SizeScaleService::sizeScaleFactorForHeight(c.height), c.s, 1e-12) << c.height;
  }
}

struct FooterCase {
  double s;
  double t;
  double footer;
};

TEST(SizeScaleServiceTest, FooterStretchesOnlyAboveOnePointFive) {
  // Up to and including T = 1.5 the footer is S x 74; above that it is also multiplied by T / 1.3.
  // For T = 1.95 that factor is 1.5, giving 111.
  const FooterCase cases[] = {{1.0, 1.0, 74},
                              {0.95, 1.0, 0.95 * 74},
                              {1.0, 1.5, 74},
                              {1.0, 1.95, 74 * 1.5},
                              {0.94, 2.0, 0.94 * 74 * 2.0 / 1.3},
                              {0.8, 1.51, 0.8 * 74 * 1.51 / 1.3}};
  for (const auto& c : cases) {
    EXPECT_NEAR(SizeScaleService::footerHeightFor(c.s, c.t), c.footer, 1e-9) << c.s << " " << c.t;
  }
}

TEST(SizeScaleServiceTest, FactorsFollowTheWindowAndTheTextScaleProvider) {
  struct Case {
    int height;
    double s;
  };
  for (const Case c :
       {Case{700, 0.95}, Case{699, 0.999}, Case{750, 1.0}, Case{640, 0.94}, Case{500, 0.8}}) {
    // A new window for each height, so that each factor is read from a window that started at that
    // size.
    TestWindow window(432, c.height);
    EXPECT_NEAR(SizeScaleService::getSizeScaleFactor(window.content), c.s, 1e-12);
    EXPECT_NEAR(SizeScaleService::getFooterScaleFactor(window.content), c.s * 74, 1e-9);
  }
  TestWindow window;
  EXPECT_EQ(SizeScaleService::getTextScaleFactor(), 1.0);
  SizeScaleService::setTextScaleFactorProvider([] { return 2.0; });
  EXPECT_EQ(SizeScaleService::getTextScaleFactor(), 2.0);
  // The reference window has S = 1, so only the text scale acts here: 74 x 2.0 / 1.3 is about
  // 113.8.
  EXPECT_NEAR(SizeScaleService::getFooterScaleFactor(window.content), 74 * 2.0 / 1.3, 1e-9);
  // An empty function brings back the default of 1.0. Without this the factor of 2 would leak into
  // later tests in the same process.
  SizeScaleService::setTextScaleFactorProvider({});
  EXPECT_EQ(SizeScaleService::getTextScaleFactor(), 1.0);
}

TEST(SizeScaleServiceTest, ControlsTakeTheNewFactorWhenTheWindowHeightChanges) {
  TestWindow window(432, 750);
  auto* layout = new QVBoxLayout(window.content);
  auto* box = new WlaSizedBox({.height = 50, .width = 100});
  auto* text = new WlaPrimaryText({.text = QStringLiteral("Hello"), .size = 20});
  layout->addWidget(box);
  layout->addWidget(text);
  QApplication::processEvents();
  EXPECT_EQ(box->height(), 50);
  EXPECT_EQ(text->effectiveFont().pixelSize(), 20);
  // The height of 500 takes S from 1.0 to 0.8, so 50 x 100 becomes 40 x 80 and the font goes from
  // 20 to 16 pixels.
  window.window->resize(432, 500);
  QApplication::processEvents();
  EXPECT_EQ(box->height(), 40);
  EXPECT_EQ(box->width(), 80);
  EXPECT_EQ(text->effectiveFont().pixelSize(), 16);
}

TEST(ScreenSizeAdapterTest, FontSizesGrowWithTheWindowWidthOverTheDesignWidth) {
  EXPECT_EQ(ScreenSizeAdapter::kDesignSize, QSizeF(420, 640));
  struct Case {
    double width;
    double factor;
  };
  // The factor is the width divided by the design width of 420: 840 gives 2 and 315 gives 0.75.
  for (const Case c : {Case{420, 1.0}, Case{840, 2.0}, Case{432, 432.0 / 420}, Case{315, 0.75}}) {
    EXPECT_NEAR(ScreenSizeAdapter::fontScaleForWidth(c.width), c.factor, 1e-12) << c.width;
  }
}

TEST(ScreenSizeAdapterTest, TextsInTheAdaptersUnitFollowTheWindowWidthNotItsHeight) {
  TestWindow window(840, 500);  // S = 0.8, the adapter's factor 2
  auto* layout = new QVBoxLayout(window.content);
  auto* adapted = new WlaTextView(QStringLiteral("Settings"),
                                  {.color = std::nullopt, .size = 20, .unit = TextUnit::adapter});
  auto* scaled = new WlaTextView(QStringLiteral("Settings"), {.color = std::nullopt, .size = 20});
  layout->addWidget(adapted);
  layout->addWidget(scaled);
  QApplication::processEvents();
  // The same nominal size of 20 gives 40 pixels by width (840 / 420 = 2) and 16 by height (S =
  // 0.8).
  EXPECT_EQ(adapted->effectiveFont().pixelSize(), 40);
  EXPECT_EQ(scaled->effectiveFont().pixelSize(), 16);

  // Only the width changes: the adapter's texts are built anew, the kit's stay.
  window.window->resize(630, 500);
  QApplication::processEvents();
  // 630 / 420 is 1.5, hence 30 pixels; the height and with it S are unchanged.
  EXPECT_EQ(adapted->effectiveFont().pixelSize(), 30);
  EXPECT_EQ(scaled->effectiveFont().pixelSize(), 16);
}

// The desktop's text size setting reaches the controls that follow it while they are shown:
// input fields are 40 x T high (the text field also x S), the PIN field 40 x T.
TEST(SizeScaleServiceTest, InputHeightsFollowTheDesktopsTextSizeWhileShown) {
  rododez::testing::FakeSettingsPortal desktop;
  ASSERT_TRUE(desktop.isRunning()) << "dbus-daemon is part of the build's dependencies";
  desktop.setTextScalingFactor(1.0);
  TestWindow window(432, 500);  // S = 0.8
  auto* layout = new QVBoxLayout(window.content);
  auto* text = new WlaTextInputField({.hintText = QStringLiteral("Contract number")});
  auto* pin = new WlaSecureTextFieldWrapper({.hintText = QStringLiteral("Password")});
  layout->addWidget(text);
  layout->addWidget(pin);
  layout->addStretch(1);
  QApplication::processEvents();
  // At T = 1 the text field is 40 x 0.8 = 32 pixels high, while the PIN field ignores S and stays
  // at 40.
  EXPECT_EQ(text->height(), 32);
  EXPECT_EQ(pin->height(), 40);

  auto* source = new platform::DesktopTextScale(desktop.programConnection(), window.window.get());
  SizeScaleService::followTextScale(source);
  // The one read of the setting is awaited first, so that the announced value of 2.0 comes after
  // it.
  ASSERT_TRUE(rododez::testing::runUntil([&] { return desktop.reads() == 1; }));
  desktop.announce(QStringLiteral("org.gnome.desktop.interface"),
                   QStringLiteral("text-scaling-factor"), 2.0);
  // The announcement travels over D-Bus and arrives some time later, so the test runs the event
  // loop until the factor has changed.
  ASSERT_TRUE(
      rododez::testing::runUntil([&] { return SizeScaleService::getTextScaleFactor() == 2.0; }));
  QApplication::processEvents();
  // Both heights double with T: 40 x 0.8 x 2 = 64 and 40 x 2 = 80.
  EXPECT_EQ(text->height(), 64);
  EXPECT_EQ(pin->height(), 80);
  EXPECT_NEAR(SizeScaleService::getFooterScaleFactor(window.content), 0.8 * 74 * 2.0 / 1.3, 1e-9);

  // Once the source is gone, T is 1.0 again.
  delete source;
  EXPECT_EQ(SizeScaleService::getTextScaleFactor(), 1.0);
  SizeScaleService::setTextScaleFactorProvider({});
}

TEST(WlaSizedBoxTest, AbsentDimensionIsLeftToTheChildAndInfiniteFills) {
  TestWindow window(432, 500);  // S = 0.8
  auto* layout = new QHBoxLayout(window.content);
  // Without margins the whole window width of 432 is shared by the two boxes and the layout's
  // spacing.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* child = new QWidget;
  child->setFixedWidth(33);
  auto* heightOnly = new WlaSizedBox({.child = child, .height = 10});
  auto* filling = new WlaSizedBox({.height = 10, .width = INFINITY});
  layout->addWidget(heightOnly, 0, Qt::AlignTop);
  layout->addWidget(filling, 0, Qt::AlignTop);
  QApplication::processEvents();
  EXPECT_EQ(heightOnly->height(), 8);
  // With no width given, the box takes its child's fixed 33 pixels, unscaled; the height of 10 is
  // scaled to 8.
  EXPECT_EQ(heightOnly->width(), 33);
  EXPECT_EQ(filling->height(), 8);
  // The infinite width takes what the first box leaves, a little under 432 - 33 = 399, so the
  // check only asks for more than 300.
  EXPECT_GT(filling->width(), 300);
}

TEST(WlaEdgeInsetsTest, EverySideIsScaled) {
  TestWindow window(432, 500);  // S = 0.8
  const QWidget* c = window.content;
  EXPECT_EQ(WlaEdgeInsets::all(c, 10), QMarginsF(8, 8, 8, 8));
  // The first number is for left and right, the second for top and bottom; it counts as 0 when
  // left out.
  EXPECT_EQ(WlaEdgeInsets::symmetric(c, 10), QMarginsF(8, 0, 8, 0));
  EXPECT_EQ(WlaEdgeInsets::symmetric(c, 10, 5), QMarginsF(8, 4, 8, 4));
  EXPECT_EQ(WlaEdgeInsets::only(c, 0, 5), QMarginsF(0, 4, 0, 0));
  // Left, top, bottom, then right.
  EXPECT_EQ(WlaEdgeInsets::fromLRTB(c, 10, 20, 30), QMarginsF(8, 16, 0, 24));
  EXPECT_EQ(WlaEdgeInsets::fromLTRB(c, 10, 20, 30, 40), QMarginsF(8, 16, 24, 32));
}

struct ColorCase {
  const char* text;
  QRgb argb;
};

TEST(ColorExtensionTest, AcceptsEverySpellingOfAnIntegerLiteral) {
  // Decimal 4279520060 is the same number as 0xFF144B3C. Negative values keep their two's
  // complement bits, so -1 becomes 0xFFFFFFFF.
  const ColorCase cases[] = {{"0xFF144B3C", 0xFF144B3C},
                             {"4279520060", 0xFF144B3C},
                             {"0xff144b3c", 0xFF144B3C},
                             {"0XFF144B3C", 0xFF144B3C},
                             {"  0xFF144B3C\n", 0xFF144B3C},
                             {"+0xFF144B3C", 0xFF144B3C},
                             {"0x144B3C26", 0x144B3C26},
                             {"0", 0x00000000},
                             {"-1", 0xFFFFFFFF},
                             {"0x1FF144B3C", 0xFF144B3C},  // only the low 32 bits count
                             {"0xFFFFFFFFFFFFFFFF", 0xFFFFFFFF},
                             {"-0x1", 0xFFFFFFFF}};
  for (const auto& c : cases) {
    const auto color = shell::ColorExtension::getColor(QString::fromLatin1(c.text));
    ASSERT_TRUE(color.has_value()) << c.text;
    EXPECT_EQ(color->rgba(), c.argb) << c.text;
  }
  const auto translucent = shell::ColorExtension::getColor(QStringLiteral("0x144B3C26"));
  // The highest byte is the alpha and the next one red, so 0x144B3C26 is a translucent colour.
  EXPECT_EQ(translucent->alpha(), 0x14);
  EXPECT_EQ(translucent->red(), 0x4B);
}

TEST(ColorExtensionTest, RejectsWhatIsNotAnInteger) {
  // The long hexadecimal number needs 65 bits and the long decimal one is 2^63, one more than a
  // signed 64-bit integer holds. FF144B3C fails because hexadecimal digits need the 0x prefix.
  for (const char* text : {"", "  ", "#FF144B3C", "FF144B3C", "0x", "0xFG", "12.5", "1 2", "--1",
                           "0x10000000000000000", "9223372036854775808", "green"}) {
    const auto color = shell::ColorExtension::getColor(QString::fromLatin1(text));
    ASSERT_FALSE(color.has_value()) << text;
    // The error carries the input exactly as it was given, with its blanks.
    EXPECT_EQ(color.error().text, QString::fromLatin1(text));
  }
  // Both ends of the signed 64-bit range are still accepted.
  EXPECT_TRUE(shell::ColorExtension::getColor(QStringLiteral("9223372036854775807")).has_value());
  EXPECT_TRUE(shell::ColorExtension::getColor(QStringLiteral("-9223372036854775808")).has_value());
}

TEST(BundleExtensionTest, ReadsAnArchiveFileAsText) {
  // The bundle has to be set up before anything is read from it, so a failure here ends the test.
  ASSERT_TRUE(shell::StorageService::initializeAssetsBundle(
                  QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/vokas/localize"))
                  .has_value());
  const auto eye =
      shell::BundleExtension::getAssestFromBundle(QStringLiteral("assets/commons/eye.svg"));
  ASSERT_TRUE(eye.has_value());
  EXPECT_TRUE(eye->startsWith(QStringLiteral("<svg")));
  const auto missing =
      shell::BundleExtension::getAssestFromBundle(QStringLiteral("assets/none.svg"));
  // A name that the archive lacks yields an error result, not an empty text.
  ASSERT_FALSE(missing.has_value());
}

TEST(UpperCaseTextFormatterTest, UpperCasesAndKeepsTheCaret) {
  const UpperCaseTextFormatter formatter;
  const auto value =
      formatter.formatEditUpdate({QStringLiteral("ab"), 2}, {QStringLiteral("abc"), 3});
  EXPECT_EQ(value, (TextEditingValue{QStringLiteral("ABC"), 3}));
  // The caret is taken from the new value: it stays at 1 in the middle of the text and does not
  // jump to the end at 3.
  const auto middle = formatter.formatEditUpdate({}, {QStringLiteral("xYz"), 1});
  EXPECT_EQ(middle, (TextEditingValue{QStringLiteral("XYZ"), 1}));
}

}  // namespace
}  // namespace rododez::kit
