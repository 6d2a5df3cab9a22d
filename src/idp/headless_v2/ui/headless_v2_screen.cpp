/*
 * Shows a form that the identity driver supplies and turns each driver state into widgets. The
 * constructor builds a form page and an information page in one stack and then listens to the
 * driver; from there onState picks the page and refreshes what is on it. Fields and bottom buttons
 * are rebuilt when their models change, so typing survives other state changes, while the header
 * and the information page are refreshed with each state that shows them. Taps return to the
 * driver through a handler from UiHelper or, when there is none, a fallback submit. Callbacks
 * passed in the driver's parameters check a liveness watch before touching the screen.
 */
#include "idp/headless_v2/ui/headless_v2_screen.h"

#include "framework/route/navigator.h"
#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/field_views.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_font.h"
#include "shell/core/extensions/outside_text.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace rododez::idp {

namespace {

// The screen's measures, in pixels.
constexpr int kAppBarHeight = 56;
constexpr int kAppBarInset = 12;  // left and right of the app bar's row
constexpr int kIconRoom = 24;     // keeps the title centred where no menu stands
constexpr int kLogoHeaderHeight = 250;
constexpr int kLogoOverlayInset = 20;  // the icons over the logo, from its corners
constexpr int kSideMargin = 24;        // left and right of the form's texts, fields and buttons
constexpr int kButtonsTop = 8;
constexpr int kButtonGap = 10;
constexpr int kBottomRoom = 40;  // below the form and the information page
constexpr int kDescriptionTop = 22;
constexpr int kBlockGap = 14;  // below the description and each field
constexpr int kInfoSideMargin = 48;
constexpr int kInfoTop = 178;
constexpr int kInfoTitleGap = 12;
constexpr int kPopupWidth = 300;
// Text sizes and weights; the titles' in scaled points, the texts' in points.
constexpr double kAppBarTitleSize = 20;
constexpr int kAppBarTitleWeight = QFont::DemiBold;
constexpr double kFormTitleSize = 24;
constexpr int kFormTitleWeight = QFont::ExtraBold;
constexpr double kInfoTitleSize = 18;
constexpr int kInfoTitleWeight = QFont::Medium;
constexpr double kBodyTextSize = 14;

// Every text of this screen comes from the identity server: shown as plain text (styledLabel).
QLabel* makeText(const QString& text, double size, TextSize unit, int weight,
                 Qt::Alignment alignment, const QColor& color = QColor(0xFF232935)) {
  return styledLabel(text, size, weight, alignment, color, unit);
}

// Empties a layout, nested ones included. Widgets go through deleteLater because a rebuild can be
// set off by a tap on one of the very buttons being removed, whose handler is then still running.
// takeAt(0) is repeated because each call moves the remaining items down by one.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace

// The order matters: the service must exist before driverParams copies it, and both pages must
// exist before onState first writes to them. The current state is drawn by hand, then the
// subscription starts, and only then is the first form requested, so that no change it causes is
// missed.
HeadlessV2Screen::HeadlessV2Screen(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("HeadlessV2Screen"));
  fillPageBackground(this);
  // The driver, created once for the screen's life.
  if (!params_.service) {
    params_.service =
        std::make_shared<HeadlessV2Service>(params_.repo, params_.tenantId, params_.textConfig);
  }
  driver_ = std::make_unique<HeadlessV2Cubit>(driverParams());

  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  pages_->addWidget(buildFormPage());
  pages_->addWidget(buildInfoPage());

  onState(driver_->state());
  states_ = driver_->listen([this](const HeadlessV2State& state) { onState(state); });
  // The first form is asked for at once.
  (void)driver_->getJsonData();
}

// Gathers the driver's parameters from the screen's own. Callbacks that need the screen capture
// `this` together with a watch, since the driver may call them late; the others are passed on
// without it.
HeadlessV2Cubit::Params HeadlessV2Screen::driverParams() {
  const platform::Liveness::Watch alive = liveness_.watch();
  // Stays empty when the screen was given no logout callback, rather than becoming a function that
  // does nothing but close the route.
  std::function<void()> onLogout;
  if (params_.onLogout) {
    onLogout = [this, alive, logout = params_.onLogout] {
      // Logging out may destroy the screen, so the watch is asked afterwards, before the pop. The
      // callback is held in the closure by value and does not depend on the screen's parameters.
      logout();
      if (alive.alive()) popTop();
    };
  }
  return {.config = params_.config,
          .service = params_.service,
          .scope = params_.scope,
          .popRoute =
              [this, alive] {
                if (alive.alive()) popTop();
              },
          .onSuccess = params_.onSuccess,
          .onPopupRequest =
              [this, alive](std::optional<QString> title, std::optional<QString> message,
                            std::vector<PopupAction> actions) {
                if (alive.alive())
                  showPopup(std::move(title), std::move(message), std::move(actions));
              },
          .textConfig = params_.textConfig,
          .byteList = params_.byteList,
          .users = params_.users,
          .onUserPicked = params_.onUserPicked,
          .onAddUser = params_.onAddUser,
          .onRemoveUserTap = params_.onRemoveUserTap,
          .onLogout = std::move(onLogout),
          .onSubsequentLogin =
              [onSubsequentLogin = params_.onSubsequentLogin] {
                if (onSubsequentLogin) onSubsequentLogin();
              },
          .userEmail = params_.userEmail};
}

QWidget* HeadlessV2Screen::buildFormPage() {
  formPage_ = new QWidget;
  auto* column = new QVBoxLayout(formPage_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildAppBar());
  column->addWidget(buildLogoHeader());
  // The body takes all the stretch; the bars above and the spacer below keep their fixed heights.
  column->addWidget(buildBody(), 1);
  bottomSpacer_ = new QWidget;
  bottomSpacer_->setFixedHeight(kBottomRoom);
  column->addWidget(bottomSpacer_);
  return formPage_;
}

// The bar of the forms without the logo: back arrow, the form's title, the menu.
QWidget* HeadlessV2Screen::buildAppBar() {
  appBar_ = new QWidget;
  appBar_->setObjectName(QStringLiteral("AppBar"));
  appBar_->setAutoFillBackground(true);
  QPalette barPalette = appBar_->palette();
  barPalette.setColor(QPalette::Window, primaryColor());
  appBar_->setPalette(barPalette);
  appBar_->setFixedHeight(kAppBarHeight);
  auto* bar = new QHBoxLayout(appBar_);
  bar->setContentsMargins(kAppBarInset, 0, kAppBarInset, 0);
  QWidget* back = makeBackArrow([this] { pressBack(); });
  back->setObjectName(QStringLiteral("BackArrow"));
  bar->addWidget(back);
  appBarTitle_ = makeText(QString(), kAppBarTitleSize, TextSize::scaledPoints, kAppBarTitleWeight,
                          Qt::AlignCenter, pageBackgroundColor());
  appBarTitle_->setObjectName(QStringLiteral("AppBarTitle"));
  appBarTitle_->setWordWrap(false);
  bar->addWidget(appBarTitle_, 1);
  if (QWidget* menu = makeMenuButton()) {
    bar->addWidget(menu);
  } else {
    bar->addSpacing(kIconRoom);
  }
  return appBar_;
}

// The logo header of the login forms, with the back arrow (when there is somewhere to go back to)
// and the menu over it.
QWidget* HeadlessV2Screen::buildLogoHeader() {
  logoHeader_ = new QWidget;
  logoHeader_->setObjectName(QStringLiteral("LogoHeader"));
  auto* logoGrid = new QGridLayout(logoHeader_);
  logoGrid->setContentsMargins(0, 0, 0, 0);
  // The logo and the overlay share one grid cell, and the overlay is added later, so its icons are
  // drawn above the logo.
  logoGrid->addWidget(new LogoHeader(kLogoHeaderHeight), 0, 0);
  auto* overlay = new QWidget;
  auto* overlayRow = new QHBoxLayout(overlay);
  overlayRow->setContentsMargins(kLogoOverlayInset, kLogoOverlayInset, kLogoOverlayInset, 0);
  // Decided once, when the page is built: the logo's arrow exists only if a back callback was
  // given, while the app bar's arrow is there in either case and goes through pressBack.
  if (params_.onBack) {
    QWidget* logoBack = makeBackArrow([this] {
      if (params_.onBack) params_.onBack();
    });
    logoBack->setObjectName(QStringLiteral("LogoBackArrow"));
    overlayRow->addWidget(logoBack, 0, Qt::AlignTop | Qt::AlignLeft);
  }
  overlayRow->addStretch();
  if (QWidget* menu = makeMenuButton())
    overlayRow->addWidget(menu, 0, Qt::AlignTop | Qt::AlignRight);
  logoGrid->addWidget(overlay, 0, 0, Qt::AlignTop);
  return logoHeader_;
}

// The form itself: the scrolled description and fields, the bottom buttons, and the spinners over
// them (one over the form while it loads, one alone before the first form).
QWidget* HeadlessV2Screen::buildBody() {
  body_ = new QWidget;
  auto* bodyGrid = new QGridLayout(body_);
  bodyGrid->setContentsMargins(0, 0, 0, 0);
  // Holds the scroll area and the bottom buttons together. It has no member of its own: other
  // methods reach it as scroll_->parentWidget(), so the scroll area has to stay its direct child.
  auto* main = new QWidget;
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  scroll_ = new QScrollArea;
  scroll_->setFocusPolicy(Qt::NoFocus);  // the fields inside are the stops
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("FormBody"));
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  contentLayout_->setSpacing(0);
  scroll_->setWidget(content_);
  mainColumn->addWidget(scroll_, 1);
  buttonsBox_ = new QWidget;
  buttonsBox_->setObjectName(QStringLiteral("BottomButtons"));
  buttonsLayout_ = new QVBoxLayout(buttonsBox_);
  buttonsLayout_->setContentsMargins(kSideMargin, kButtonsTop, kSideMargin, 0);
  buttonsLayout_->setSpacing(kButtonGap);
  mainColumn->addWidget(buttonsBox_);
  bodyGrid->addWidget(main, 0, 0);
  busySpinner_ = new kit::CircularSpinner({.color = primaryColor()});
  busySpinner_->setObjectName(QStringLiteral("BusySpinner"));
  // The form and both spinners lie in the same cell; onState decides which of them are visible,
  // and this one is centred over the form without pushing it aside.
  bodyGrid->addWidget(busySpinner_, 0, 0, Qt::AlignCenter);
  loneSpinner_ = new QWidget;
  loneSpinner_->setObjectName(QStringLiteral("LoneSpinner"));
  auto* loneLayout = new QVBoxLayout(loneSpinner_);
  loneLayout->addWidget(new kit::CircularSpinner({.color = primaryColor()}), 0, Qt::AlignCenter);
  bodyGrid->addWidget(loneSpinner_, 0, 0);
  return body_;
}

// The full-page information of a form without fields: title, text and one button at the foot.
QWidget* HeadlessV2Screen::buildInfoPage() {
  infoPage_ = new QWidget;
  infoPage_->setObjectName(QStringLiteral("CustomInfoWidget"));
  auto* infoColumn = new QVBoxLayout(infoPage_);
  infoColumn->setContentsMargins(kInfoSideMargin, kInfoTop, kInfoSideMargin, kBottomRoom);
  infoTitle_ = makeText(QString(), kInfoTitleSize, TextSize::scaledPoints, kInfoTitleWeight,
                        Qt::AlignCenter);
  infoTitle_->setObjectName(QStringLiteral("InfoTitle"));
  infoColumn->addWidget(infoTitle_);
  infoColumn->addSpacing(kInfoTitleGap);
  infoDescription_ =
      makeText(QString(), kBodyTextSize, TextSize::points, QFont::Normal, Qt::AlignCenter);
  infoDescription_->setObjectName(QStringLiteral("InfoDescription"));
  infoColumn->addWidget(infoDescription_);
  infoColumn->addStretch();
  // A box of its own, so that updateInfoPage can clear and refill the button without touching the
  // title and the text.
  infoButtonBox_ = new QWidget;
  auto* infoButtons = new QVBoxLayout(infoButtonBox_);
  infoButtons->setContentsMargins(0, 0, 0, 0);
  infoColumn->addWidget(infoButtonBox_);
  return infoPage_;
}

QWidget* HeadlessV2Screen::makeBackArrow(std::function<void()> onTap) {
  return new kit::WlaIconButton(
      {.svg = icons::back(),
       .tint = pageBackgroundColor(),
       .onTap = std::move(onTap),
       .accessibleName = kit::wlaAccessibleText(kit::WlaAccessibleText::back),
       .ringColor = pageBackgroundColor()});
}

// Returns null when there is no menu sheet, which callers must check. Each call makes a new
// button, as the app bar and the logo header both need one and a widget can have only one parent.
QWidget* HeadlessV2Screen::makeMenuButton() {
  if (!params_.menuSheet) return nullptr;
  // Named after the title of the sheet it opens, so that both read in the same language.
  auto* menu = new kit::WlaIconButton({.svg = icons::menu(),
                                       .tint = pageBackgroundColor(),
                                       .onTap = [this] { openMenu(); },
                                       .accessibleName = params_.menuSheet->textConfig.title,
                                       .ringColor = pageBackgroundColor()});
  menu->setObjectName(QStringLiteral("MenuButton"));
  return menu;
}

HeadlessV2Screen::~HeadlessV2Screen() {
  // Cancelled first: closing the popup changes the route stack, which can make the driver publish
  // a new state, and onState must not run on a screen that is being taken down. The driver itself
  // still exists here, since members are destroyed after this body.
  states_.cancel();
  if (popup_) {
    if (auto* route = shell::DialogRoute::of(popup_)) route->close();
  }
}

// Asks whether the header would be visible if the screen were, so the answer also holds before the
// screen is first shown.
bool HeadlessV2Screen::showsLogoHeader() const { return logoHeader_->isVisibleTo(this); }
bool HeadlessV2Screen::showsInfoPage() const { return pages_->currentWidget() == infoPage_; }

void HeadlessV2Screen::popTop() {
  if (params_.navigator != nullptr) params_.navigator->maybePop();
}

void HeadlessV2Screen::openMenu() {
  setUserListOpen(false);
  if (params_.navigator != nullptr && params_.menuSheet)
    shell::showMenuBottomSheet(*params_.navigator, *params_.menuSheet);
}

// Brings the whole screen in line with one driver state. It runs for the initial state and then
// for each change, so it has to give the same result when the same state comes twice.
void HeadlessV2Screen::onState(const HeadlessV2State& state) {
  // A removal request acts once, when it appears.
  if (state.doRemoveAccount && !removalRequested_ && params_.onRemoveUser) params_.onRemoveUser();
  // Remembers the last value so that the callback runs on the change from false to true: true,
  // true calls it once, while true, false, true calls it twice.
  removalRequested_ = state.doRemoveAccount;

  // The form page is left as it was while the information page shows; the next state with a form
  // brings it up to date.
  if (state.isFullScreenWithoutFields) {
    updateInfoPage(state);
    pages_->setCurrentWidget(infoPage_);
    return;
  }
  pages_->setCurrentWidget(formPage_);
  updateHeader(state);

  // Before the first form there is nothing to lay a spinner over, so the form's column is hidden
  // and the lone spinner stands in its place. Once forms exist, loading shows the busy spinner
  // over them instead.
  const bool lone = state.isLoading && state.forms.empty();
  loneSpinner_->setVisible(lone);
  scroll_->parentWidget()->setVisible(!lone);
  busySpinner_->setVisible(state.isLoading && !lone);
  // While loading, the form stays visible but takes no input.
  scroll_->parentWidget()->setAttribute(Qt::WA_TransparentForMouseEvents, state.isLoading);
  // The mouse attribute above does not stop the keyboard, so the fields are disabled too. The
  // bottom buttons lie outside content_ and are disabled in rebuildButtons.
  content_->setEnabled(!state.isLoading);

  rebuildFields(state);
  rebuildButtons(state);
}

// Chooses between the logo and the app bar and builds the description block anew for each state.
void HeadlessV2Screen::updateHeader(const HeadlessV2State& state) {
  const bool loginScope = driver_->scope() == JsonFormScope::login ||
                          driver_->scope() == JsonFormScope::subsequentLogin;
  // While a login form is first loading, its state has no forms yet, so the scope stands in for
  // the flag and the logo is there from the start.
  const bool logo = state.showHeaderLogo || (state.isLoading && state.forms.empty() && loginScope);
  logoHeader_->setVisible(logo);
  appBar_->setVisible(!logo);
  appBarTitle_->setText(shell::withoutBidiControls(state.formTitle.value_or(QString())));
  // The account deletion form uses the whole height.
  bottomSpacer_->setFixedHeight(
      !logo && state.formTitle == QStringLiteral("Delete My Account") ? 0 : kBottomRoom);

  // The description block.
  if (description_ != nullptr) {
    // Taken out of the layout at once, because deleteLater leaves the widget alive until control
    // returns to the event loop.
    contentLayout_->removeWidget(description_);
    description_->deleteLater();
  }
  description_ = new QWidget;
  description_->setObjectName(QStringLiteral("DescriptionBlock"));
  auto* block = new QVBoxLayout(description_);
  block->setContentsMargins(kSideMargin, kDescriptionTop, kSideMargin, kBlockGap);
  const QString title = shell::withoutBidiControls(state.formTitle.value_or(QString()));
  const QString text = shell::withoutBidiControls(state.formDescription.value_or(QString()));
  // The title goes into the block only with the logo, because the app bar already shows it
  // otherwise. The text is centred under the logo and left-aligned without it.
  if (state.showHeaderLogo && (!title.isEmpty() || !text.isEmpty())) {
    if (!title.isEmpty()) {
      auto* titleLabel = makeText(title, kFormTitleSize, TextSize::scaledPoints, kFormTitleWeight,
                                  Qt::AlignCenter);
      titleLabel->setObjectName(QStringLiteral("FormTitle"));
      block->addWidget(titleLabel);
    }
    if (!text.isEmpty()) {
      auto* label = makeText(text, kBodyTextSize, TextSize::points, QFont::Normal, Qt::AlignCenter);
      label->setObjectName(QStringLiteral("FormDescription"));
      block->addWidget(label);
    }
  } else if (!text.isEmpty()) {
    auto* label = makeText(text, kBodyTextSize, TextSize::points, QFont::Normal, Qt::AlignLeft);
    label->setObjectName(QStringLiteral("FormDescription"));
    block->addWidget(label);
  } else {
    // With nothing to say, the block keeps just its top margin, so the first field still stands 22
    // pixels below the header.
    block->setContentsMargins(0, kDescriptionTop, 0, 0);
  }
  // The block must be item 0 of the layout: rebuildFields keeps that item and removes everything
  // after it.
  contentLayout_->insertWidget(0, description_);
}

void HeadlessV2Screen::rebuildFields(const HeadlessV2State& state) {
  // Compares the control pointers, not their contents. The same controls keep their views, and
  // with them the cursor and the focus; rebuilding on every state would lose both while the user
  // types.
  if (state.forms == shownForms_) return;
  shownForms_ = state.forms;
  for (QWidget* view : fieldViews_) {
    contentLayout_->removeWidget(view);
    view->deleteLater();
  }
  fieldViews_.clear();
  // Everything after the description block goes (the trailing stretch included).
  while (contentLayout_->count() > 1) {
    // The field holders were removed above, so what is left here is the stretch. Deleting a layout
    // item does not delete a widget.
    QLayoutItem* item = contentLayout_->takeAt(1);
    delete item;
  }
  FieldViewContext context;
  context.driver = driver_.get();
  context.clock = params_.clock;
  // Both indexes are FieldWidget::index values, not positions in this list, and are worked out for
  // the new form before any view is created, since each view gets them through the context.
  context.focusIndex = firstInputIndex(state.forms);
  context.form = scroll_->parentWidget();
  context.lastInputIndex = lastInputIndex(state.forms);
  // Returns false when the screen is gone or no single button submits the form, which tells the
  // field that Enter was not used up.
  context.submitForm = [this, alive = liveness_.watch()] {
    return alive.alive() && pressSubmitButton();
  };
  const platform::Liveness::Watch alive = liveness_.watch();
  context.popTop = [this, alive] {
    if (alive.alive()) popTop();
  };
  for (const auto& control : state.forms) {
    auto* holder = new QWidget;
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(kSideMargin, 0, kSideMargin, kBlockGap);
    QWidget* view = createFieldView(control, context);
    margins->addWidget(view);
    contentLayout_->addWidget(holder);
    // The holder is stored, not the view inside it: it carries the margins, and deleting it
    // deletes the view as its child.
    fieldViews_.append(holder);
  }
  contentLayout_->addStretch();
}

// Builds the bottom buttons when their models change, and sets their visibility and enabled look
// on every state. Keeping unchanged buttons matters because a state can arrive while one of them
// is being pressed.
void HeadlessV2Screen::rebuildButtons(const HeadlessV2State& state) {
  const bool show = state.showNextButton && !state.formButtons.empty();
  // Hidden buttons count as an empty list, so hiding them removes the widgets, and shownButtons_
  // matches what is on the screen.
  const std::vector<ButtonModel> wanted = show ? state.formButtons : std::vector<ButtonModel>{};
  if (wanted != shownButtons_ || bottomButtons_.size() != static_cast<qsizetype>(wanted.size())) {
    shownButtons_ = wanted;
    clearLayout(buttonsLayout_);
    bottomButtons_.clear();
    // The last button stands at the top.
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it) {
      kit::WlaPrimaryButton* widget = makeActionButton(*it, [this] {
        // The fields are read from the driver at the moment of the tap, not when the button was
        // made, so the current input is what gets submitted.
        driver_->validateAndSubmit(driver_->state().formFields, driver_->state().forms);
      });
      widget->setObjectName(QStringLiteral("FormButton"));
      buttonsLayout_->addWidget(widget);
      bottomButtons_.append(widget);
    }
  }
  buttonsBox_->setVisible(!bottomButtons_.isEmpty());
  const bool enabled = state.isNextButtonEnabled && !state.isLoading;
  // Runs even when nothing was rebuilt, since filling in a required field changes this flag and
  // not the button models.
  for (auto* button : bottomButtons_) button->setDisabled(!enabled);
}

// Makes a full-width button for a server-defined action. The action's handler is looked up at each
// tap; if there is none, `fallback` runs, which is how the form page and the information page
// submit in different ways.
kit::WlaPrimaryButton* HeadlessV2Screen::makeActionButton(const ButtonModel& button,
                                                          std::function<void()> fallback) {
  QString label = displayText(button.text);
  if (label.isEmpty()) label = QStringLiteral("Next");
  return new kit::WlaPrimaryButton(
      {.label = label,
       .backgroundColor = primaryColor(),
       .labelColor = pageBackgroundColor(),
       .width = std::numeric_limits<double>::infinity(),
       .onTap =
           [this, alive = liveness_.watch(), button, fallback = std::move(fallback)] {
             // Checked before anything else, since the lines below use the screen and its driver.
             if (!alive.alive()) return;
             auto handler = UiHelper::onTapForAction(
                 button, [this] { popTop(); }, driver_.get());
             if (handler) {
               handler();
             } else if (fallback) {
               fallback();
             }
           },
       .clock = params_.clock});
}

bool HeadlessV2Screen::pressSubmitButton() {
  // The form's one submitting bottom button is its default button; a form with none, or with
  // several, leaves Enter to move on.
  const auto count = static_cast<qsizetype>(shownButtons_.size());
  // The position found in one list is used in the other, so both must have the same length.
  if (count != bottomButtons_.size()) return false;
  const auto submits = [](const ButtonModel& button) {
    return button.action == ButtonAction::submit;
  };
  // With two submitting buttons there is no telling which one Enter means, so neither is pressed.
  if (std::count_if(shownButtons_.begin(), shownButtons_.end(), submits) != 1) return false;
  // The position is in the order of the models. With three buttons and the submitting one at 0,
  // the widget is at 3 - 1 - 0 = 2, the last one added.
  const auto at =
      std::find_if(shownButtons_.begin(), shownButtons_.end(), submits) - shownButtons_.begin();
  // The buttons stand in reverse order; a disabled one (form not filled, page loading) stays
  // unpressed, as a click would leave it.
  kit::WlaPrimaryButton* button = bottomButtons_[count - 1 - at];
  if (!button->isVisible()) return false;
  kit::activateAccessibleControl(button);
  // True says that Enter has been dealt with, also when the button was disabled and nothing was
  // pressed, so the field does not move the focus on.
  return true;
}

void HeadlessV2Screen::updateInfoPage(const HeadlessV2State& state) {
  infoTitle_->setText(shell::withoutBidiControls(state.formTitle.value_or(QString())));
  infoDescription_->setText(shell::withoutBidiControls(state.formDescription.value_or(QString())));
  // Cleared before the check for an empty list, so a form without buttons does not keep the
  // previous form's button.
  clearLayout(infoButtonBox_->layout());
  if (state.formButtons.empty()) return;
  // Only the first button is shown, as this page has room for one. Its fallback submits directly,
  // without the validation that the form page's buttons go through.
  kit::WlaPrimaryButton* widget = makeActionButton(
      state.formButtons.front(), [this] { driver_->submitDetached(driver_->state().formFields); });
  widget->setObjectName(QStringLiteral("InfoButton"));
  infoButtonBox_->layout()->addWidget(widget);
}

void HeadlessV2Screen::mousePressEvent(QMouseEvent* event) {
  // A tap on the logo page closes the user list.
  if (showsLogoHeader()) setUserListOpen(false);
  // Passed on so that the press still gets QWidget's own handling after the list is closed.
  QWidget::mousePressEvent(event);
}

// Handles the app bar's arrow in three ways: an initial form that is still loading restarts the
// flow, a form with its own back action runs that action, and everything else restarts the flow.
void HeadlessV2Screen::pressBack() {
  // The focus widget is the application's, so it is cleared only if it lies inside this screen; a
  // dialog or another page keeps its focus.
  if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused)) {
    focused->clearFocus();
  }
  const HeadlessV2State& state = driver_->state();
  if (driver_->isInitialForm() && state.isLoading) {
    driver_->restartOnPress(params_.scope);
    return;
  }
  const auto& form = driver_->currentForm();
  if (form && form->backButtonAction) {
    ButtonModel button;
    // The button is never drawn; it exists only to carry the action into onTapForAction, so its
    // text stays empty.
    button.text = Name(QString(), std::nullopt);
    button.action = *form->backButtonAction;
    const platform::Liveness::Watch alive = liveness_.watch();
    const JsonFormScope scope = params_.scope;
    auto handler = UiHelper::onTapForAction(
        button,
        [this, alive, scope] {
          if (!alive.alive()) return;
          // Comes before the pop, because the pop may take away the screen and the driver it owns.
          driver_->replaceWithFlowDetached(scope);
          popTop();
        },
        driver_.get());
    if (handler) handler();
    // Returns even when the action has no handler, so a form with a back action of its own does
    // not also restart the flow.
    return;
  }
  driver_->restartOnPress(params_.scope);
}

void HeadlessV2Screen::showPopup(std::optional<QString> title, std::optional<QString> message,
                                 std::vector<PopupAction> actions) {
  // Looks upwards for an ancestor that is holding popups back. The cast goes from QWidget to a
  // class that need not be related to it, so it must be dynamic; ancestors that hold nothing at
  // the moment are passed over.
  for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    auto* hold = dynamic_cast<FlowPopupHold*>(parent);
    if (hold == nullptr || !hold->holdsFlowPopups()) continue;
    const platform::Liveness::Watch alive = liveness_.watch();
    // Title, message and actions are captured by value because this may run after showPopup has
    // returned, and the watch covers a screen that has gone by then.
    hold->afterFlowPopupHold([this, alive, title, message, actions] {
      if (alive.alive()) showPopupNow(title, message, actions);
    });
    return;
  }
  showPopupNow(std::move(title), std::move(message), std::move(actions));
}

void HeadlessV2Screen::showPopupNow(std::optional<QString> title, std::optional<QString> message,
                                    std::vector<PopupAction> actions) {
  // Without a navigator there is no route to show the dialog on, so the request ends here.
  if (params_.navigator == nullptr) return;
  QList<QWidget*> buttons;
  shell::PopupButton* focused = nullptr;
  for (const PopupAction& action : actions) {
    auto* button = new shell::PopupButton(action.label, action.onTap, false);
    button->setObjectName(QStringLiteral("PopupAction"));
    // If several actions ask for the focus, the first one gets it; if none does, null is passed on
    // below.
    if (action.autofocus && focused == nullptr) focused = button;
    buttons.append(button);
  }
  auto* card = new shell::AlertDialogCard(new shell::PopupTitle(title.value_or(QString())),
                                          new shell::PopupDescription(message.value_or(QString())),
                                          buttons, {.background = QColor(0xFFF8F8F8)});
  card->setObjectName(QStringLiteral("FlowPopup"));
  // Kept so that the destructor can find the dialog's route and close it along with the screen.
  popup_ = card;
  // The first button that asks for it holds the keyboard focus, so Enter presses it; its ring shows
  // it however the popup came.
  framework::Navigator::setStartsOn(focused);
  auto* route = shell::DialogRoute::show(*params_.navigator, card, kPopupWidth);
  // However the dialog leaves the route stack (a button, Escape), the driver learns that no
  // popup is open, once.
  QPointer<QWidget> shown(route);
  // The connection lasts as long as the screen and is not cut when the dialog closes. The flag,
  // one for each popup, keeps an old popup's handler from resetting the driver while a later popup
  // is open.
  auto reported = std::make_shared<bool>(false);
  framework::Navigator* navigator = params_.navigator;
  QObject::connect(navigator, &framework::Navigator::stackChanged, this,
                   [this, shown, reported, navigator] {
                     if (*reported) return;
                     // A deleted route turns the pointer null and counts as closed, just like one
                     // that is no longer in the navigator's list. Changes to other routes leave
                     // the popup open and end here.
                     if (shown && navigator->routeWidgets().contains(shown.data())) return;
                     *reported = true;
                     // Called after the flag is set, so a further stack change caused by this call
                     // finds the popup already reported.
                     driver_->resetPopup();
                   });
}

}  // namespace rododez::idp
