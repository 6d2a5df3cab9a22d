/*
 * Builds the widgets of the onboarding pages and turns taps and typed text into events for the
 * state machine. A page's constructor reads texts and colours from a state once, takes what it
 * needs from PageContext, and assembles itself from the helpers in the anonymous namespaces. A tap
 * or Enter then ends in bloc->add(), a close callback or the footer's link; no page here swaps
 * itself for another. CardPage alone can be updated in place: its check circles and input mask
 * change in setState(), not at the tap. Handlers hold the raw bloc pointer, so it has to stay
 * valid while a page can be tapped.
 */
#include "onboarding/trellu/ui/trellu_pages.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

#include "kit/buttons/wla_primary_button.h"
#include "kit/images/wla_svg_image.h"
#include "kit/inputs/wla_secure_text_field.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "onboarding/trellu/state_management/trellu_bloc.h"
#include "onboarding/trellu/ui/trellu_widgets.h"
#include "shell/core/extensions/outside_text.h"

namespace rododez::onboarding {
namespace {

constexpr double kFullWidth = std::numeric_limits<double>::infinity();

// Keeps the alpha byte, which QColor's own QRgb constructor would ignore: 0x80FF0000 becomes a
// half-transparent red, and a colour written without alpha, such as 0x00FF0000, is fully
// transparent.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// A plain QWidget paints no background of its own, so setting the palette is not enough:
// autoFillBackground makes Qt paint the Window colour. Working on a copy of the current palette
// leaves its other roles as they were.
void fillBackground(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, color);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The margin follows the window's scale: at s = 1.25 it is 20 pixels. The layout's own spacing is
// zero, so the gaps between widgets are just those added with addSpacing() and have to be written
// out by the caller.
QVBoxLayout* marginLayout(QWidget* page, double s) {
  auto* layout = new QVBoxLayout(page);
  const int margin = qRound(16 * s);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(0);
  return layout;
}

// The label takes the page's buttonTextColor unless labelColor is given. The button is created
// without a parent; the layout it is added to gives it one, and with it an owner. That holds for
// the text helpers below too.
kit::WlaPrimaryButton* mainButton(const PageFields& page, double labelSize,
                                  std::function<void()> onTap, const platform::Clock* clock,
                                  std::optional<QColor> labelColor = std::nullopt) {
  auto* button = new kit::WlaPrimaryButton(
      kit::WlaPrimaryButton::Params{.label = page.buttonText,
                                    .labelSize = labelSize,
                                    .backgroundColor = argb(page.buttonColor),
                                    .labelColor = labelColor.value_or(argb(page.buttonTextColor)),
                                    .width = kFullWidth,
                                    .onTap = std::move(onTap),
                                    .clock = clock});
  button->setObjectName(QStringLiteral("mainButton"));
  return button;
}

QWidget* headerText(const QString& text, quint32 color, double size, Qt::Alignment alignment) {
  auto* title = new kit::WlaHeaderText(kit::WlaHeaderText::Params{
      .text = text, .color = argb(color), .size = size, .alignment = alignment});
  title->setObjectName(QStringLiteral("title"));
  return title;
}

QWidget* bodyText(const QString& text, quint32 color, double size, Qt::Alignment alignment) {
  auto* description = new kit::WlaPrimaryText(kit::WlaPrimaryText::Params{.text = text,
                                                                          .color = argb(color),
                                                                          .size = size,
                                                                          .alignment = alignment,
                                                                          .weight = 400,
                                                                          .softWrap = true});
  description->setObjectName(QStringLiteral("description"));
  return description;
}

// A row that runs its action on a tap anywhere in it.
class TapRow : public QWidget {
 public:
  explicit TapRow(std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

  // Read by assistive technology as `role` named `name`; reached by Tab, pressed by Space or Enter.
  void makeAccessible(QAccessible::Role role, const QString& name) {
    // The keyboard and assistive technology run the same action as a tap, so a row needs just one
    // callback. The empty check matters because calling an empty std::function throws.
    kit::makeAccessibleControl(this, {.role = role, .name = name, .activate = [this] {
                                        if (onTap_) onTap_();
                                      }});
  }

 protected:
  // Qt delivers the release to the widget that was pressed, even when the pointer has since left
  // it. Testing the position lets the customer cancel a tap by dragging off the row before letting
  // go. Child widgets that ignore the mouse pass their events up to here, with the position mapped
  // to the row.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// Gives `input` the keyboard focus when `page` is first shown. Asked for while the page is still
// being built outside the window, the focus would be lost as the page is put in place, and the
// first control of the route (the back arrow) would keep it: what the customer types would go
// nowhere.
class FocusWhenShown : public QObject {
 public:
  // Being a child of the page, the filter is deleted with it if the page is never shown.
  FocusWhenShown(QWidget* page, QWidget* input) : QObject(page), input_(input) {
    page->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Show) {
      // Works once: a page that is hidden and shown again later does not pull the focus back to
      // its input.
      watched->removeEventFilter(this);
      // The QPointer turns null if the input is deleted before the page is shown, and a disabled
      // widget cannot take the focus.
      if (input_ != nullptr && input_->isEnabled()) input_->setFocus(Qt::OtherFocusReason);
      // Deletion waits for the event loop because the object is still running its own
      // eventFilter(). Returning false below lets the page handle its show event as usual.
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> input_;
};

// A line edit that runs an action when it is pressed (before it takes the focus).
class PressableLineEdit : public QLineEdit {
 public:
  std::function<void()> onPressed;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Runs ahead of QLineEdit's handling, so a callback that clears the text does so before the
    // base class places the cursor for the press.
    if (onPressed) onPressed();
    QLineEdit::mousePressEvent(event);
  }
};

}  // namespace

// One of the two card types: its check circle and its card image.
class TypeChoice : public TapRow {
 public:
  TypeChoice(const QString& checkbox, const QString& card, double s, std::function<void()> onTap)
      : TapRow(std::move(onTap)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qRound(8 * s));
    check_ =
        new kit::WlaSvgImage(kit::WlaSvgImage::Params{.svg = checkbox, .height = 31, .width = 31});
    row->addWidget(check_);
    row->addWidget(
        new kit::WlaSvgImage(kit::WlaSvgImage::Params{.svg = card, .height = 40, .width = 64}));
  }
  // Swaps the picture inside the existing image widget, so CardPage can move the check mark
  // without rebuilding the row or losing its keyboard focus.
  void setCheckbox(const QString& svg) { check_->setSvg(svg); }
  [[nodiscard]] QString checkbox() const { return check_->svg(); }

 private:
  kit::WlaSvgImage* check_;
};

// --- User name, PIN and nonce --------------------------------------------------------------------

FormPage::FormPage(Kind kind, const PageFields& page, const FooterFields& footer, bool autofocus,
                   QString hint, PageContext context, QWidget* parent)
    : QWidget(parent), kind_(kind), context_(std::move(context)) {
  // Read from the member, as the body must do throughout: the context parameter has already been
  // moved from in the initializer list.
  const double s = context_.scale;
  fillBackground(this, argb(page.pageBgColor));
  auto* layout = marginLayout(this, s);
  addBackArrow(layout, page);
  addTexts(layout, page);
  addInput(layout, page, autofocus, hint);
  layout->addSpacing(qRound(30 * s));
  layout->addWidget(mainButton(
      page, 16, [this] { submit(); }, context_.clock));
  layout->addSpacing(qRound(40 * s));
  layout->addWidget(buildFooter(footer));
  layout->addStretch(1);
}

void FormPage::addBackArrow(QVBoxLayout* layout, const PageFields& page) {
  const double s = context_.scale;
  // Leaves the onboarding directly through the host's callback and sends no event. The card page's
  // arrow differs: it asks the state machine for the device choice.
  auto* back = new ArrowIcon(false, argb(page.buttonColor), 21 * s, context_.closeFlow);
  back->setObjectName(QStringLiteral("backArrow"));
  layout->addWidget(back, 0, Qt::AlignLeft);
  layout->addSpacing(qRound(10 * s));
  // Pairs with the stretch at the end of the constructor: the two share the spare height equally,
  // so the block from title to footer sits centred in the space below the arrow.
  layout->addStretch(1);
}

void FormPage::addTexts(QVBoxLayout* layout, const PageFields& page) {
  const double s = context_.scale;
  auto* title = new SemiBoldText(page.title, argb(page.titleColor), 24);
  title->setObjectName(QStringLiteral("title"));
  layout->addWidget(title);
  layout->addSpacing(qRound(10 * s));
  auto* description = new SemiBoldText(page.description, argb(page.descriptionColor), 16, 5);
  description->setObjectName(QStringLiteral("description"));
  layout->addWidget(description);
  layout->addSpacing(qRound(20 * s));
}

// The PIN page's secure field, or a line edit for the user name and the nonce.
void FormPage::addInput(QVBoxLayout* layout, const PageFields& page, bool autofocus,
                        const QString& hint) {
  if (kind_ == Kind::pin) {
    // The field is given the address of pin_ and submit() reads the typed characters from there,
    // not from input_->text(). The list passed to onSubmitted is ignored for the same reason, so
    // Enter and the main button send the same PIN.
    input_ = new kit::WlaSecureTextField(
        kit::WlaSecureTextField::Params{.onSubmitted = [this](const QStringList&) { submit(); },
                                        .autofocus = autofocus,
                                        .heldCharacters = &pin_,
                                        .cursorColor = argb(page.buttonColor)});
  } else {
    input_ = new QLineEdit;
    input_->setPlaceholderText(hint);
    // The order of the list matters to whoever extends it: the user name gets the upper-case
    // formatter ahead of the whitespace filter, while the nonce gets the whitespace filter alone.
    kit::TextInputFormatters formatters;
    if (kind_ == Kind::username)
      formatters.push_back(std::make_shared<TrelluUpperCaseTextFormatter>());
    formatters.push_back(
        kit::FilteringTextInputFormatter::deny(QRegularExpression(QStringLiteral("\\s"))));
    kit::installFormatters(input_, std::move(formatters));
    // The line edit's counterpart of onSubmitted above: Enter reaches submit() in both kinds of
    // input.
    QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { submit(); });
  }
  input_->setObjectName(QStringLiteral("input"));
  // Read by its hint, or by the page's title when it has none; never by what it holds.
  input_->setAccessibleName(hint.trimmed().isEmpty() ? page.title : hint);
  styleUnderlineInput(input_, argb(page.buttonColor), context_.scale);
  layout->addWidget(input_);
  // The PIN field takes the focus itself when shown (its autofocus); the nonce input always does.
  if (kind_ != Kind::pin && (autofocus || kind_ == Kind::nonce)) new FocusWhenShown(this, input_);
}

// The footer's text and arrow; a tap anywhere on it opens its link.
QWidget* FormPage::buildFooter(const FooterFields& footer) {
  // Copied because the tap comes long after the constructor has returned, when the footer
  // reference may no longer be valid.
  const QString link = footer.footerLink;
  auto* footerRow = new TapRow([link] { handleTrelluUrl(link); });
  footerRow->setObjectName(QStringLiteral("footer"));
  footerRow->makeAccessible(QAccessible::Link, footer.footerText);
  auto* row = new QHBoxLayout(footerRow);
  row->setContentsMargins(0, 0, 0, 0);
  auto* footerText =
      new kit::WlaPrimaryText(kit::WlaPrimaryText::Params{.text = footer.footerText,
                                                          .color = argb(footer.footerTextColor),
                                                          .size = 17,
                                                          .maxLines = 4,
                                                          .overflow = kit::TextOverflow::ellipsis});
  // The stretch factor gives the text all the width the arrow leaves over, which keeps the arrow
  // at the row's far end.
  row->addWidget(footerText, 1);
  row->addWidget(new ArrowIcon(true, argb(footer.footerTextColor), 19 * context_.scale));
  return footerRow;
}

// Reached from the main button, from Enter and, being public, from outside. Nothing is validated
// here: an empty input is sent as it is, unlike in CardPage::submit(). The user name travels with
// the context's userList and is not trimmed; the nonce is.
void FormPage::submit() {
  switch (kind_) {
    case Kind::username:
      context_.bloc->add(SubmitUsernameEvent{input_->text(), context_.userList});
      break;
    case Kind::pin: {
      // The copy has to be taken before the two clears below, which empty the page's collection
      // and the field. The event then receives the characters by move, so the page keeps none of
      // them after a try.
      QStringList typed = pin_;
      // A new, empty collection for the next try.
      pin_.clear();
      input_->clear();
      context_.bloc->add(SubmitPinEvent{std::move(typed)});
      break;
    }
    case Kind::nonce: context_.bloc->add(SubmitNonceEvent{input_->text().trimmed()}); break;
  }
}

// --- Device choice -----------------------------------------------------------------------------

namespace {

// The device page's measures, before the window's scale.
constexpr double kDeviceTitleSize = 21;
constexpr double kDeviceDescriptionSize = 18;
constexpr double kDeviceTitleGap = 5;
constexpr double kDeviceDescriptionGap = 10;
constexpr double kDeviceListMinHeight = 100;
constexpr double kDeviceListShadowBlur = 5;
constexpr double kDeviceRowHeight = 100;
constexpr double kDeviceRowInset = 16;
constexpr double kDeviceRowGap = 14;  // between the image, the texts and the arrow
constexpr double kDeviceImageSize = 40;
constexpr double kDeviceRowTextGap = 2;
constexpr double kDeviceRowTitleSize = 14;
constexpr double kDeviceRowDescriptionSize = 13;
constexpr double kDeviceArrowSize = 20;
constexpr double kDeviceButtonGap = 20;
constexpr double kDeviceButtonLabelSize = 16;

// A scroll area over the whole page, in the page's colour; returns the column inside it.
QVBoxLayout* scrolledColumn(QWidget* page, const QColor& background, double s) {
  // Page, viewport and content are separate widgets stacked on one another. Each is filled with
  // the same colour so that none of them shows the default background, for instance below short
  // content.
  fillBackground(page, background);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the frame
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content widget follow the viewport's width and grow to its height. Without this it
  // would keep its own preferred size, and a stretch at the end of the column would have no spare
  // height to take.
  scroll->setWidgetResizable(true);
  fillBackground(scroll->viewport(), background);
  auto* content = new QWidget;
  fillBackground(content, background);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  return marginLayout(content, s);
}

// The credit card flow needs no id, while the other two pass on the device's id. The switch has no
// default, so a device type added later sends nothing until it gets a case here, and compilers can
// warn about the gap.
void chooseDevice(TrelluBloc* bloc, const TRLDevice& device) {
  switch (device.type) {
    case TRLDeviceType::creditCard: bloc->add(CardFlow{}); break;
    case TRLDeviceType::letter: bloc->add(LetterFlow{device.id}); break;
    case TRLDeviceType::device: bloc->add(DeviceSelectFlow{device.id}); break;
  }
}

// Chosen by id, whereas chooseDevice() goes by type. An id other than these two, compared with
// case, gets the general device image whatever the device's type is.
QString deviceImage(const TRLDevice& device, const ImagesModel& images) {
  if (device.id == QLatin1String("debitCard")) return images.cardImage;
  if (device.id == QLatin1String("letter")) return images.letterImage;
  return images.deviceImage;
}

// The device's title, and its description below it when it has one.
QVBoxLayout* deviceTexts(const TRLDevice& device, double s) {
  auto* texts = new QVBoxLayout;
  texts->setSpacing(qRound(kDeviceRowTextGap * s));
  // Together with the stretch at the end, centres the texts vertically in the row, whether there
  // is one line or two blocks.
  texts->addStretch(1);
  // The row has a fixed height, so the title is held to a single line and cut with an ellipsis
  // instead of wrapping.
  auto* entryTitle = new kit::WlaPrimaryText(
      kit::WlaPrimaryText::Params{.text = shell::withoutBidiControls(device.title),
                                  .color = QColor(Qt::black),
                                  .size = kDeviceRowTitleSize,
                                  .weight = QFont::DemiBold,
                                  .softWrap = false,
                                  .maxLines = 1,
                                  .overflow = kit::TextOverflow::ellipsis});
  entryTitle->setObjectName(QStringLiteral("entryTitle"));
  texts->addWidget(entryTitle);
  // With no description the label is left out altogether; an empty one would still take its
  // spacing and push the title off centre.
  if (!device.description.isEmpty()) {
    auto* entryDescription = new kit::WlaPrimaryText(
        kit::WlaPrimaryText::Params{.text = shell::withoutBidiControls(device.description),
                                    .color = QColor(Qt::black),
                                    .size = kDeviceRowDescriptionSize,
                                    .weight = QFont::Normal});
    entryDescription->setObjectName(QStringLiteral("entryDescription"));
    texts->addWidget(entryDescription);
  }
  texts->addStretch(1);
  return texts;
}

// One device to choose: its image, its texts and an arrow; a tap goes on with it.
QWidget* deviceRow(const TRLDevice& device, const PageContext& context) {
  const double s = context.scale;
  // The lambda holds its own copy of the device, since the state the row was built from may be
  // gone by the time of the tap. The bloc is copied as a pointer only.
  auto* row = new TapRow([bloc = context.bloc, device] { chooseDevice(bloc, device); });
  row->setObjectName(QStringLiteral("deviceEntry"));
  // A title "Phone" with the description "Work" is read as "Phone, Work"; without a description
  // the comma is dropped too.
  row->makeAccessible(QAccessible::Button,
                      device.description.isEmpty()
                          ? device.title
                          : device.title + QStringLiteral(", ") + device.description);
  row->setFixedHeight(qRound(kDeviceRowHeight * s));
  fillBackground(row, Qt::white);
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(qRound(kDeviceRowInset * s), 0, qRound(kDeviceRowInset * s), 0);
  rowLayout->setSpacing(qRound(kDeviceRowGap * s));
  rowLayout->addWidget(
      new kit::WlaSvgImage(kit::WlaSvgImage::Params{.svg = deviceImage(device, context.images),
                                                    .height = kDeviceImageSize,
                                                    .width = kDeviceImageSize}));
  rowLayout->addLayout(deviceTexts(device, s), 1);
  rowLayout->addWidget(new ArrowIcon(true, Qt::gray, kDeviceArrowSize * s));
  return row;
}

// The devices in a white, shadowed box of half the window's height that scrolls.
QWidget* deviceList(const Device& state, const PageContext& context) {
  const double s = context.scale;
  auto* box = new QWidget;
  fillBackground(box, Qt::white);
  // Zero offset spreads the shadow evenly to all sides. As the box is filled with opaque white,
  // the shadow follows its rectangle and not the outlines of the texts in it. The box owns the
  // effect.
  auto* shadow = new QGraphicsDropShadowEffect(box);
  shadow->setBlurRadius(kDeviceListShadowBlur);
  shadow->setOffset(0, 0);
  shadow->setColor(Qt::gray);
  box->setGraphicsEffect(shadow);
  // Worked out once, when the page is built: a window height of 750 gives 375 pixels. The minimum
  // takes over in low windows, at scale 1 below a height of 200.
  box->setFixedHeight(qMax(qRound(kDeviceListMinHeight * s), context.windowHeight / 2));
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  auto* list = new QScrollArea;
  list->setFocusPolicy(Qt::NoFocus);  // what it holds takes the focus, not the frame
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  auto* rows = new QWidget;
  fillBackground(rows, Qt::white);
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  for (const TRLDevice& device : state.devices) rowsLayout->addWidget(deviceRow(device, context));
  // Keeps a short list at the top. At scale 1 and a box of 375 pixels, three rows of 100 leave 75
  // empty below them, where they would otherwise drift apart; a fourth row makes 400 and the list
  // scrolls.
  rowsLayout->addStretch(1);
  list->setWidget(rows);
  boxLayout->addWidget(list);
  return box;
}

// An outlined button that starts the flow again.
QWidget* restartButton(const Device& state, TrelluBloc* bloc, const platform::Clock* clock) {
  // Not made with mainButton(), which fills the button with the page's colour and draws no border.
  // Here border and label share buttonTextColor on white, and the object name stays the same as on
  // the other pages.
  auto* button = new kit::WlaPrimaryButton(
      kit::WlaPrimaryButton::Params{.label = state.buttonText,
                                    .labelSize = kDeviceButtonLabelSize,
                                    .backgroundColor = QColor(Qt::white),
                                    .labelColor = argb(state.buttonTextColor),
                                    .borderColor = argb(state.buttonTextColor),
                                    .width = kFullWidth,
                                    .borderWidth = 1,
                                    .onTap = [bloc] { bloc->add(RestartTrelluFlow{}); },
                                    .clock = clock});
  button->setObjectName(QStringLiteral("mainButton"));
  return button;
}

}  // namespace

DevicePage::DevicePage(const Device& state, PageContext context, QWidget* parent)
    : QWidget(parent) {
  // The context is not stored: the page has no later updates, and the rows and the button copy
  // what they need from it while they are built.
  const double s = context.scale;
  QVBoxLayout* layout = scrolledColumn(this, argb(state.buttonColor), s);
  layout->addWidget(headerText(state.title, state.titleColor, kDeviceTitleSize, Qt::AlignLeft));
  layout->addSpacing(qRound(kDeviceTitleGap * s));
  layout->addWidget(
      bodyText(state.description, state.descriptionColor, kDeviceDescriptionSize, Qt::AlignLeft));
  layout->addSpacing(qRound(kDeviceDescriptionGap * s));
  layout->addWidget(deviceList(state, context));
  layout->addSpacing(qRound(kDeviceButtonGap * s));
  layout->addWidget(restartButton(state, context.bloc, context.clock));
  layout->addStretch(1);
}

// --- Card --------------------------------------------------------------------------------------

CardPage::CardPage(const CardState& state, PageContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), cardType_(state.cardType) {
  const double s = context_.scale;
  fillBackground(this, argb(state.pageBgColor));
  auto* layout = marginLayout(this, s);
  layout->addWidget(buildBackArrow(state), 0, Qt::AlignLeft);
  layout->addWidget(headerText(state.title, state.titleColor, 20, Qt::AlignLeft));
  layout->addSpacing(qRound(15 * s));
  layout->addWidget(bodyText(state.description, state.descriptionColor, 16, Qt::AlignLeft));
  layout->addSpacing(qRound(20 * s));
  layout->addWidget(buildTypeChoices());
  addCardInput(layout, state);
  layout->addSpacing(qRound(25 * s));
  layout->addWidget(mainButton(
      state, 18, [this] { submit(); }, context_.clock));
  layout->addStretch(1);
  // Has to come after buildTypeChoices() and addCardInput(): it uses master_, visa_ and input_,
  // which are null until then. It also installs the first mask and marks the chosen type, since
  // both choices are built unchecked.
  setState(state);
  new FocusWhenShown(this, input_);
}

// A tall back arrow that returns to the device choice.
QWidget* CardPage::buildBackArrow(const CardState& state) {
  const double s = context_.scale;
  TrelluBloc* bloc = context_.bloc;
  // Just sends the event; the page stays as it is until the host reacts to the state that follows.
  auto* back = new TapRow([bloc] { bloc->add(ShowDevicePagEvent{}); });
  back->setObjectName(QStringLiteral("backArrow"));
  back->makeAccessible(QAccessible::Button, kit::wlaAccessibleText(kit::WlaAccessibleText::back));
  back->setFixedSize(qRound(30 * s), qRound(90 * s));
  auto* backLayout = new QVBoxLayout(back);
  backLayout->setContentsMargins(0, 0, 0, 0);
  backLayout->addWidget(
      new kit::WlaSvgImage(kit::WlaSvgImage::Params{.svg = context_.images.backButtonImage,
                                                    .tint = argb(state.buttonColor),
                                                    .height = 90,
                                                    .width = 30}));
  return back;
}

// The two card types side by side, centred.
QWidget* CardPage::buildTypeChoices() {
  const double s = context_.scale;
  auto* types = new QWidget;
  types->setFixedHeight(qRound(100 * s));
  auto* typesLayout = new QHBoxLayout(types);
  typesLayout->setContentsMargins(0, 0, 0, 0);
  typesLayout->addStretch(1);
  // Both choices start with the empty check circle, whatever the card type is. Their tap handlers
  // go through chooseType(), which leaves the circles alone.
  master_ = new TypeChoice(context_.images.checkboxImage, context_.images.maestroImage, s,
                           [this] { chooseType(CreditCardType::master); });
  master_->setObjectName(QStringLiteral("masterChoice"));
  // The choices show the cards' marks only: they are read by the card names on them.
  master_->makeAccessible(QAccessible::RadioButton, QStringLiteral("Maestro"));
  visa_ = new TypeChoice(context_.images.checkboxImage, context_.images.visaImage, s,
                         [this] { chooseType(CreditCardType::visa); });
  visa_->setObjectName(QStringLiteral("visaChoice"));
  visa_->makeAccessible(QAccessible::RadioButton, QStringLiteral("Visa"));
  typesLayout->addWidget(master_);
  typesLayout->addSpacing(qRound(30 * s));
  typesLayout->addWidget(visa_);
  typesLayout->addStretch(1);
  return types;
}

// The card number, with the error below it; pressing the input clears both.
void CardPage::addCardInput(QVBoxLayout* layout, const CardState& state) {
  const double s = context_.scale;
  auto* input = new PressableLineEdit;
  // Any press in the field starts the number afresh, including one made halfway through typing.
  // Reaching the field with Tab does not go through here and keeps the text.
  input->onPressed = [this] {
    input_->clear();
    errorLabel_->clear();
    errorLabel_->hide();
  };
  input_ = input;
  input_->setObjectName(QStringLiteral("input"));
  input_->setAccessibleName(state.title);
  styleUnderlineInput(input_, argb(state.buttonColor), s);
  QObject::connect(input_, &QLineEdit::returnPressed, this, [this] { submit(); });
  layout->addWidget(input_);
  errorLabel_ = new QLabel;
  errorLabel_->setObjectName(QStringLiteral("cardError"));
  errorLabel_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
  QFont errorFont = errorLabel_->font();
  // A font's pixel size must be above zero, so a tiny scale that would round to 0 is raised to 1.
  errorFont.setPixelSize(qMax(1, qRound(12 * s)));
  errorLabel_->setFont(errorFont);
  // A hidden label takes no room in the layout, so the button moves down only while there is an
  // error to read. errorText() also relies on this flag.
  errorLabel_->hide();
  layout->addWidget(errorLabel_);
}

void CardPage::applyMask() {
  // The mask lengths and the checks in submit() belong together: "########-#" is 10 characters
  // with the hyphen at index 8, and four groups of four with three spaces make 19. Changing a mask
  // means changing the numbers there.
  const QString mask = cardType_ == CreditCardType::master ? QStringLiteral("########-#")
                                                           : QStringLiteral("#### #### #### ####");
  // After the first call the same formatter just gets the new mask. Installing another one each
  // time the card type changes is avoided this way.
  if (mask_) {
    mask_->setMask(mask);
    return;
  }
  mask_ = std::make_shared<MaskTextInputFormatter>(mask);
  kit::installFormatters(input_, {mask_});
}

// Called by the constructor and for each later card state given to the page. It leaves the typed
// number, the error and the focus alone; clearing them is the job of chooseType(). A type other
// than master is treated as Visa, here as in applyMask() and submit().
void CardPage::setState(const CardState& state) {
  cardType_ = state.cardType;
  const bool master = cardType_ == CreditCardType::master;
  master_->setCheckbox(master ? context_.images.checkboxFilledImage
                              : context_.images.checkboxImage);
  visa_->setCheckbox(master ? context_.images.checkboxImage : context_.images.checkboxFilledImage);
  applyMask();
  // Makes the page usable again with the new state if it had been disabled in the meantime.
  setEnabled(true);
}

QString CardPage::errorText() const {
  // isHidden() reports whether the label itself was hidden. isVisible() would also be false while
  // the page is not yet on screen, and an existing error would then be missed.
  return errorLabel_->isHidden() ? QString() : errorLabel_->text();
}

// Empties the input first, because a number typed under one mask does not fit the other; tapping
// the type already chosen clears it as well. cardType_ is not touched: until setState() brings the
// new state, the circles, the mask and the checks in submit() still follow the old type.
void CardPage::chooseType(CreditCardType type) {
  input_->clear();
  errorLabel_->clear();
  errorLabel_->hide();
  input_->setFocus();
  context_.bloc->add(SelectCardType{type});
}

// Only emptiness, length and the hyphen's place are checked here. "1234 5678 9012 3456" has 19
// characters, passes for Visa and is sent as "1234567890123456". "12345678-9" passes for master
// and keeps its hyphen.
void CardPage::submit() {
  const QString text = input_->text().trimmed();
  const bool master = cardType_ == CreditCardType::master;
  QString error;
  if (text.isEmpty()) {
    // The text was trimmed above, so an input of nothing but spaces counts as empty.
    error = context_.strings.cardEmptyMessage;
  } else if (text.size() != (master ? 10 : 19)) {
    error = context_.strings.cardNotValidMessage;
  } else if (master && text.at(8) != QLatin1Char('-')) {
    // The length check comes first in the chain, so the text has exactly 10 characters when index
    // 8 is read.
    error = context_.strings.cardNotValidMessage;
  }
  if (!error.isEmpty()) {
    // The number stays in the field for correcting and no event is sent. Pressing the field to
    // edit it clears both the number and this message.
    errorLabel_->setText(error);
    errorLabel_->show();
    return;
  }
  errorLabel_->clear();
  errorLabel_->hide();
  // remove() edits in place, so it works on a copy of the const text. It takes out the spaces of
  // the Visa mask; the master format has none.
  context_.bloc->add(SubmitCardEvent{QString(text).remove(QLatin1Char(' '))});
}

// --- Letter and waiting ------------------------------------------------------------------------

LetterPage::LetterPage(const LetterState& state, PageContext context, QWidget* parent)
    : QWidget(parent) {
  const double s = context.scale;
  fillBackground(this, argb(state.pageBgColor));
  auto* layout = marginLayout(this, s);
  // This stretch and the one at the end centre the content vertically; the waiting page below does
  // the same.
  layout->addStretch(1);
  layout->addWidget(headerText(state.title, state.titleColor, 22, Qt::AlignLeft));
  layout->addSpacing(qRound(15 * s));
  layout->addWidget(bodyText(state.description, state.descriptionColor, 16, Qt::AlignLeft));
  layout->addSpacing(qRound(25 * s));
  layout->addWidget(new kit::WlaSvgImage(kit::WlaSvgImage::Params{
                        .svg = context.images.successImage, .height = 80, .width = 80}),
                    0, Qt::AlignHCenter);
  layout->addSpacing(qRound(25 * s));
  // The button ends the onboarding through the host's callback and tells the state machine
  // nothing.
  layout->addWidget(mainButton(state, 16, context.closeToFirst, context.clock));
  layout->addStretch(1);
}

VerifiyWaitingPage::VerifiyWaitingPage(const VerifyWaitingState& state, PageContext context,
                                       QWidget* parent)
    : QWidget(parent) {
  const double s = context.scale;
  // Copied out because the context parameter is gone once the constructor returns, while the
  // button's handler runs later.
  TrelluBloc* bloc = context.bloc;
  auto* layout = marginLayout(this, s);
  layout->addStretch(1);
  layout->addWidget(headerText(state.title, state.titleColor, 22, Qt::AlignHCenter));
  layout->addSpacing(qRound(50 * s));
  layout->addWidget(bodyText(state.description, state.descriptionColor, 15, Qt::AlignHCenter));
  layout->addSpacing(qRound(50 * s));
  // Cancelling is a request to the state machine; the page does not close itself. The white label
  // replaces the state's buttonTextColor, which is not used on this page.
  layout->addWidget(mainButton(
      state, 16, [bloc] { bloc->add(CancelTransactionEvent{}); }, context.clock,
      QColor(Qt::white)));
  layout->addStretch(1);
}

}  // namespace rododez::onboarding
