/*
 * Lays out the login screen from top to bottom and ties it to a LoginBloc. Typing, picking and
 * tapping become events for the bloc or routes pushed on the router; the resulting states come
 * back through onState, which updates the widgets. A login therefore takes the PIN and the user
 * from the bloc's state, not from the fields. The constructor must create the widgets before it
 * subscribes, as onState uses them without null checks. The dropdown's open flag is static rather
 * than part of the page, so the page resets it before leaving and when it is destroyed.
 */
#include "account/features/login/ui/login_page.h"

#include "account/features/activation/activation_route.h"
#include "account/features/edit_user/edit_user_route.h"
#include "account/features/internal/screen_layout.h"
#include "account/features/settings/settings_route.h"
#include "config/color_config.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/headers/wla_header.h"
#include "kit/inputs/wla_secure_text_field_wrapper.h"
#include "kit/inputs/wla_username_dropdown.h"
#include "kit/texts/wla_texts.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_scaled.h"
#include "l10n/generated/l10n.h"
#include "shell/core/extensions/string_extensions.h"
#include "shell/core/services/app_links_services.h"

#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <limits>

namespace rododez::account {
namespace {

using internal::svgAsset;

constexpr double kLoginMargin = 20;  // x S
constexpr double kLoginLabelGap = 8;
constexpr double kLoginFieldGap = 20;
constexpr double kButtonGap = 30;
// Used directly as a layout margin, so it stays at 10 pixels while the gaps above go through
// Body::gap and are scaled.
constexpr int kWarningGap = 10;  // below the update warning

// Falls back when the configured text gives no colour. The fallback is read as ARGB with its alpha
// kept, so it needs the leading FF to be opaque: 0xFFFFF4E5 is a solid colour, 0x00FFF4E5 would be
// invisible.
QColor configured(const QString& text, QRgb fallback) {
  return shell::ColorExtension::getColor(text).value_or(QColor::fromRgba(fallback));
}

QColor primaryColor() {
  return configured(config::ColorConfig::instance().primaryColor, kit::wla_colors::kPrimaryGreen);
}

QColor backgroundColor() {
  return configured(config::ColorConfig::instance().backgroundColor, 0xFFFFFFFF);
}

// The box has no parent yet; it belongs to the caller until a layout takes it.
QWidget* plainWarning() {
  const config::ColorConfig& colors = config::ColorConfig::instance();
  auto* box = new QWidget;
  // A plain child widget does not paint its palette's window colour unless this is set.
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, configured(colors.updateNecessarybackground, 0xFFFFF4E5));
  box->setPalette(palette);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(
      new kit::WlaPrimaryText({.text = l10n::S::current().update_necessary_warning(),
                               .color = configured(colors.updateNecessaryText, 0xFF000000),
                               .size = 13}));
  return box;
}

// A null user gives an empty id instead of being skipped, so positions in the result match those
// in `users`.
QStringList userIdsOf(const QList<shell::UserDetailsPtr>& users) {
  QStringList ids;
  for (const auto& user : users) ids.append(user ? user->userId : QString());
  return ids;
}

}  // namespace

// The column of the screen below the header, with margins and gaps that follow S.
class LoginPage::Body : public kit::WlaScaled<QWidget> {
 public:
  Body() {
    column_ = new QVBoxLayout(this);
    column_->setSpacing(0);
  }
  void add(QWidget* widget) { column_->addWidget(widget); }
  // Records the position the spacer is about to take, together with the unscaled height. After one
  // label count() is 1, so the first gap of the user section is stored as {1, 8}. The spacer
  // starts at zero height and gets its real one in applyScale.
  void gap(double height) {
    gaps_.append({column_->count(), height});
    column_->addSpacing(0);
  }
  void stretch() { column_->addStretch(1); }

 protected:
  // Recomputes from the unscaled values, so repeated scale changes do not add up rounding errors.
  // The stored positions stay valid because this class only appends to the column; inserting or
  // removing an item would shift them.
  void applyScale() override {
    const int margin = scaledInt(kLoginMargin);
    column_->setContentsMargins(margin, margin, margin, margin);
    for (const auto& [index, height] : gaps_) {
      if (auto* spacer = column_->itemAt(index)->spacerItem()) {
        spacer->changeSize(0, scaledInt(height), QSizePolicy::Minimum, QSizePolicy::Fixed);
      }
    }
    // Changing a spacer's size does not notify the layout, which would keep using its cached sizes
    // without this call.
    column_->invalidate();
  }

 private:
  QVBoxLayout* column_;
  // Layout index and unscaled height of each gap.
  QList<std::pair<int, double>> gaps_;
};

// Only the part before the first underscore counts: "fr_BE" gives "fr" and the French logo, while
// "de_DE" or a name without an underscore such as "C" gets the general one.
QString LoginPage::logoPathFor(const QString& localeName) {
  const QString language = localeName.section(QLatin1Char('_'), 0, 0);
  if (language == QLatin1String("it")) return QStringLiteral("assets/commons/trust_icon_it.svg");
  if (language == QLatin1String("fr")) return QStringLiteral("assets/commons/trust_icon_fr.svg");
  return QStringLiteral("assets/commons/trust_icon.svg");
}

LoginPage::LoginPage(PageContext context, QList<shell::UserDetailsPtr> usersList, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  // The page is the bloc's QObject parent, so the bloc is deleted with it at the latest.
  bloc_ = new LoginBloc(context_, context_.registry->get<LoginWithPin>(), usersList, this);

  QVBoxLayout* page = internal::pageColumn(this, backgroundColor());
  page->addWidget(buildHeader());
  auto* body = new Body;
  addUserSection(*body, usersList);
  addPinSection(*body);
  addLoginSection(*body);
  body->stretch();
  page->addWidget(body, 1);

  // Shows the initially selected user without waiting for a first state.
  dropdown_->controller()->setText(bloc_->state().selectedUser.userId);
  states_ = bloc_->listen([this](const login::LoginState& state) { onState(state); });
}

QWidget* LoginPage::buildHeader() {
  header_ =
      new kit::WlaHeader({.leadingIcon = svgAsset(logoPathFor(QLocale::system().name())),
                          .trailingIcon = svgAsset(QStringLiteral("assets/commons/setting.svg")),
                          .onTrailingTap = [this] { openSettings(); },
                          .showTitle = false,
                          .backgroundColor = backgroundColor(),
                          .trailingName = l10n::S::current().settingsScreen_settingsTitle()});
  return header_;
}

// The user's name, picked from the users of this computer, with the list's two actions.
void LoginPage::addUserSection(Body& body, const QList<shell::UserDetailsPtr>& usersList) {
  const l10n::S& s = l10n::S::current();
  body.add(internal::inputLabel(s.activationScreen_labelUsername()));
  body.gap(kLoginLabelGap);
  dropdown_ = new kit::WlaUsernameDropdown(
      {.userNames = userIdsOf(usersList),
       .onSelected = [this](const QString& name) { pickUser(name); },
       .onAction = [this](int index) { onListAction(index); },
       .firstActionTitle = s.multipleAccountView_labelCreateNewAccount(),
       .firstActionIcon = svgAsset(QStringLiteral("assets/commons/plus.svg")),
       .secondActionTitle = s.multipleAccountView_edit(),
       .secondActionIcon = svgAsset(QStringLiteral("assets/commons/icon_edit.svg")),
       .userIcon = svgAsset(QStringLiteral("assets/commons/account.svg")),
       .iconColor = primaryColor()});
  body.add(dropdown_);
  body.gap(kLoginFieldGap);
}

void LoginPage::addPinSection(Body& body) {
  const l10n::S& s = l10n::S::current();
  body.add(internal::inputLabel(s.createNewPinScreen_labelPin()));
  body.gap(kLoginLabelGap);
  pinField_ = new kit::WlaSecureTextFieldWrapper(
      {.showIcon = svgAsset(QStringLiteral("assets/commons/eye.svg")),
       .hideIcon = svgAsset(QStringLiteral("assets/commons/hide.svg")),
       .hintText = s.loginScreen_enterYourPin(),
       .onSubmitted =
           [this](const QStringList&) {
             // The submitted text is ignored in favour of the PIN in the state. Enter does nothing
             // while that is empty, the same condition that disables the button.
             if (!bloc_->state().safePin.isEmpty()) login();
           },
       .onChanged =
           [this](const QStringList& pin) {
             bloc_->add(login::UpdatePinEvent{bridge::SecretList(pin)});
           },
       .autofocus = true,
       .accessibleName = s.createNewPinScreen_labelPin()});
  body.add(pinField_);
  body.gap(kLoginFieldGap);
}

// The update warning (while one is due), the forgotten-PIN link and the login button.
void LoginPage::addLoginSection(Body& body) {
  const l10n::S& s = l10n::S::current();
  // The warning keeps a gap to the link below it.
  warning_ = new QWidget;
  auto* warningBox = new QVBoxLayout(warning_);
  // The gap is a margin inside the warning's own widget, so it disappears when the warning is
  // hidden; a spacer in the body would stay behind.
  warningBox->setContentsMargins(0, 0, 0, kWarningGap);
  // The hand-over's own warning is used only when both the hand-over and its warning function are
  // set.
  warningBox->addWidget(context_.updateHandOver && context_.updateHandOver->updateNecessaryWarning
                            ? context_.updateHandOver->updateNecessaryWarning()
                            : plainWarning());
  warning_->setVisible(false);
  body.add(warning_);
  forgotPin_ = new kit::WlaPrimaryTextLink(
      {.text = s.loginScreen_forgotPin(), .color = primaryColor(), .onTap = [this] {
         shell::AppLinksServices::handleLinks({.type = shell::AppLinkType::forgotPassword},
                                              context_.localeServices.get());
       }});
  body.add(forgotPin_);
  body.gap(kButtonGap);
  // Starts disabled to match the empty PIN field; onState enables it once the state holds a PIN.
  loginButton_ = new kit::WlaPrimaryButton({.label = s.loginScreen_labelLogin(),
                                            .backgroundColor = primaryColor(),
                                            .labelColor = QColor(Qt::white),
                                            .disabled = true,
                                            .width = std::numeric_limits<double>::infinity(),
                                            .onTap =
                                                [this] {
                                                  dismissInputs();
                                                  login();
                                                },
                                            .clock = context_.clock});
  body.add(loginButton_);
}

void LoginPage::openSettings() {
  dismissInputs();
  if (context_.router == nullptr) return;
  SettingsRouteArgs args;
  args.isLoginFlow = true;
  args.loginBloc = bloc_.data();
  context_.router->push(SettingsRoute(args));
}

void LoginPage::pickUser(const QString& name) {
  // The tenant of the last listed user of that name; none listed: no tenant.
  QString tenant;
  for (const auto& user : bloc_->state().usersList) {
    if (user && user->userId == name) tenant = user->tenantId;
  }
  // The dropdown reports only a name, so the tenant had to be looked up above. Null entries are
  // skipped there.
  bloc_->add(login::UpdateUsernameEvent{name, tenant});
}

// The list's first action adds a user, its second edits the list.
void LoginPage::onListAction(int index) {
  // The list closes while this page is still shown: a covered dropdown would leave its panel over
  // the next screen.
  dismissInputs();
  if (context_.router == nullptr) return;
  // Index 0 is the add action; any other index opens the edit screen. The add flow gets the list
  // from the current state, since the one given to the constructor may be outdated by then.
  if (index == 0) {
    ActivationRouteArgs args;
    args.isAddUserFlow = true;
    args.usersList = bloc_->state().usersList;
    context_.router->push(ActivationRoute(args));
  } else {
    EditUserRouteArgs args;
    args.loginBloc = bloc_.data();
    context_.router->push(EditUserRoute(args));
  }
}

// The subscription is cancelled first so that closing the bloc cannot call onState on a page being
// destroyed. The bloc is still alive here, as child objects are deleted after this body, but the
// pointer is checked in case it was deleted earlier.
LoginPage::~LoginPage() {
  states_.cancel();
  kit::WlaUsernameDropdown::showDialog().setValue(false);
  if (bloc_) bloc_->close();
}

// Does not check for an empty PIN itself: the submit handler tests for it and the button is
// disabled. A new caller has to do the same.
void LoginPage::login() {
  const login::LoginState& state = bloc_->state();
  bloc_->add(login::LoginWithPinEvent{state.safePin, state.selectedUser});
}

void LoginPage::dismissInputs() {
  kit::WlaUsernameDropdown::showDialog().setValue(false);
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

// Also receives clicks that a child widget leaves unhandled, so pressing an empty part of the
// screen closes the list and drops the focus.
void LoginPage::mousePressEvent(QMouseEvent* event) {
  dismissInputs();
  QWidget::mousePressEvent(event);
}

void LoginPage::onState(const login::LoginState& state) {
  // A state with clearPin set empties the field and puts the cursor back for another try.
  // ResetPinStateEvent then answers the request; while the flag stays set, every further state
  // would empty the field again.
  if (state.clearPin) {
    pinField_->field()->clear();
    pinField_->field()->setFocus(Qt::OtherFocusReason);
    bloc_->add(login::ResetPinStateEvent{});
  } else {
    dropdown_->controller()->setText(state.selectedUser.userId);
  }
  // The list follows the state: the user screens shorten it while this page waits below them.
  dropdown_->setUserNames(userIdsOf(state.usersList));
  loginButton_->setDisabled(state.safePin.isEmpty());
  warning_->setVisible(state.updateNecessary);
}

}  // namespace rododez::account
