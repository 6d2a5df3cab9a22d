#include "idp/headless_v2/ui/headless_v2_screen.h"

#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/field_views.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "kit/buttons/wla_icon_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/indicators/circular_spinner.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_font.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/outside_text.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/popup/ui/popup_views.h"
#include "shell/route/navigator.h"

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

// Every text of this screen comes from the identity server: shown as plain text (styledLabel).
QLabel* makeText(const QString& text, double size, int weight, Qt::Alignment alignment,
                 const QColor& color = QColor(0xFF232935)) {
  return styledLabel(text, size, weight, alignment, color);
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

}  // namespace

HeadlessV2Screen::HeadlessV2Screen(Params params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("HeadlessV2Screen"));
  fillPageBackground(this);

  // The driver, created once for the screen's life.
  if (!params_.service) {
    params_.service =
        std::make_shared<HeadlessV2Service>(params_.repo, params_.tenantId, params_.textConfig);
  }
  const platform::Liveness::Watch alive = liveness_.watch();
  HeadlessV2Cubit::Params driverParams;
  driverParams.config = params_.config;
  driverParams.service = params_.service;
  driverParams.scope = params_.scope;
  driverParams.popRoute = [this, alive] {
    if (alive.alive()) popTop();
  };
  driverParams.onSuccess = params_.onSuccess;
  driverParams.onPopupRequest = [this, alive](std::optional<QString> title,
                                              std::optional<QString> message,
                                              std::vector<PopupAction> actions) {
    if (alive.alive()) showPopup(std::move(title), std::move(message), std::move(actions));
  };
  driverParams.textConfig = params_.textConfig;
  driverParams.byteList = params_.byteList;
  driverParams.users = params_.users;
  driverParams.onUserPicked = params_.onUserPicked;
  driverParams.onAddUser = params_.onAddUser;
  driverParams.onRemoveUserTap = params_.onRemoveUserTap;
  if (params_.onLogout) {
    auto onLogout = params_.onLogout;
    driverParams.onLogout = [this, alive, onLogout] {
      onLogout();
      if (alive.alive()) popTop();
    };
  }
  driverParams.onSubsequentLogin = [onSubsequentLogin = params_.onSubsequentLogin] {
    if (onSubsequentLogin) onSubsequentLogin();
  };
  driverParams.userEmail = params_.userEmail;
  driver_ = std::make_unique<HeadlessV2Cubit>(std::move(driverParams));

  // ---- the form page
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  formPage_ = new QWidget;
  auto* column = new QVBoxLayout(formPage_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  appBar_ = new QWidget;
  appBar_->setObjectName(QStringLiteral("AppBar"));
  appBar_->setAutoFillBackground(true);
  QPalette barPalette = appBar_->palette();
  barPalette.setColor(QPalette::Window, primaryColor());
  appBar_->setPalette(barPalette);
  appBar_->setFixedHeight(56);
  auto* bar = new QHBoxLayout(appBar_);
  bar->setContentsMargins(12, 0, 12, 0);
  auto* back = new shell::WlaIconButton(
      {.svg = icons::back(),
       .tint = pageBackgroundColor(),
       .onTap = [this] { pressBack(); },
       .accessibleName = shell::wlaAccessibleText(shell::WlaAccessibleText::back)});
  back->setObjectName(QStringLiteral("BackArrow"));
  bar->addWidget(back);
  appBarTitle_ = makeText(QString(), 20, 600, Qt::AlignCenter, pageBackgroundColor());
  appBarTitle_->setObjectName(QStringLiteral("AppBarTitle"));
  appBarTitle_->setWordWrap(false);
  bar->addWidget(appBarTitle_, 1);
  if (params_.menuSheet) {
    auto* menu = new shell::WlaIconButton(
        {.svg = icons::menu(),
         .tint = pageBackgroundColor(),
         .onTap = [this] { openMenu(); },
         .accessibleName = l10n::S::current().settingsScreen_settingsTitle()});
    menu->setObjectName(QStringLiteral("MenuButton"));
    bar->addWidget(menu);
  } else {
    bar->addSpacing(24);
  }
  column->addWidget(appBar_);

  logoHeader_ = new QWidget;
  logoHeader_->setObjectName(QStringLiteral("LogoHeader"));
  auto* logoGrid = new QGridLayout(logoHeader_);
  logoGrid->setContentsMargins(0, 0, 0, 0);
  logoGrid->addWidget(new LogoHeader(250), 0, 0);
  auto* overlay = new QWidget;
  auto* overlayRow = new QHBoxLayout(overlay);
  overlayRow->setContentsMargins(20, 20, 20, 0);
  if (params_.onBack) {
    auto* logoBack = new shell::WlaIconButton(
        {.svg = icons::back(),
         .tint = pageBackgroundColor(),
         .onTap =
             [this] {
               if (params_.onBack) params_.onBack();
             },
         .accessibleName = shell::wlaAccessibleText(shell::WlaAccessibleText::back)});
    logoBack->setObjectName(QStringLiteral("LogoBackArrow"));
    overlayRow->addWidget(logoBack, 0, Qt::AlignTop | Qt::AlignLeft);
  }
  overlayRow->addStretch();
  if (params_.menuSheet) {
    auto* menu = new shell::WlaIconButton(
        {.svg = icons::menu(),
         .tint = pageBackgroundColor(),
         .onTap = [this] { openMenu(); },
         .accessibleName = l10n::S::current().settingsScreen_settingsTitle()});
    menu->setObjectName(QStringLiteral("MenuButton"));
    overlayRow->addWidget(menu, 0, Qt::AlignTop | Qt::AlignRight);
  }
  logoGrid->addWidget(overlay, 0, 0, Qt::AlignTop);
  column->addWidget(logoHeader_);

  body_ = new QWidget;
  auto* bodyGrid = new QGridLayout(body_);
  bodyGrid->setContentsMargins(0, 0, 0, 0);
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
  buttonsLayout_->setContentsMargins(24, 8, 24, 0);
  buttonsLayout_->setSpacing(10);
  mainColumn->addWidget(buttonsBox_);
  bodyGrid->addWidget(main, 0, 0);
  busySpinner_ = new shell::CircularSpinner({.color = primaryColor()});
  busySpinner_->setObjectName(QStringLiteral("BusySpinner"));
  bodyGrid->addWidget(busySpinner_, 0, 0, Qt::AlignCenter);
  loneSpinner_ = new QWidget;
  loneSpinner_->setObjectName(QStringLiteral("LoneSpinner"));
  auto* loneLayout = new QVBoxLayout(loneSpinner_);
  loneLayout->addWidget(new shell::CircularSpinner({.color = primaryColor()}), 0, Qt::AlignCenter);
  bodyGrid->addWidget(loneSpinner_, 0, 0);
  column->addWidget(body_, 1);
  bottomSpacer_ = new QWidget;
  bottomSpacer_->setFixedHeight(40);
  column->addWidget(bottomSpacer_);
  pages_->addWidget(formPage_);

  // ---- the full-page information
  infoPage_ = new QWidget;
  infoPage_->setObjectName(QStringLiteral("CustomInfoWidget"));
  auto* infoColumn = new QVBoxLayout(infoPage_);
  infoColumn->setContentsMargins(48, 178, 48, 40);
  infoTitle_ = makeText(QString(), 18, 500, Qt::AlignCenter);
  infoTitle_->setObjectName(QStringLiteral("InfoTitle"));
  infoColumn->addWidget(infoTitle_);
  infoColumn->addSpacing(12);
  infoDescription_ = makeText(QString(), 14, 400, Qt::AlignCenter);
  infoDescription_->setObjectName(QStringLiteral("InfoDescription"));
  infoColumn->addWidget(infoDescription_);
  infoColumn->addStretch();
  infoButtonBox_ = new QWidget;
  auto* infoButtons = new QVBoxLayout(infoButtonBox_);
  infoButtons->setContentsMargins(0, 0, 0, 0);
  infoColumn->addWidget(infoButtonBox_);
  pages_->addWidget(infoPage_);

  onState(driver_->state());
  states_ = driver_->listen([this](const HeadlessV2State& state) { onState(state); });
  // The first form is asked for at once.
  (void)driver_->getJsonData();
}

HeadlessV2Screen::~HeadlessV2Screen() {
  states_.cancel();
  if (popup_) {
    if (auto* route = shell::DialogRoute::of(popup_)) route->close();
  }
}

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

void HeadlessV2Screen::onState(const HeadlessV2State& state) {
  // A removal request acts once, when it appears.
  if (state.doRemoveAccount && !removalRequested_ && params_.onRemoveUser) params_.onRemoveUser();
  removalRequested_ = state.doRemoveAccount;

  if (state.isFullScreenWithoutFields) {
    updateInfoPage(state);
    pages_->setCurrentWidget(infoPage_);
    return;
  }
  pages_->setCurrentWidget(formPage_);
  updateHeader(state);

  const bool lone = state.isLoading && state.forms.empty();
  loneSpinner_->setVisible(lone);
  scroll_->parentWidget()->setVisible(!lone);
  busySpinner_->setVisible(state.isLoading && !lone);
  // While loading, the form stays visible but takes no input.
  scroll_->parentWidget()->setAttribute(Qt::WA_TransparentForMouseEvents, state.isLoading);
  content_->setEnabled(!state.isLoading);

  rebuildFields(state);
  rebuildButtons(state);
}

void HeadlessV2Screen::updateHeader(const HeadlessV2State& state) {
  const bool loginScope = driver_->scope() == JsonFormScope::login ||
                          driver_->scope() == JsonFormScope::subsequentLogin;
  const bool logo = state.showHeaderLogo || (state.isLoading && state.forms.empty() && loginScope);
  logoHeader_->setVisible(logo);
  appBar_->setVisible(!logo);
  appBarTitle_->setText(shell::withoutBidiControls(state.formTitle.value_or(QString())));
  // The account deletion form uses the whole height.
  bottomSpacer_->setFixedHeight(
      !logo && state.formTitle == QStringLiteral("Delete My Account") ? 0 : 40);

  // The description block.
  if (description_ != nullptr) {
    contentLayout_->removeWidget(description_);
    description_->deleteLater();
  }
  description_ = new QWidget;
  description_->setObjectName(QStringLiteral("DescriptionBlock"));
  auto* block = new QVBoxLayout(description_);
  block->setContentsMargins(24, 22, 24, 14);
  const QString title = shell::withoutBidiControls(state.formTitle.value_or(QString()));
  const QString text = shell::withoutBidiControls(state.formDescription.value_or(QString()));
  if (state.showHeaderLogo && (!title.isEmpty() || !text.isEmpty())) {
    if (!title.isEmpty()) {
      auto* titleLabel = makeText(title, 24, 800, Qt::AlignCenter);
      titleLabel->setObjectName(QStringLiteral("FormTitle"));
      block->addWidget(titleLabel);
    }
    if (!text.isEmpty()) {
      auto* label = makeText(text, 14, 400, Qt::AlignCenter);
      label->setObjectName(QStringLiteral("FormDescription"));
      block->addWidget(label);
    }
  } else if (!text.isEmpty()) {
    auto* label = makeText(text, 14, 400, Qt::AlignLeft);
    label->setObjectName(QStringLiteral("FormDescription"));
    block->addWidget(label);
  } else {
    block->setContentsMargins(0, 22, 0, 0);
  }
  contentLayout_->insertWidget(0, description_);
}

void HeadlessV2Screen::rebuildFields(const HeadlessV2State& state) {
  if (state.forms == shownForms_) return;
  shownForms_ = state.forms;
  for (QWidget* view : fieldViews_) {
    contentLayout_->removeWidget(view);
    view->deleteLater();
  }
  fieldViews_.clear();
  // Everything after the description block goes (the trailing stretch included).
  while (contentLayout_->count() > 1) {
    QLayoutItem* item = contentLayout_->takeAt(1);
    delete item;
  }
  FieldViewContext context;
  context.driver = driver_.get();
  context.clock = params_.clock;
  context.focusIndex = firstInputIndex(state.forms);
  context.lastInputIndex = lastInputIndex(state.forms);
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
    margins->setContentsMargins(24, 0, 24, 14);
    QWidget* view = createFieldView(control, context);
    margins->addWidget(view);
    contentLayout_->addWidget(holder);
    fieldViews_.append(holder);
  }
  contentLayout_->addStretch();
}

void HeadlessV2Screen::rebuildButtons(const HeadlessV2State& state) {
  const bool show = state.showNextButton && !state.formButtons.empty();
  const std::vector<ButtonModel> wanted = show ? state.formButtons : std::vector<ButtonModel>{};
  if (wanted != shownButtons_ || bottomButtons_.size() != static_cast<qsizetype>(wanted.size())) {
    shownButtons_ = wanted;
    clearLayout(buttonsLayout_);
    bottomButtons_.clear();
    const platform::Liveness::Watch alive = liveness_.watch();
    // The last button stands at the top.
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it) {
      const ButtonModel button = *it;
      QString label = displayText(button.text);
      if (label.isEmpty()) label = QStringLiteral("Next");
      auto* widget = new shell::WlaPrimaryButton(
          {.label = label,
           .backgroundColor = primaryColor(),
           .labelColor = pageBackgroundColor(),
           .width = std::numeric_limits<double>::infinity(),
           .onTap =
               [this, alive, button] {
                 if (!alive.alive()) return;
                 auto handler = UiHelper::onTapForAction(
                     button, [this] { popTop(); }, driver_.get());
                 if (handler) {
                   handler();
                 } else {
                   driver_->validateAndSubmit(driver_->state().formFields, driver_->state().forms);
                 }
               },
           .clock = params_.clock});
      widget->setObjectName(QStringLiteral("FormButton"));
      buttonsLayout_->addWidget(widget);
      bottomButtons_.append(widget);
    }
  }
  buttonsBox_->setVisible(!bottomButtons_.isEmpty());
  const bool enabled = state.isNextButtonEnabled && !state.isLoading;
  for (auto* button : bottomButtons_) button->setDisabled(!enabled);
}

bool HeadlessV2Screen::pressSubmitButton() {
  // The form's one submitting bottom button is its default button; a form with none, or with
  // several, leaves Enter to move on.
  const auto count = static_cast<qsizetype>(shownButtons_.size());
  if (count != bottomButtons_.size()) return false;
  const auto submits = [](const ButtonModel& button) {
    return button.action == ButtonAction::submit;
  };
  if (std::count_if(shownButtons_.begin(), shownButtons_.end(), submits) != 1) return false;
  const auto at =
      std::find_if(shownButtons_.begin(), shownButtons_.end(), submits) - shownButtons_.begin();
  // The buttons stand in reverse order; a disabled one (form not filled, page loading) stays
  // unpressed, as a click would leave it.
  shell::WlaPrimaryButton* button = bottomButtons_[count - 1 - at];
  if (!button->isVisible()) return false;
  shell::activateAccessibleControl(button);
  return true;
}

void HeadlessV2Screen::updateInfoPage(const HeadlessV2State& state) {
  infoTitle_->setText(shell::withoutBidiControls(state.formTitle.value_or(QString())));
  infoDescription_->setText(shell::withoutBidiControls(state.formDescription.value_or(QString())));
  clearLayout(infoButtonBox_->layout());
  if (state.formButtons.empty()) return;
  const ButtonModel button = state.formButtons.front();
  QString label = displayText(button.text);
  if (label.isEmpty()) label = QStringLiteral("Next");
  const platform::Liveness::Watch alive = liveness_.watch();
  auto* widget =
      new shell::WlaPrimaryButton({.label = label,
                                   .backgroundColor = primaryColor(),
                                   .labelColor = pageBackgroundColor(),
                                   .width = std::numeric_limits<double>::infinity(),
                                   .onTap =
                                       [this, alive, button] {
                                         if (!alive.alive()) return;
                                         auto handler = UiHelper::onTapForAction(
                                             button, [this] { popTop(); }, driver_.get());
                                         if (handler) {
                                           handler();
                                         } else {
                                           driver_->submitDetached(driver_->state().formFields);
                                         }
                                       },
                                   .clock = params_.clock});
  widget->setObjectName(QStringLiteral("InfoButton"));
  infoButtonBox_->layout()->addWidget(widget);
}

void HeadlessV2Screen::mousePressEvent(QMouseEvent* event) {
  // A tap on the logo page closes the user list.
  if (showsLogoHeader()) setUserListOpen(false);
  QWidget::mousePressEvent(event);
}

void HeadlessV2Screen::pressBack() {
  if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused)) {
    focused->clearFocus();
  }
  const HeadlessV2State& state = driver_->state();
  if (driver_->isInitialForm() && state.isLoading) {
    driver_->replaceWithFlowDetached(params_.scope);
    return;
  }
  const auto& form = driver_->currentForm();
  if (form && form->backButtonAction) {
    ButtonModel button;
    button.text = Name(QString(), std::nullopt);
    button.action = *form->backButtonAction;
    const platform::Liveness::Watch alive = liveness_.watch();
    const JsonFormScope scope = params_.scope;
    auto handler = UiHelper::onTapForAction(
        button,
        [this, alive, scope] {
          if (!alive.alive()) return;
          driver_->replaceWithFlowDetached(scope);
          popTop();
        },
        driver_.get());
    if (handler) handler();
    return;
  }
  driver_->replaceWithFlowDetached(params_.scope);
}

void HeadlessV2Screen::showPopup(std::optional<QString> title, std::optional<QString> message,
                                 std::vector<PopupAction> actions) {
  for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    auto* hold = dynamic_cast<FlowPopupHold*>(parent);
    if (hold == nullptr || !hold->holdsFlowPopups()) continue;
    const platform::Liveness::Watch alive = liveness_.watch();
    hold->afterFlowPopupHold([this, alive, title, message, actions] {
      if (alive.alive()) showPopupNow(title, message, actions);
    });
    return;
  }
  showPopupNow(std::move(title), std::move(message), std::move(actions));
}

void HeadlessV2Screen::showPopupNow(std::optional<QString> title, std::optional<QString> message,
                                    std::vector<PopupAction> actions) {
  if (params_.navigator == nullptr) return;
  QList<QWidget*> buttons;
  shell::PopupButton* focused = nullptr;
  for (const PopupAction& action : actions) {
    auto* button = new shell::PopupButton(action.label, action.onTap, false);
    button->setObjectName(QStringLiteral("PopupAction"));
    if (action.autofocus && focused == nullptr) focused = button;
    buttons.append(button);
  }
  auto* card = new shell::AlertDialogCard(new shell::PopupTitle(title.value_or(QString())),
                                          new shell::PopupDescription(message.value_or(QString())),
                                          buttons, {.background = QColor(0xFFF8F8F8)});
  card->setObjectName(QStringLiteral("FlowPopup"));
  popup_ = card;
  auto* route = shell::DialogRoute::show(*params_.navigator, card, 300);
  // The first button that asks for it holds the keyboard focus, so Enter presses it.
  if (focused != nullptr) focused->setFocus(Qt::PopupFocusReason);
  // However the dialog leaves the route stack (a button, Escape), the driver learns that no
  // popup is open, once.
  QPointer<QWidget> shown(route);
  auto reported = std::make_shared<bool>(false);
  shell::Navigator* navigator = params_.navigator;
  QObject::connect(navigator, &shell::Navigator::stackChanged, this,
                   [this, shown, reported, navigator] {
                     if (*reported) return;
                     if (shown && navigator->routeWidgets().contains(shown.data())) return;
                     *reported = true;
                     driver_->resetPopup();
                   });
}

}  // namespace rododez::idp
