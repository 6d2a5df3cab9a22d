/*
 * Drives the kit's buttons, headers, menu rows and texts with synthetic Qt events and checks tap
 * counts, geometry, colours and painted pixels. The usual path is to build a widget from its
 * Params, add it to a layout on window.content, let the event loop settle sizes and positions, and
 * then click or measure; the line-breaking tests skip the layout and pass a width straight to
 * visibleLines. Callbacks only count, so a test reads from the counter which clicks were accepted.
 * Time-dependent tests hand the buttons a ManualClock, so the lock between taps is stepped exactly
 * instead of waited for.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>
#include <chrono>

#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/texts/wla_texts.h"
#include "platform/clock.h"
#include "widget_test_support.h"

namespace rododez::kit {
namespace {

using namespace std::chrono_literals;
using testing::TestWindow;

// A double click as the platform delivers it: press, release, double-click press, release.
void doubleClick(QWidget* widget, QPoint pos = {}) {
  // QPoint::isNull is true for (0, 0), so the default argument means the centre and the exact
  // top-left pixel cannot be asked for. A 30 by 30 widget is hit at (14, 14).
  if (pos.isNull()) pos = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
  // Ends the second press. Without it the button would stay held down, and a widget that acts on
  // release would never see the second click complete, so the test would pass for the wrong
  // reason.
  QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// Fixture for the buttons that take a clock. The clock is declared before the window, so it is
// destroyed after it: buttons keep a plain pointer to the clock and must not outlive it.
class TapLockTest : public ::testing::Test {
 protected:
  platform::ManualClock clock;
  TestWindow window;
  // Counted up by the callbacks the tests pass in. Each test gets a fresh fixture, so it starts
  // from 0.
  int taps = 0;

  // Builds one button and puts it in the window, ready to be clicked. Call it at most once per
  // test: it installs a new layout on window.content, and a QWidget accepts only one. Tests with
  // several widgets build their own layout instead.
  template <typename Button>
  Button* add(typename Button::Params params) {
    auto* layout = new QVBoxLayout(window.content);
    auto* button = new Button(std::move(params));
    // Reparents the button to window.content, which owns it from here on; the returned pointer is
    // only borrowed.
    layout->addWidget(button);
    // Runs the pending layout, so that the click position taken from the button's rectangle is the
    // final one.
    QApplication::processEvents();
    return button;
  }
};

// Walks the lock along a timeline counted from the first tap: 0 ms runs, 400 ms and 900 ms are
// swallowed, 1100 ms runs, 2099 ms is swallowed and 2100 ms runs.
TEST_F(TapLockTest, PrimaryButtonRunsOnceWithinASecondAndAgainAfterIt) {
  auto* button = add<WlaPrimaryButton>({.label = QStringLiteral("Go"),
                                        .backgroundColor = Qt::green,
                                        .labelColor = Qt::white,
                                        .onTap = [this] { ++taps; },
                                        .clock = &clock});
  QTest::mouseClick(button, Qt::LeftButton);
  clock.advance(400ms);
  QTest::mouseClick(button, Qt::LeftButton);
  clock.advance(500ms);
  QTest::mouseClick(button, Qt::LeftButton);
  // The taps at 400 ms and 900 ms left no trace. Had either restarted the lock, the tap at 1100 ms
  // below would be swallowed too.
  EXPECT_EQ(taps, 1);
  clock.advance(200ms);  // 1.1 s after the first tap
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 2);
  // The lock runs from the last accepted tap, not from the swallowed ones.
  clock.advance(999ms);
  // 999 ms after the tap accepted at 1100 ms, the last millisecond in which the lock still holds.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 2);
  clock.advance(1ms);
  // Exactly 1000 ms after the accepted tap, so the limit itself is already free. Using the space
  // bar here shows that the keyboard reaches the same callback once the lock has run out.
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(taps, 3);
}

// Both buttons read the same clock but must keep separate locks. With the clock standing still,
// each accepts its first click, and only the later clicks on the outline button are swallowed.
TEST_F(TapLockTest, OutlineButtonHasItsOwnLock) {
  auto* layout = new QVBoxLayout(window.content);
  int outlineTaps = 0;
  auto* outline = new WlaOutlineButton(
      {.label = QStringLiteral("Login"), .onTap = [&] { ++outlineTaps; }, .clock = &clock});
  auto* primary = new WlaPrimaryButton({.label = QStringLiteral("Go"),
                                        .backgroundColor = Qt::green,
                                        .labelColor = Qt::white,
                                        .onTap = [this] { ++taps; },
                                        .clock = &clock});
  layout->addWidget(outline);
  layout->addWidget(primary);
  QApplication::processEvents();
  // No size is passed in, so this is the outline button's default size at the reference window
  // size.
  EXPECT_EQ(outline->size(), QSize(140, 45));
  QTest::mouseClick(outline, Qt::LeftButton);
  QTest::mouseClick(primary, Qt::LeftButton);  // another button is not locked
  // Both halves arrive at the same clock time as the first click, so neither counts.
  doubleClick(outline);
  EXPECT_EQ(outlineTaps, 1);
  EXPECT_EQ(taps, 1);
  clock.advance(1s);
  QTest::mouseClick(outline, Qt::LeftButton);
  EXPECT_EQ(outlineTaps, 2);
}

// A button created as disabled must ignore mouse and keyboard and show its own grey colours in
// place of the green and white it was given. Enabling it later must make it work at once.
TEST_F(TapLockTest, DisabledPrimaryButtonShowsDisabledColoursAndIgnoresTaps) {
  auto* button = add<WlaPrimaryButton>({.label = QStringLiteral("Go"),
                                        .backgroundColor = Qt::green,
                                        .labelColor = Qt::white,
                                        .disabled = true,
                                        .onTap = [this] { ++taps; },
                                        .clock = &clock});
  QTest::mouseClick(button, Qt::LeftButton);
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(button->currentBackground().rgba(), 0xFFC4D2CEu);
  EXPECT_EQ(button->currentLabelColor().rgba(), 0xFF859886u);
  // Grabbing renders the button, so the check below covers what is painted and not just the colour
  // the getter reports. The sample sits three rows under the top edge, away from the label.
  const QImage image = button->grab().toImage();
  EXPECT_EQ(image.pixel(image.width() / 2, 3), 0xFFC4D2CEu);
  button->setDisabled(false);
  // The clock has not moved since the ignored click and key press. If those had started the lock,
  // this click would be swallowed and the count would stay at 0.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

// Whether a kit button answers is Qt's own enabled flag, whether it is greyed out itself or lies
// inside a disabled widget (which keeps its look); a focused button greyed out keeps the focus
// where it is, on what holds it, rather than handing it to the next control.
TEST_F(TapLockTest, AGreyedOutButtonIsDisabledToQtAndKeepsTheFocusWhereItWas) {
  auto* layout = new QVBoxLayout(window.content);
  // A plain container, so that both buttons can be disabled through their parent without touching
  // their own state.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  auto* send = new WlaPrimaryButton({.label = QStringLiteral("Send"),
                                     .backgroundColor = Qt::green,
                                     .labelColor = Qt::white,
                                     .disabled = true,
                                     .onTap = [this] { ++taps; },
                                     .clock = &clock});
  int logouts = 0;
  // The neighbour that would be next in line for the focus once the other button is greyed out.
  // Its counter shows whether a key press meant for that button ends up here.
  auto* logout = new WlaPrimaryButton({.label = QStringLiteral("Logout"),
                                       .backgroundColor = Qt::green,
                                       .labelColor = Qt::white,
                                       .onTap = [&] { ++logouts; },
                                       .clock = &clock});
  row->addWidget(send);
  row->addWidget(logout);
  layout->addWidget(holder);
  QApplication::processEvents();

  EXPECT_FALSE(send->isEnabled());
  EXPECT_TRUE(send->isDisabled());
  // Qt ignores setFocus on a disabled widget, so the focus must not arrive.
  send->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(send->hasFocus());
  send->setDisabled(false);
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(send->currentBackground(), QColor(Qt::green));

  // Inside a disabled widget: it answers nothing, and keeps its own look.
  holder->setEnabled(false);
  // The two queries differ on purpose: isEnabled also takes the parents into account, while
  // isDisabled reports only whether the button itself was greyed out. The colours follow the
  // second one.
  EXPECT_FALSE(send->isEnabled());
  EXPECT_FALSE(send->isDisabled());
  EXPECT_EQ(send->currentBackground(), QColor(Qt::green));
  QTest::mouseClick(send, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
  // Needed before the focus steps below, since a button inside a disabled parent cannot take the
  // focus.
  holder->setEnabled(true);

  send->setFocus(Qt::TabFocusReason);
  // Stops the test here if the focus did not arrive, because the checks that follow only mean
  // something when a focused button is greyed out.
  ASSERT_TRUE(send->hasFocus());
  send->setDisabled(true);
  EXPECT_EQ(QApplication::focusWidget(), holder);
  // The keys go to whichever widget has the focus now, as real key presses would. If the focus had
  // moved on to the neighbour, Return or Space would raise its counter.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(logouts, 0);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(send->currentBackground().rgba(), 0xFFC4D2CEu);
}

// An infinite width means taking all the layout offers, while a finite one is kept as given. The
// height of 50 is the button's default.
TEST_F(TapLockTest, PrimaryButtonSizes) {
  auto* layout = new QVBoxLayout(window.content);
  auto* full = new WlaPrimaryButton({.label = QStringLiteral("Full"),
                                     .backgroundColor = Qt::green,
                                     .labelColor = Qt::white,
                                     .width = INFINITY});
  auto* fixed = new WlaPrimaryButton({.label = QStringLiteral("Fixed"),
                                      .backgroundColor = Qt::green,
                                      .labelColor = Qt::white,
                                      .width = 120});
  layout->addWidget(full);
  layout->addWidget(fixed);
  QApplication::processEvents();
  EXPECT_EQ(full->height(), 50);
  // This layout keeps its default margins, so the full width is the content's width less the left
  // and right margin.
  EXPECT_EQ(full->width(), window.content->width() - layout->contentsMargins().left() -
                               layout->contentsMargins().right());
  EXPECT_EQ(fixed->width(), 120);
}

// No clock is involved here. Of the three clicks sent in a row, the single one and the first half
// of the double click count, the second half does not, which gives 2.
TEST(WlaIconButtonTest, ClickAndDoubleClickEachRunOnce) {
  TestWindow window;
  int taps = 0;
  auto* layout = new QVBoxLayout(window.content);
  auto* button = new WlaIconButton({.svg = testing::sampleSvg(QStringLiteral("commons/eye.svg")),
                                    .height = 30,
                                    .width = 30,
                                    .onTap = [&] { ++taps; }});
  layout->addWidget(button);
  QApplication::processEvents();
  EXPECT_EQ(button->size(), QSize(30, 30));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  doubleClick(button);
  EXPECT_EQ(taps, 2);
}

TEST(WlaSvgImageTest, TintPaintsEveryPixelInTheTint) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  auto* image = new WlaSvgImage({.svg = testing::sampleSvg(QStringLiteral("commons/account.svg")),
                                 .tint = QColor(Qt::red),
                                 .height = 48,
                                 .width = 48});
  layout->addWidget(image);
  QApplication::processEvents();
  // Converted to a format with plain, unpremultiplied channels, so the comparisons below work the
  // same whatever format the grab returns.
  const QImage pixels = image->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  int painted = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const QColor c = pixels.pixelColor(x, y);
      if (c == Qt::white) continue;
      ++painted;
      // Anti-aliased edges are red blended over the white window.
      EXPECT_EQ(c.red(), 255);
      // Red drawn over white with coverage a gives green and blue of 255 * (1 - a) each: half
      // covered is about (255, 128, 128). Any other colour left over from the SVG would break this
      // equality.
      EXPECT_EQ(c.green(), c.blue());
    }
  }
  // The loop skips white pixels, so an image that painted nothing would pass it. This asks for
  // more than 50 of the 48 * 48 = 2304 pixels.
  EXPECT_GT(painted, 50);
}

TEST(WlaHeaderTest, TitleCentredBetweenLeftEdgeAndTrailingIcon) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  // Without margins the header's edges coincide with the content's, so the positions below can be
  // compared with the content's width directly.
  layout->setContentsMargins(0, 0, 0, 0);
  const QString icon = testing::sampleSvg(QStringLiteral("commons/setting.svg"));
  auto* noLeading = new WlaHeader({.leadingIcon = icon,
                                   .showLeading = false,
                                   .trailingIcon = icon,
                                   .title = QStringLiteral("Settings"),
                                   .showTitle = true,
                                   .backgroundColor = QColor(0xEF, 0xF2, 0xF1)});
  auto* noTitle = new WlaHeader({.leadingIcon = icon,
                                 .showLeading = false,
                                 .trailingIcon = icon,
                                 .showTitle = false,
                                 .backgroundColor = QColor(0xEF, 0xF2, 0xF1)});
  layout->addWidget(noLeading);
  layout->addWidget(noTitle);
  layout->addStretch();
  QApplication::processEvents();
  EXPECT_EQ(noLeading->height(), 60);
  // The leading button still exists when it is switched off, merely hidden, whereas a title that
  // is switched off is not created and titleText returns null.
  EXPECT_FALSE(noLeading->leadingButton()->isVisible());
  ASSERT_NE(noLeading->titleText(), nullptr);
  EXPECT_EQ(noLeading->titleText()->x(), 18);
  // QRect::right is the last column inside the rectangle, so adding 1 gives the first one after
  // it. The title therefore ends exactly where the trailing button begins.
  EXPECT_EQ(noLeading->titleText()->geometry().right() + 1, noLeading->trailingButton()->x());
  EXPECT_EQ(noLeading->trailingButton()->geometry().right() + 1, window.content->width() - 18);
  EXPECT_EQ(noTitle->titleText(), nullptr);
  EXPECT_EQ(noTitle->trailingButton()->geometry().right() + 1, window.content->width() - 18);
}

TEST(WlaMenuItemTest, TrailingOnlyRowIgnoresTheTitle) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  int taps = 0;
  const QString icon = testing::sampleSvg(QStringLiteral("settings_screen/help.svg"));
  const QString arrow = testing::sampleSvg(QStringLiteral("settings_screen/disclosure.svg"));
  auto* trailingOnly = new WlaMenuItem({.leadingIcon = icon,
                                        .title = QStringLiteral("User"),
                                        .subtitle = QString(),
                                        .trailingIcon = arrow,
                                        .onTap = [&] { ++taps; },
                                        .trailingOnly = true});
  layout->addWidget(trailingOnly);
  layout->addStretch();
  QApplication::processEvents();
  EXPECT_EQ(trailingOnly->subtitleText(), nullptr);  // an empty subtitle shows the title alone
  // The click is sent to the row itself at the middle of its title, which must do nothing when
  // only the trailing icon answers.
  QTest::mouseClick(trailingOnly, Qt::LeftButton, {},
                    trailingOnly->titleText()->geometry().center());
  EXPECT_EQ(taps, 0);
  QTest::mouseClick(trailingOnly->trailingButton(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

// In an ordinary row the whole area answers. The double click on the title gives 1, and the click
// at the trailing icon's position, sent to the row, gives 2.
TEST(WlaMenuItemTest, DoubleTapAnywhereRunsOnce) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  int taps = 0;
  const QString icon = testing::sampleSvg(QStringLiteral("settings_screen/help.svg"));
  auto* item = new WlaMenuItem({.leadingIcon = icon,
                                .title = QStringLiteral("Help"),
                                .subtitle = QStringLiteral("Contact and licences"),
                                .trailingIcon = icon,
                                .onTap = [&] { ++taps; }});
  layout->addWidget(item);
  layout->addStretch();
  QApplication::processEvents();
  ASSERT_NE(item->subtitleText(), nullptr);
  doubleClick(item, item->titleText()->geometry().center());
  EXPECT_EQ(taps, 1);
  QTest::mouseClick(item, Qt::LeftButton, {}, item->trailingButton()->geometry().center());
  EXPECT_EQ(taps, 2);
}

TEST(WlaPrimaryTextLinkTest, TapRunsTheCallback) {
  TestWindow window;
  auto* layout = new QVBoxLayout(window.content);
  int taps = 0;
  auto* link = new WlaPrimaryTextLink(
      {.text = QStringLiteral("Terms"), .color = Qt::blue, .onTap = [&] { ++taps; }});
  layout->addWidget(link);
  QApplication::processEvents();
  // Checks the link's default font: the size is set in pixels, not in points, for which pixelSize
  // would return -1.
  EXPECT_EQ(link->effectiveFont().pixelSize(), 12);
  EXPECT_EQ(link->effectiveFont().weight(), QFont::Medium);
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
}

TEST(WlaTextTest, LineLimitCutsWithAnEllipsis) {
  TestWindow window;
  auto* text = new WlaPrimaryText(
      {.text = QStringLiteral("one two three four five six seven eight nine ten"),
       .size = 15,
       .maxLines = 1,
       .overflow = TextOverflow::ellipsis},
      window.content);
  // Asks for the lines as they would be cut at 80 pixels, with no layout involved. The size is
  // asserted before front is called, which is undefined on an empty list.
  const auto lines = text->visibleLines(80);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.front().endsWith(QChar(0x2026)));
  auto* unlimited = new WlaPrimaryText(
      {.text = QStringLiteral("one two three four five six seven eight nine ten"), .size = 15},
      window.content);
  // Leaving maxLines out means no limit, so the same text at the same width wraps onto three or
  // more lines.
  EXPECT_GT(unlimited->visibleLines(80).size(), 2);
  EXPECT_EQ(unlimited->style().weight, 500);
  EXPECT_EQ(unlimited->effectiveColor(), QColor(Qt::black));
}

// A one-line header whose text breaks after a hyphen or a blank runs on as the text stands: no
// blank is put in where the line broke, none doubled.
TEST(WlaTextTest, AOneLineTextCutAfterABreakKeepsItsOwnCharacters) {
  TestWindow window;
  struct Case {
    const char* text;
  };
  for (const Case& c : {Case{"Vertragsnummer: KUNDE0123456789-ABCDEFGHIJKLMNOP"},
                        Case{"Vertragsnummer: KUNDE0123456789 ABCDEFGHIJKLMNOP"},
                        Case{"KUNDE0123456789-ABCDEFGHIJ-KLMNOPQRSTUV-WXYZ"}}) {
    // Names the text in the failure message, since all the cases run through the same checks.
    SCOPED_TRACE(c.text);
    const QString full = QString::fromUtf8(c.text);
    auto* header =
        new WlaHeaderText({.text = full, .color = Qt::black, .size = 15}, window.content);
    const QFontMetricsF metrics(header->effectiveFont());
    // Wide enough for the part up to the break, too narrow for the whole.
    const int width = qCeil(metrics.horizontalAdvance(full.left(38))) + 2;
    // Guards the setup. In the first text the hyphen is character 32 of 48 and the width covers
    // 38, so the cut must fall after the break but before the end.
    ASSERT_LT(width, metrics.horizontalAdvance(full));
    const QStringList lines = header->visibleLines(width);
    ASSERT_EQ(lines.size(), 1);
    ASSERT_TRUE(lines.front().endsWith(QChar(0x2026)));
    // Drops the ellipsis. What remains must be an exact beginning of the original, so
    // "KUNDE0123456789- ABC", with a blank put in after the hyphen, would fail.
    const QString shown = lines.front().chopped(1);
    EXPECT_TRUE(full.startsWith(shown)) << shown.toStdString();
    // In each of the texts a first possible break comes after 16 characters, so a header that
    // stopped there instead of filling the width would fail.
    EXPECT_GT(shown.size(), 16) << "the cut comes at the width, not at the break";
  }
}

}  // namespace
}  // namespace rododez::kit
