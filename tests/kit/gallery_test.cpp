// Renders every control of the kit at the reference window size into PNG files under the build
// tree (gallery/), to be looked at whenever the kit's drawing changes, and checks the colours
// that must hold at points no text covers.
#include <gtest/gtest.h>

#include <QDir>
#include <QHBoxLayout>
#include <QTest>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "fakes/pixel_checks.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_icon_text_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_password_input_field.h"
#include "kit/inputs/wla_pin_code_field.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_text_input_field.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/layouts/items/wla_menu_item.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_sized_box.h"
#include "widget_test_support.h"

namespace rododez::kit {
namespace {

using namespace rododez::testing::pixels;
using testing::kGreen;
using testing::sampleSvg;
using testing::TestWindow;

// Header background, written as alpha, red, green, blue; the leading FF makes it opaque.
const QColor kLight = QColor::fromRgba(0xFFEFF2F1);

// Saves the window and checks the white window background at its bottom corners.
QImage save(const TestWindow& window, const QString& name) {
  // Lets pending layout work finish, so the picture shows the final arrangement and not a
  // half-built one.
  QApplication::processEvents();
  // Creates missing parent folders as well and succeeds when the folder already exists, so it can
  // run for each picture. The path comes from a macro set by the build.
  QDir().mkpath(QStringLiteral(RODODEZ_GALLERY_DIR));
  const QString path = QStringLiteral(RODODEZ_GALLERY_DIR "/%1.png").arg(name);
  const QImage image = window.window->grab().toImage();
  // Ties this helper to windows of the reference size and to one image pixel per widget pixel,
  // which the point checks on the returned image rely on. These are EXPECTs because ASSERT cannot
  // be used in a function that returns a value.
  EXPECT_EQ(image.size(), QSize(testing::kReferenceWidth, testing::kReferenceHeight));
  EXPECT_TRUE(image.save(path)) << path.toStdString();
  // Holds only while the content leaves both bottom corners free, so the tests end their column
  // with a stretch that takes up the spare height.
  EXPECT_TRUE(colourAt(image, {bottomLeft(image), bottomRight(image)}, 0xFFFFFF));
  return image;
}

// Gives the content a top-down layout. The zero margins let a header reach the window's top
// corners, where several tests check its colour; tests without a header set margins of their own.
QVBoxLayout* column(QWidget* content) {
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  return layout;
}

// Wraps a widget in a box with space to its left and right, so that it stays clear of the window's
// edge while headers in the same column run full width. The box takes ownership of the child and
// has no parent itself until the caller adds it to a layout.
QWidget* padded(QWidget* child, int horizontal = 20) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(horizontal, 0, horizontal, 0);
  layout->addWidget(child);
  return box;
}

// Puts the texts, button variants and icons on one picture. Only the header's background and the
// green button's fill are checked by the test itself; the rest is there to be looked at.
TEST(GalleryTest, TextsButtonsAndHeader) {
  TestWindow window;
  auto* layout = column(window.content);
  layout->addWidget(
      new WlaHeader({.leadingIcon = sampleSvg(QStringLiteral("commons/quorvan_lines.svg")),
                     .showLeading = true,
                     .trailingIcon = sampleSvg(QStringLiteral("commons/setting.svg")),
                     .title = QStringLiteral("Header title"),
                     .showTitle = true,
                     .backgroundColor = kLight}));
  // The second header has no leading icon, so the picture shows how the title moves to the left
  // edge.
  layout->addWidget(
      new WlaHeader({.leadingIcon = QString(),
                     .showLeading = false,
                     .trailingIcon = sampleSvg(QStringLiteral("commons/close_square.svg")),
                     .title = QStringLiteral("Without leading icon"),
                     .showTitle = true,
                     .backgroundColor = kLight}));
  layout->addWidget(padded(new WlaPrimaryText(
      {.text = QStringLiteral("Primary text, size 15, weight 500, wrapping onto a second line when "
                              "it is long"),
       .size = 15})));
  layout->addWidget(
      padded(new WlaSecondaryText({.text = QStringLiteral("Secondary text, size 12.5, weight 400"),
                                   .color = QColor(0x343840),
                                   .size = 12.5})));
  layout->addWidget(padded(new WlaHeaderText({.text = QStringLiteral("Header text, weight 600"),
                                              .color = kGreen,
                                              .size = 18,
                                              .alignment = Qt::AlignLeft})));
  layout->addWidget(
      padded(new WlaPrimaryTextLink({.text = QStringLiteral("A text link"), .color = kGreen})));
  // Kept in a variable because its fill is checked after the picture is taken; the disabled button
  // after it gets the same green, which its disabled look replaces.
  auto* getStarted = new WlaPrimaryButton({.label = QStringLiteral("Get started"),
                                           .labelSize = 15,
                                           .backgroundColor = kGreen,
                                           .labelColor = Qt::white,
                                           .width = INFINITY});
  layout->addWidget(padded(getStarted));
  layout->addWidget(padded(new WlaPrimaryButton({.label = QStringLiteral("Disabled"),
                                                 .labelSize = 15,
                                                 .backgroundColor = kGreen,
                                                 .labelColor = Qt::white,
                                                 .disabled = true,
                                                 .width = INFINITY})));
  auto* row = new QWidget;
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(20, 0, 20, 0);
  rowLayout->addWidget(new WlaPrimaryButton({.label = QStringLiteral("Bordered"),
                                             .labelSize = 14,
                                             .backgroundColor = Qt::white,
                                             .labelColor = kGreen,
                                             .borderColor = kGreen,
                                             .width = 150}));
  // The label is too long for one line at the button's default size, to show how it wraps.
  rowLayout->addWidget(
      new WlaOutlineButton({.label = QStringLiteral("Outline button with a label on two lines")}));
  rowLayout->addStretch();
  layout->addWidget(row);
  auto* icons = new QWidget;
  auto* iconLayout = new QHBoxLayout(icons);
  iconLayout->setContentsMargins(20, 0, 20, 0);
  iconLayout->addWidget(
      new WlaIconTextButton({.svg = sampleSvg(QStringLiteral("token_login_screen/paste-icon.svg")),
                             .label = QStringLiteral("Paste")}));
  iconLayout->addWidget(new WlaIconButton({.svg = sampleSvg(QStringLiteral("commons/logout.svg")),
                                           .tint = kGreen,
                                           .height = 30,
                                           .width = 30}));
  // The same icon twice, first in its own colours and then painted in red, to show the two ways of
  // drawing side by side.
  iconLayout->addWidget(new WlaSvgImage(
      {.svg = sampleSvg(QStringLiteral("commons/success_icon.svg")), .height = 40, .width = 40}));
  iconLayout->addWidget(
      new WlaSvgImage({.svg = sampleSvg(QStringLiteral("commons/success_icon.svg")),
                       .tint = QColor(Qt::red),
                       .height = 40,
                       .width = 40}));
  iconLayout->addWidget(new WlaSizedBox({.height = 40, .width = 60}));
  iconLayout->addStretch();
  layout->addWidget(icons);
  // Pushes the rows to the top and leaves the bottom corners white, as save expects.
  layout->addStretch();
  const QImage image = save(window, QStringLiteral("texts_buttons_header"));
  // The first header starts at the top edge without a margin, so both corners must show its
  // background.
  EXPECT_TRUE(colourAt(image, {topLeft(image), topRight(image)}, kLight.rgb()));
  // Takes points inside the button next to its label, where only the fill is painted. The window
  // is passed along so that the positions match the picture.
  EXPECT_TRUE(colourAt(image, besideLabel(*getStarted, *window.window), kGreen.rgb()));
}

// Shows the input fields in two pictures: first filled in with the secret ones masked, then with
// the password and the PIN revealed. The steps build on each other, so their order matters.
TEST(GalleryTest, Inputs) {
  TestWindow window;
  auto* layout = column(window.content);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  auto* hint = new WlaTextInputField(
      {.hintText = QStringLiteral("User name"), .hintColor = QColor::fromRgba(0xFF9EA3AB)});
  // Differs from the field before it by its fill colour and by already holding a text, which takes
  // the place of the hint.
  auto* filled =
      new WlaTextInputField({.hintText = QStringLiteral("User name"), .fillColor = kLight});
  filled->lineEdit()->setText(QStringLiteral("JOHN.DOE"));
  auto* password =
      new WlaPasswordInputField({.hintText = QStringLiteral("Activation code"),
                                 .showIcon = sampleSvg(QStringLiteral("commons/eye.svg")),
                                 .hideIcon = sampleSvg(QStringLiteral("commons/hide.svg")),
                                 .hintColor = QColor::fromRgba(0xFF9EA3AB)});
  auto* secure =
      new WlaSecureTextFieldWrapper({.showIcon = sampleSvg(QStringLiteral("commons/eye.svg")),
                                     .hideIcon = sampleSvg(QStringLiteral("commons/hide.svg")),
                                     .hintText = QStringLiteral("Enter your PIN")});
  // Stays empty so that the hint can be seen next to the filled PIN field, which is otherwise
  // built the same way.
  auto* secureEmpty =
      new WlaSecureTextFieldWrapper({.showIcon = sampleSvg(QStringLiteral("commons/eye.svg")),
                                     .hideIcon = sampleSvg(QStringLiteral("commons/hide.svg")),
                                     .hintText = QStringLiteral("Enter your PIN")});
  auto* dropdown =
      new WlaUsernameDropdown({.userNames = {QStringLiteral("alice")},
                               .userIcon = sampleSvg(QStringLiteral("commons/account.svg")),
                               .iconColor = kGreen});
  // Sets the text to a name from the list, so the closed dropdown is drawn with a user chosen.
  dropdown->controller()->setText(QStringLiteral("alice"));
  // The paste button is handed over as the child and is drawn as part of the PIN code field, not
  // as a row of its own.
  auto* pin = new WlaPinCodeField(
      {.child = new WlaIconTextButton(
           {.svg = sampleSvg(QStringLiteral("token_login_screen/paste-icon.svg")),
            .label = QStringLiteral("Paste")})});
  pin->setFixedHeight(170);
  // The list type is spelled out because the pointers have different classes, from which the
  // compiler could not deduce a common one. The empty PIN field goes above the filled one.
  for (QWidget* w : std::initializer_list<QWidget*>{hint, filled, password, secureEmpty, secure,
                                                    dropdown, pin}) {
    layout->addWidget(w);
  }
  layout->addStretch();
  // The fields must be laid out in the window before they are given the focus and typed into.
  QApplication::processEvents();
  // The fields are typed into one after the other, and the focus moves along with each step. It
  // ends on the PIN code field, so that is the one shown focused in the first picture.
  password->lineEdit()->setFocus();
  QTest::keyClicks(password->lineEdit(), QStringLiteral("ABCD1234"));
  secure->field()->setFocus();
  QTest::keyClicks(secure->field(), QStringLiteral("1234"));
  pin->lineEdit()->setFocus();
  QTest::keyClicks(pin->lineEdit(), QStringLiteral("a1B"));
  save(window, QStringLiteral("inputs"));

  // Reveal mode of the PIN input, and the password field revealed.
  QTest::mouseClick(password->iconButton(), Qt::LeftButton);
  // Brings the focus back from the PIN code field, where typing left it, before this field's icon
  // is clicked. The text typed earlier is kept, so the second picture shows the same input
  // revealed.
  secure->field()->setFocus();
  QTest::mouseClick(secure->iconButton(), Qt::LeftButton);
  QApplication::processEvents();
  save(window, QStringLiteral("inputs_revealed"));
}

// A PIN field's outline stands out from the white page around it and inside it, focused or not,
// and the field being typed into shows it by pixels that change as much: measured on screenshots
// with the one and then the other of two fields focused, on each field's left edge halfway down,
// where no text lies.
TEST(GalleryTest, APinFieldsOutlineAndItsFocusStandOutFromThePage) {
  TestWindow window;
  auto* layout = column(window.content);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  // Builds both fields from identical parameters, so a difference between them can only come from
  // their state.
  const auto field = [] {
    return new WlaSecureTextFieldWrapper({.showIcon = sampleSvg(QStringLiteral("commons/eye.svg")),
                                          .hideIcon = sampleSvg(QStringLiteral("commons/hide.svg")),
                                          .hintText = QStringLiteral("Enter your PIN")});
  };
  const std::array<WlaSecureTextFieldWrapper*, 2> fields{field(), field()};
  for (auto* pin : fields) layout->addWidget(pin);
  layout->addStretch();
  QApplication::processEvents();
  // shots[i]: field i holds the focus, given by the keyboard.
  std::array<QImage, 2> shots;
  // The first field keeps its "12" while the second one is focused, and the second is still empty
  // in the first picture. That does not disturb the comparison, because the points measured lie on
  // the left edge, away from the text.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i]->field()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(fields[i]->field(), QStringLiteral("12"));
    // File names count from 1, the indices from 0: fields[0] is saved as pin_field_1_focused.
    shots[i] = save(window, QStringLiteral("pin_field_%1_focused").arg(i + 1));
  }
  // Reads one pixel of one field in one of the two pictures, halfway down the field. x counts from
  // the field's left edge: 0 is the outline, -1 the page just outside, and the column's margin of
  // 20 keeps that point within the picture.
  const auto colour = [&](std::size_t shot, std::size_t pin, int x) {
    const auto* wrapper = fields[pin];
    return shots[shot].pixelColor(
        wrapper->mapTo(window.window.get(), QPoint(x, wrapper->height() / 2)));
  };
  for (std::size_t pin = 0; pin < fields.size(); ++pin) {
    SCOPED_TRACE(pin);
    const std::size_t focused = pin;
    // Gives the other index, which works only with exactly two fields: for pin 0 it is 1, the
    // picture in which field 1 has the focus and field 0 does not.
    const std::size_t unfocused = 1 - pin;
    for (const std::size_t shot : {focused, unfocused}) {
      // Together with the trace of the field's index, this tells which of the four combinations
      // failed.
      SCOPED_TRACE(shot == focused ? "focused" : "not focused");
      const double outside = contrastRatio(colour(shot, pin, 0), colour(shot, pin, -1));
      EXPECT_GE(outside, 3.0) << "outline against the page outside: " << outside;
      // A focused outline covers the columns 0 and 1, so the inside starts at 2; an unfocused one
      // covers only column 0, so it starts at 1. Reading column 1 of a focused field would compare
      // the outline with itself.
      const int inside = shot == focused ? 2 : 1;
      const double within = contrastRatio(colour(shot, pin, 0), colour(shot, pin, inside));
      EXPECT_GE(within, 3.0) << "outline against the field's inside: " << within;
    }
    // The focus: the pixel inside the outline turns from the page's white to the outline's colour.
    const double change = contrastRatio(colour(focused, pin, 1), colour(unfocused, pin, 1));
    EXPECT_GE(change, 3.0) << "focused against not focused: " << change;
    // The contrast checks compare brightness only and would accept any dark colour. This one makes
    // sure that the second column of a focused outline is the kit's green.
    EXPECT_TRUE(
        colourAt(shots[focused],
                 fields[pin]->mapTo(window.window.get(), QPoint(1, fields[pin]->height() / 2)),
                 kGreen.rgb(), 8));
  }
}

// Takes a picture of the dropdown with its list open, offering four names and two actions with
// icons of their own.
TEST(GalleryTest, DropdownOpen) {
  TestWindow window;
  auto* layout = column(window.content);
  // The larger top margin keeps the dropdown away from the window's upper corners, which are
  // checked to be white.
  layout->setContentsMargins(20, 60, 20, 20);
  auto* dropdown = new WlaUsernameDropdown(
      {.userNames = {QStringLiteral("alice.example"), QStringLiteral("bob"),
                     QStringLiteral("carol"), QStringLiteral("dave")},
       .firstActionTitle = QStringLiteral("Create new account"),
       .firstActionIcon = sampleSvg(QStringLiteral("commons/plus.svg")),
       .secondActionTitle = QStringLiteral("Edit"),
       .secondActionIcon = sampleSvg(QStringLiteral("commons/icon_edit.svg")),
       .userIcon = sampleSvg(QStringLiteral("commons/account.svg")),
       .iconColor = kGreen});
  dropdown->controller()->setText(QStringLiteral("bob"));
  layout->addWidget(dropdown);
  layout->addStretch();
  QApplication::processEvents();
  // Opens the list the way a user does. The picture is taken of the window alone, so it shows the
  // list only because that is drawn within the window.
  QTest::mouseClick(dropdown, Qt::LeftButton);
  const QImage image = save(window, QStringLiteral("dropdown_open"));
  EXPECT_TRUE(colourAt(image, {topLeft(image), topRight(image)}, 0xFFFFFF));
  // The open state is reached through the class and not through this dropdown, so it outlives the
  // widget. Without the reset, a later test in the same process would start with the list marked
  // as open.
  WlaUsernameDropdown::showDialog().setValue(false);
}

// Shows the settings rows with and without a subtitle, and an account row in which only the
// trailing icon answers. A header on top gives the colour checked at the upper corners.
TEST(GalleryTest, MenuItems) {
  TestWindow window;
  auto* layout = column(window.content);
  layout->setSpacing(12);
  layout->addWidget(
      new WlaHeader({.leadingIcon = sampleSvg(QStringLiteral("commons/back_button.svg")),
                     .leadingHeight = 24,
                     .leadingWidth = 24,
                     .trailingIcon = sampleSvg(QStringLiteral("commons/close_square.svg")),
                     .title = QStringLiteral("Settings"),
                     .backgroundColor = kLight}));
  const QString arrow = sampleSvg(QStringLiteral("settings_screen/disclosure.svg"));
  // One entry per row. An empty subtitle stands for a row that shows its title alone, so both
  // forms of the row go through the same loop.
  const struct {
    const char* icon;
    const char* title;
    const char* subtitle;
  } items[] = {{"settings_screen/change_pin.svg", "Change PIN", ""},
               {"settings_screen/help.svg", "Help", "Questions and answers"},
               {"settings_screen/legal.svg", "Legal", "Terms of use and privacy"},
               {"settings_screen/factory.svg", "Factory reset", ""}};
  for (const auto& item : items) {
    layout->addWidget(new WlaMenuItem({.leadingIcon = sampleSvg(QString::fromLatin1(item.icon)),
                                       .title = QString::fromLatin1(item.title),
                                       .subtitle = QString::fromLatin1(item.subtitle),
                                       .trailingIcon = arrow}));
  }
  // Sets the options that the rows above leave at their defaults: a tinted leading icon, a larger
  // title, no divider, and taps answered only by the trailing icon.
  layout->addWidget(
      new WlaMenuItem({.leadingIcon = sampleSvg(QStringLiteral("commons/account.svg")),
                       .title = QStringLiteral("alice"),
                       .trailingIcon = sampleSvg(QStringLiteral("multi_account_screen/cross.svg")),
                       .leadingTint = kGreen,
                       .titleSize = 18,
                       .showDivider = false,
                       .trailingOnly = true}));
  layout->addStretch();
  const QImage image = save(window, QStringLiteral("menu_items"));
  EXPECT_TRUE(colourAt(image, {topLeft(image), topRight(image)}, kLight.rgb()));
}

// Draws a header and a full-width button in a window below the reference size, to be looked at for
// the scaling. No colours are checked; the test fails only if the picture cannot be written.
TEST(GalleryTest, SmallerWindowScalesEverything) {
  TestWindow window(368, 640);  // S = 0.94
  auto* layout = column(window.content);
  layout->addWidget(
      new WlaHeader({.leadingIcon = sampleSvg(QStringLiteral("commons/quorvan_lines.svg")),
                     .trailingIcon = sampleSvg(QStringLiteral("commons/setting.svg")),
                     .title = QStringLiteral("Header at S = 0.94"),
                     .backgroundColor = kLight}));
  layout->addWidget(padded(new WlaPrimaryButton({.label = QStringLiteral("Get started"),
                                                 .backgroundColor = kGreen,
                                                 .labelColor = Qt::white,
                                                 .width = INFINITY})));
  layout->addStretch();
  QApplication::processEvents();
  // Repeats the steps of save instead of calling it, because save insists on the reference size.
  // The folder is created here too, as this test may be the first or the only one to run.
  QDir().mkpath(QStringLiteral(RODODEZ_GALLERY_DIR));
  ASSERT_TRUE(
      window.window->grab().toImage().save(QStringLiteral(RODODEZ_GALLERY_DIR "/scaled_640.png")));
}

}  // namespace
}  // namespace rododez::kit
