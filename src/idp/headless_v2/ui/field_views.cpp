#include "idp/headless_v2/ui/field_views.h"

#include "bridge/cx_event_builder/pin_texts.h"

#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/headless_v2_cubit.h"
#include "idp/headless_v2/ui/custom_countdown.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "shell/widgets/inputs/wla_reveal_overlay.h"
#include "shell/widgets/utils/wla_accessibility.h"
#include "shell/widgets/utils/wla_accessible_texts.h"
#include "shell/widgets/utils/wla_font.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace rododez::idp {

namespace {

// ---- the process-wide user-list flag

struct UserListFlag {
  bool open = false;
  platform::Broadcast<bool>* changes = nullptr;
};

UserListFlag& userListFlag() {
  static UserListFlag flag;
  return flag;
}

std::vector<std::function<void(bool)>>& userListObservers() {
  static std::vector<std::function<void(bool)>> observers;
  return observers;
}

// Labels show the server's texts: as plain text, never as markup.
QLabel* makeLabel(const QString& text, double size, int weight, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(shell::wlaFont(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0xFF232935));
  label->setPalette(palette);
  return label;
}

QString nameText(const FormFieldModel& field) { return displayText(field.name); }
QString placeholderText(const FormFieldModel& field) { return displayText(field.placeholder); }

// A field's label is a widget of its own, so assistive technology reads the field by the label's
// visible text (or by `fallback` when the label is empty); never by what the field holds.
void nameAfterLabel(QWidget* control, QLabel* label, const QString& fallback) {
  const QString text = label != nullptr && !label->text().isEmpty() ? label->text() : fallback;
  control->setAccessibleName(text);
  if (label != nullptr) label->setBuddy(control);
}

// An icon inside a text field (the eye, the list opener) is a button of its own: named, and
// reached by Tab like the field; Space presses it.
// A reveal toggle (`reveal`) comes after the form's other controls in the Tab order.
void makeIconReachable(QAction* action, const QString& name, bool reveal = false) {
  action->setText(name);
  for (QObject* object : action->associatedObjects()) {
    if (auto* button = qobject_cast<QToolButton*>(object)) {
      button->setAccessibleName(name);
      button->setFocusPolicy(Qt::TabFocus);
      if (reveal) shell::markRevealToggle(button);
    }
  }
}

// `textShown` false keeps the frame and draws no characters (and no caret): a revealed password's
// clear text is drawn over it instead.
void styleInput(QLineEdit* edit, int height, bool textShown = true) {
  edit->setFixedHeight(height);
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { border: 1px solid #B8C2C0; border-radius: 6px; padding: 0 10px;"
                     " background: white; color: %2; font-size: 14px; }"
                     "QLineEdit:focus { border: 1px solid %1; }"
                     "QLineEdit:disabled { background: #EEF1F0; color: #6B7574; }")
          .arg(primaryColor().name(),
               textShown ? QStringLiteral("#232935") : QStringLiteral("transparent")));
}

// Gives a secret's input one buffer of its own, large enough for its longest text: typing then
// never moves it (a moved buffer would leave what was typed so far behind in freed memory), and
// it is overwritten where it lies when the input goes.
void giveOwnRoom(QLineEdit* edit) {
  QString room;
  room.reserve(edit->maxLength() + 1);
  room.append(edit->text());
  edit->setText(room);
}

// Moves the keyboard focus forward from `from` to the next control that takes it.
void focusForwardFrom(QWidget* from) {
  QWidget* window = from->window();
  if (window != nullptr && window->focusWidget() == nullptr) {
    from->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Show/hide toggles come after every other control.
  QWidget* next = from->nextInFocusChain();
  while (next != nullptr && next != from) {
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisible() &&
        !shell::isRevealToggle(next)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
    next = next->nextInFocusChain();
  }
}

// Runs `action` whenever the driver turns idle (from loading or a popup to neither).
class IdleWatch : public QObject {
 public:
  IdleWatch(HeadlessV2Cubit* driver, QObject* parent, std::function<void()> action)
      : QObject(parent), action_(std::move(action)) {
    if (driver == nullptr) return;
    busy_ = driver->state().isLoading || driver->state().showingPopup;
    subscription_ = driver->listen([this](const HeadlessV2State& state) {
      const bool busy = state.isLoading || state.showingPopup;
      if (busy_ && !busy && action_) action_();
      busy_ = busy;
    });
  }

 private:
  std::function<void()> action_;
  bool busy_ = true;
  platform::Subscription subscription_;
};

// ---- text, password and date inputs

class TextInputView : public QWidget {
 public:
  TextInputView(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                bool obscurable, bool enabled, bool valueMustChange, bool isDate, QWidget* parent)
      : QWidget(parent),
        control_(std::move(control)),
        driver_(context.driver),
        obscurable_(obscurable),
        valueMustChange_(valueMustChange),
        isDate_(isDate) {
    const FormFieldModel& field = control_->field();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString name = nameText(field);
    const bool alwaysLabel = obscurable || isDate;
    QLabel* label = nullptr;
    if (alwaysLabel || !name.isEmpty()) {
      label = makeLabel(name, 13, 500);
      label->setObjectName(QStringLiteral("FieldLabel"));
      layout->addWidget(label);
      layout->addSpacing(isDate ? 9 : 4);
    } else {
      layout->addSpacing(2);
    }
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("FieldInput"));
    edit_->setPlaceholderText(placeholderText(field));
    nameAfterLabel(edit_, label, placeholderText(field));
    const auto maxLength = field.attributes ? field.attributes->maxLength : std::nullopt;
    edit_->setMaxLength(static_cast<int>(maxLength.value_or(99)));
    edit_->setEnabled(enabled);
    edit_->setText(control_->text());
    if (obscurable_) giveOwnRoom(edit_);
    styleInput(edit_, isDate ? 42 : 40);
    if (obscurable_) {
      // The input stays a password field while the text shows: the clear text is drawn over it.
      edit_->setEchoMode(QLineEdit::Password);
      const int height = isDate ? 42 : 40;
      reveal_ = new shell::WlaRevealOverlay(
          edit_,
          {.text = [this] { return edit_->text(); },
           .caret = [this]() -> std::optional<int> {
             if (!edit_->hasFocus()) return std::nullopt;
             return edit_->cursorPosition();
           },
           .lead = kRevealLead,
           .hideField = [this, height](bool hidden) { styleInput(edit_, height, !hidden); },
           .background = QColor(Qt::white),
           .backgroundInset = 1},
          this);
      edit_->installEventFilter(this);
      // Crossed-out while hidden, open while the text shows.
      eye_ = edit_->addAction(svgIcon(icons::eyeClosed(), QColor(0xFF6B7574)),
                              QLineEdit::TrailingPosition);
      eye_->setObjectName(QStringLiteral("RevealAction"));
      makeIconReachable(eye_, shell::wlaAccessibleText(shell::WlaAccessibleText::show), true);
      QObject::connect(eye_, &QAction::triggered, edit_, [this] {
        passwordVisible_ = !passwordVisible_;
        reveal_->setFont(edit_->font());
        reveal_->setRevealed(passwordVisible_);
        reveal_->raise();
        eye_->setIcon(
            svgIcon(passwordVisible_ ? icons::eyeOpen() : icons::eyeClosed(), QColor(0xFF6B7574)));
        makeIconReachable(
            eye_,
            shell::wlaAccessibleText(passwordVisible_ ? shell::WlaAccessibleText::hide
                                                      : shell::WlaAccessibleText::show),
            true);
      });
    }
    layout->addWidget(edit_);
    QObject::connect(edit_, &QLineEdit::textEdited, edit_,
                     [this](const QString& text) { onEdited(text); });
    // Enter in the form's last input submits it, as the desktop's forms do; elsewhere it moves on.
    const bool submits = control_->index() == context.lastInputIndex && context.submitForm;
    QObject::connect(edit_, &QLineEdit::returnPressed, edit_,
                     [this, submits, submitForm = context.submitForm] {
                       if (!submits || !submitForm()) focusForwardFrom(edit_);
                     });
    reportFill();
    if (control_->index() == context.focusIndex) {
      new IdleWatch(driver_, this, [this] {
        if (obscurable_) {
          edit_->setFocus(Qt::OtherFocusReason);
        } else if (!isDate_) {
          focusForwardFrom(edit_);
        }
      });
    }
  }

  ~TextInputView() override {
    // A password's text is overwritten where the input holds it (its control shares it).
    if (obscurable_) {
      QString typed = edit_->text();
      bridge::overwrite(typed);
    }
  }

  [[nodiscard]] QLineEdit* edit() const { return edit_; }
  [[nodiscard]] shell::WlaRevealOverlay* revealOverlay() const { return reveal_; }

 protected:
  // The clear text of a revealed password lies over the input's text area, clear of the eye.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && reveal_ != nullptr) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
          reveal_->setGeometry(edit_->geometry().adjusted(0, 0, -kRevealIconRoom, 0));
          break;
        case QEvent::KeyPress:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::InputMethod: reveal_->update(); break;
        default: break;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  static constexpr int kRevealLead = 11;      // the input's border and padding
  static constexpr int kRevealIconRoom = 32;  // the eye at the end

  void onEdited(const QString& text) {
    const FormFieldModel& field = control_->field();
    QString processed = text;
    // Text and password inputs let only the allowed characters through; every input applies the
    // mask.
    if (!isDate_)
      processed =
          filterInput(processed, field.attributes ? field.attributes->allowedChars : std::nullopt);
    processed = applyMask(processed, field.attributes ? field.attributes->mask : std::nullopt);
    if (processed != text) {
      const int cursor = edit_->cursorPosition();
      const bool atEnd = cursor >= text.size();
      // The input's old buffer is overwritten once replaced, and the new one has room to grow.
      QString replaced = obscurable_ ? edit_->text() : QString();
      if (obscurable_) {
        QString roomy;
        roomy.reserve(edit_->maxLength() + 1);
        roomy.append(processed);
        bridge::wipe(processed);
        processed = std::move(roomy);
      }
      edit_->setText(processed);
      bridge::overwrite(replaced);
      // Typing at the end goes on after what the mask put in.
      edit_->setCursorPosition(atEnd ? static_cast<int>(processed.size())
                                     : std::min<int>(cursor, static_cast<int>(processed.size())));
    }
    control_->setText(processed);
    reportFill();
  }

  void reportFill() {
    const FormFieldModel& field = control_->field();
    if (driver_ == nullptr || !field.key || field.isOptional()) return;
    const QString input = edit_->text();
    bool filled = !input.isEmpty();
    if (filled && valueMustChange_) filled = input.trimmed() != field.value.value_or(QString());
    driver_->updateFieldFillData(*field.key, filled);
  }

  std::shared_ptr<FieldWidget> control_;
  HeadlessV2Cubit* driver_;
  QLineEdit* edit_ = nullptr;
  QAction* eye_ = nullptr;
  shell::WlaRevealOverlay* reveal_ = nullptr;
  bool obscurable_;
  bool valueMustChange_;
  bool isDate_;
  bool passwordVisible_ = false;
};

// ---- the one-time-password control

// The code input: one box per digit, drawn over a line edit that does the typing.
class DigitBoxes : public QLineEdit {
 public:
  DigitBoxes(int count, QWidget* parent) : QLineEdit(parent), count_(count) {
    // The boxes draw the digits themselves. A line edit that shows its text keeps a second copy of
    // it for its own layout, out of our reach; masked, that copy holds only the mask, and the code
    // is overwritten where the input holds it when the control goes.
    setEchoMode(QLineEdit::Password);
    setMaxLength(count);
    giveOwnRoom(this);
    setFixedSize(count * 44 + (count - 1) * 8, 52);
    setFrame(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), pageBackgroundColor());
    const QString digits = text();
    painter.setFont(shell::wlaFont(22, 600));
    for (int i = 0; i < count_; ++i) {
      const QRectF box(i * 52.0 + 1, 1, 42, 50);
      const bool current =
          hasFocus() && i == std::min<int>(static_cast<int>(digits.size()), count_ - 1);
      painter.setPen(QPen(current ? primaryColor() : QColor(0xFFB8C2C0), current ? 2 : 1));
      painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xFFEEF1F0));
      painter.drawRoundedRect(box, 6, 6);
      if (i < digits.size()) {
        painter.setPen(QColor(0xFF232935));
        painter.drawText(box, Qt::AlignCenter, digits.mid(i, 1));
      }
    }
  }

 private:
  int count_;
};

class OtpView : public QWidget {
 public:
  OtpView(std::shared_ptr<OtpFieldWidget> control, const FieldViewContext& context, QWidget* parent)
      : QWidget(parent), control_(std::move(control)), context_(context) {
    control_->setDriver(context_.driver);
    const FormFieldModel& field = control_->field();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = makeLabel(placeholderText(field), 13, 500);
    label->setObjectName(QStringLiteral("FieldLabel"));
    layout->addWidget(label);
    if (field.attributes && field.attributes->actionButton) {
      layout->addSpacing(16);
      const ButtonModel button = *field.attributes->actionButton;
      const QString text = displayText(button.text);
      auto handler = UiHelper::onTapForAction(button, context_.popTop, context_.driver);
      auto* link = makeTextButton(text.isEmpty() ? QStringLiteral("Button") : text, handler);
      link->setObjectName(QStringLiteral("OtpActionButton"));
      layout->addWidget(link, 0, Qt::AlignLeft);
    }
    layout->addSpacing(26);
    digits_ = new DigitBoxes(control_->digitCount(), this);
    digits_->setObjectName(QStringLiteral("OtpInput"));
    nameAfterLabel(digits_, label, placeholderText(field));
    digits_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), digits_));
    layout->addWidget(digits_, 0, Qt::AlignHCenter);
    QObject::connect(digits_, &QLineEdit::textEdited, digits_,
                     [this](const QString& text) { control_->onCodeChanged(text); });
    layout->addSpacing(14);
    resendArea_ = new QWidget(this);
    resendArea_->setObjectName(QStringLiteral("OtpResendArea"));
    auto* resendLayout = new QHBoxLayout(resendArea_);
    resendLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(resendArea_, 0, Qt::AlignHCenter);
    validity_ = new QWidget(this);
    validity_->setFixedHeight(0);
    layout->addWidget(validity_);
    if (context_.driver != nullptr) {
      apply(context_.driver->state());
      subscription_ =
          context_.driver->listen([this](const HeadlessV2State& state) { apply(state); });
      new IdleWatch(context_.driver, this, [this] { digits_->setFocus(Qt::OtherFocusReason); });
    }
  }

  ~OtpView() override {
    // The code is overwritten where the input holds it (its control shares it).
    QString code = digits_->text();
    bridge::overwrite(code);
  }

  [[nodiscard]] QLineEdit* digits() const { return digits_; }

 private:
  enum class ResendForm { none, button, timer, disabled };

  void apply(const HeadlessV2State& state) {
    digits_->setEnabled(!state.otpDisabled && !state.otpExpired);
    ResendForm form = ResendForm::none;
    if (!state.isLoading) {
      form = state.showOtpResendButton ? ResendForm::button
             : !state.otpDisabled      ? ResendForm::timer
                                       : ResendForm::disabled;
    }
    if (form != resendForm_) {
      resendForm_ = form;
      rebuildResend(state);
    }
    const bool validityShown = !state.isLoading && !state.otpDisabled;
    if (validityShown && session_ == nullptr) {
      const FormFieldModel& field = control_->field();
      int start = state.otpSessionRemTime != 0
                      ? state.otpSessionRemTime
                      : static_cast<int>(
                            field.attributes ? field.attributes->otpExpiry.value_or(300) : 300);
      if (state.otpExpired) start = 0;
      session_ = new CustomCountdown({.seconds = start,
                                      .builder =
                                          [this](int remaining) {
                                            control_->rememberValiditySeconds(remaining);
                                            return QString();
                                          },
                                      .onFinished =
                                          [this] {
                                            if (context_.driver != nullptr)
                                              context_.driver->sessionExpired();
                                            digits_->clear();
                                            control_->setText(QString());
                                          },
                                      .timerName = QStringLiteral("Session"),
                                      .clock = context_.clock},
                                     validity_);
      session_->hide();
    } else if (!validityShown && session_ != nullptr) {
      delete session_;
      session_ = nullptr;
    }
  }

  void rebuildResend(const HeadlessV2State& state) {
    auto* layout = resendArea_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    const FormFieldModel& field = control_->field();
    const std::optional<ResendCodeModel> resend =
        field.attributes ? field.attributes->resendCodeModel : std::nullopt;
    const QString timerText = resend && resend->resendTimerText
                                  ? displayText(resend->resendTimerText)
                                  : QStringLiteral("Resend code in ");
    switch (resendForm_) {
      case ResendForm::none: return;
      case ResendForm::button: {
        QString text =
            resend && resend->resendButtonText ? displayText(resend->resendButtonText) : QString();
        if (text.isEmpty()) text = QStringLiteral("Resend Code");
        auto* button = makeTextButton(text, [this] { control_->requestResend(); });
        button->setObjectName(QStringLiteral("OtpResendButton"));
        layout->addWidget(button);
        return;
      }
      case ResendForm::timer: {
        const int start = state.otpResendRemTime != 0
                              ? state.otpResendRemTime
                              : static_cast<int>(resend ? resend->timer.value_or(90) : 90);
        layout->addWidget(makeLabel(timerText, 13, 400));
        auto* countdown = new CustomCountdown({.seconds = start,
                                               .builder =
                                                   [this](int remaining) {
                                                     control_->rememberResendSeconds(remaining);
                                                     return formatRemaining(remaining);
                                                   },
                                               .onFinished =
                                                   [this] {
                                                     if (context_.driver != nullptr)
                                                       context_.driver->enableResendButton();
                                                   },
                                               .timerName = QStringLiteral("Resend"),
                                               .clock = context_.clock});
        countdown->setFont(shell::wlaFont(13, 600));
        layout->addWidget(countdown);
        return;
      }
      case ResendForm::disabled: {
        auto* countdown = new CustomCountdown({.seconds = state.otpDisabledRemTime,
                                               .builder =
                                                   [this, timerText](int remaining) {
                                                     control_->rememberResendSeconds(remaining);
                                                     return timerText + QLatin1Char(' ') +
                                                            formatRemaining(remaining);
                                                   },
                                               .onFinished =
                                                   [this] {
                                                     if (context_.driver != nullptr)
                                                       context_.driver->enableResendButton();
                                                   },
                                               .timerName = QStringLiteral("Disable"),
                                               .clock = context_.clock});
        countdown->setFont(shell::wlaFont(13, 600));
        layout->addWidget(countdown);
        return;
      }
    }
  }

  std::shared_ptr<OtpFieldWidget> control_;
  FieldViewContext context_;
  QLineEdit* digits_ = nullptr;
  QWidget* resendArea_ = nullptr;
  QWidget* validity_ = nullptr;
  CustomCountdown* session_ = nullptr;
  ResendForm resendForm_ = ResendForm::none;
  platform::Subscription subscription_;
};

// ---- button, display text, symbol, checkbox

class ButtonFieldView : public QWidget {
 public:
  ButtonFieldView(std::shared_ptr<ButtonFieldWidget> control, const FieldViewContext& context,
                  QWidget* parent)
      : QWidget(parent), control_(std::move(control)), context_(context) {
    const ButtonModel button = control_->buttonModel();
    QString label = displayText(button.text);
    if (label.isEmpty()) label = QStringLiteral("Button");
    handler_ =
        UiHelper::onTapForAction(button, context_.popTop, context_.driver, &control_->field());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (control_->field().value == QStringLiteral("outlined")) {
      filled_ = new CustomButton(label, primaryColor(), [this] {
        if (enabled_ && handler_) handler_();
      });
      filled_->setObjectName(QStringLiteral("ButtonFieldFilled"));
      layout->addWidget(filled_, 0, Qt::AlignHCenter);
      submits_ = button.action == ButtonAction::submit;
      if (context_.driver != nullptr) {
        apply(context_.driver->state());
        subscription_ =
            context_.driver->listen([this](const HeadlessV2State& state) { apply(state); });
      }
    } else {
      layout->addSpacing(9);
      auto* link = makeTextButton(label, [this] {
        if (handler_) handler_();
      });
      link->setObjectName(QStringLiteral("ButtonFieldLink"));
      layout->addWidget(link, 0, Qt::AlignHCenter);
    }
  }

 private:
  void apply(const HeadlessV2State& state) {
    enabled_ = !state.isLoading && !(submits_ && !state.isNextButtonEnabled);
    filled_->setEnabled(enabled_);
    filled_->update();
  }

  std::shared_ptr<ButtonFieldWidget> control_;
  FieldViewContext context_;
  UiHelper::Handler handler_;
  CustomButton* filled_ = nullptr;
  bool submits_ = false;
  bool enabled_ = true;
  platform::Subscription subscription_;
};

class CheckboxView : public QWidget {
 public:
  CheckboxView(std::shared_ptr<CheckboxFieldWidget> control, QWidget* parent)
      : QWidget(parent), control_(std::move(control)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString name = nameText(control_->field());
    if (!control_->field().name) name = QStringLiteral("Checkbox");
    QLabel* label = makeLabel(name, 13, 500);
    layout->addWidget(label, 1);
    auto* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("FieldCheckbox"));
    nameAfterLabel(box, label, name);
    box->setChecked(control_->ticked());
    QObject::connect(box, &QCheckBox::toggled, box,
                     [this](bool ticked) { control_->setTicked(ticked); });
    layout->addWidget(box);
  }

 private:
  std::shared_ptr<CheckboxFieldWidget> control_;
};

// ---- the user-name control and its list

class UsernameDropdown : public QWidget {
 public:
  UsernameDropdown(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                   QWidget* parent)
      : QWidget(parent), control_(std::move(control)), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString name = nameText(control_->field());
    QLabel* label = nullptr;
    if (!name.isEmpty()) {
      label = makeLabel(name, 13, 500);
      label->setObjectName(QStringLiteral("FieldLabel"));
      layout->addWidget(label);
      layout->addSpacing(4);
    } else {
      layout->addSpacing(2);
    }
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("UsernameField"));
    field_->setReadOnly(true);
    field_->setText(control_->text());
    // Without a label the field is read by the chosen user, as the list shows it.
    nameAfterLabel(field_, label, control_->text());
    styleInput(field_, 40);
    auto* expand =
        field_->addAction(svgIcon(icons::expand(), primaryColor()), QLineEdit::TrailingPosition);
    makeIconReachable(expand, shell::wlaAccessibleText(shell::WlaAccessibleText::show));
    QObject::connect(expand, &QAction::triggered, field_, [] { setUserListOpen(!userListOpen()); });
    field_->installEventFilter(this);
    layout->addWidget(field_);
    observer_ = userListObservers().size();
    userListObservers().push_back([guard = QPointer<UsernameDropdown>(this)](bool open) {
      if (guard) guard->onFlag(open);
    });
    if (context_.driver != nullptr && control_->index() == context_.focusIndex) {
      new IdleWatch(context_.driver, this, [this] { focusForwardFrom(field_); });
    }
  }

  ~UsernameDropdown() override {
    userListObservers()[observer_] = nullptr;
    delete list_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_ && event->type() == QEvent::MouseButtonRelease) {
      setUserListOpen(!userListOpen());
      return true;
    }
    // By keyboard the field opens and closes the list as a tap does.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
          key == Qt::Key_Down) {
        setUserListOpen(!userListOpen());
        return true;
      }
      if (key == Qt::Key_Escape && userListOpen()) {
        setUserListOpen(false);
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  void onFlag(bool open) {
    if (!isVisible()) return;
    if (open && list_ == nullptr) {
      showList();
    } else if (!open && list_ != nullptr) {
      // Closed from one of its own rows: it goes once that tap is over.
      list_->hide();
      list_->deleteLater();
      list_ = nullptr;
    }
  }

  void showList() {
    QWidget* window = this->window();
    list_ = new QFrame(window);
    list_->setObjectName(QStringLiteral("UserList"));
    list_->setStyleSheet(QStringLiteral(
        "QFrame#UserList { background: white; border: 1px solid #D5DBDA; border-radius: 8px; }"));
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    auto* users = new QWidget;
    auto* userColumn = new QVBoxLayout(users);
    userColumn->setContentsMargins(0, 0, 0, 0);
    const QStringList emails =
        context_.driver != nullptr ? context_.driver->users() : QStringList{};
    const QString current =
        context_.driver != nullptr ? context_.driver->userEmail().value_or(QString()) : QString();
    for (const QString& email : emails) {
      auto* row = makeTextButton(
          email + (email == current ? QStringLiteral("  ✓") : QString()), [this, email] {
            if (context_.driver != nullptr && context_.driver->onUserPicked()) {
              context_.driver->onUserPicked()(email);
            }
            setUserListOpen(false);
          });
      row->setObjectName(QStringLiteral("UserRow"));
      row->setIcon(svgIcon(icons::person(), QColor(0xFF232935), 18));
      row->setStyleSheet(row->styleSheet() +
                         QStringLiteral("QPushButton { text-align: left; color: #232935; }"));
      userColumn->addWidget(row);
    }
    if (emails.size() > 3) {
      auto* scroll = new QScrollArea;
      scroll->setObjectName(QStringLiteral("UserListScroll"));
      scroll->setFocusPolicy(Qt::NoFocus);  // the rows inside are the stops
      scroll->setWidget(users);
      scroll->setWidgetResizable(true);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setFixedHeight(180);
      column->addWidget(scroll);
    } else {
      column->addWidget(users);
    }
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* add = makeTextButton(QStringLiteral("Add new user"), [this] {
      if (context_.driver != nullptr && context_.driver->onAddUser())
        context_.driver->onAddUser()();
      setUserListOpen(false);
    });
    add->setObjectName(QStringLiteral("AddUserRow"));
    add->setIcon(svgIcon(icons::plus(), primaryColor(), 18));
    column->addWidget(add, 0, Qt::AlignLeft);
    auto* remove = makeTextButton(QStringLiteral("Remove User"), [this] {
      if (context_.driver != nullptr && context_.driver->onRemoveUserTap())
        context_.driver->onRemoveUserTap()();
      setUserListOpen(false);
    });
    remove->setObjectName(QStringLiteral("RemoveUserRow"));
    remove->setIcon(svgIcon(icons::edit(), primaryColor(), 18));
    column->addWidget(remove, 0, Qt::AlignLeft);
    const QPoint below = field_->mapTo(window, QPoint(0, field_->height() + 5));
    const int width = static_cast<int>(window->width() * 0.85);
    list_->setFixedWidth(width);
    list_->adjustSize();
    list_->resize(width, std::min(list_->sizeHint().height(), 250));
    list_->move(std::max(0, (window->width() - width) / 2), below.y());
    list_->raise();
    list_->show();
  }

  std::shared_ptr<FieldWidget> control_;
  FieldViewContext context_;
  QLineEdit* field_ = nullptr;
  QPointer<QFrame> list_;
  std::size_t observer_ = 0;
};

}  // namespace

int firstInputIndex(const std::vector<std::shared_ptr<FieldWidget>>& controls) {
  for (std::size_t i = 0; i < controls.size(); ++i) {
    switch (controls[i]->kind()) {
      case JsonFormFieldType::textField:
      case JsonFormFieldType::changeTextField:
      case JsonFormFieldType::password:
      case JsonFormFieldType::username: return controls[i]->index();
      default: break;
    }
  }
  return -1;
}

int lastInputIndex(const std::vector<std::shared_ptr<FieldWidget>>& controls) {
  for (std::size_t i = controls.size(); i-- > 0;) {
    switch (controls[i]->kind()) {
      case JsonFormFieldType::textField:
      case JsonFormFieldType::changeTextField:
      case JsonFormFieldType::password:
      case JsonFormFieldType::date: return controls[i]->index();
      default: break;
    }
  }
  return -1;
}

bool userListOpen() { return userListFlag().open; }

void setUserListOpen(bool open) {
  if (userListFlag().open == open) return;
  userListFlag().open = open;
  const auto observers = userListObservers();
  for (const auto& observer : observers) {
    if (observer) observer(open);
  }
}

QString filterInput(const QString& text, const std::optional<QString>& allowedChars) {
  if (!allowedChars || allowedChars->isEmpty()) return text;
  const QRegularExpression pattern(*allowedChars);
  if (!pattern.isValid()) return text;
  QString out;
  auto matches = pattern.globalMatch(text);
  while (matches.hasNext()) out += matches.next().captured(0);
  return out;
}

QString applyMask(const QString& text, const std::optional<QString>& mask) {
  if (!mask || mask->isEmpty()) return text;
  // The characters the user typed: everything but the mask's own literals at their places.
  QString raw;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i < mask->size() && mask->at(i) != QLatin1Char('#') && text.at(i) == mask->at(i)) continue;
    if (text.at(i).isDigit()) raw.append(text.at(i));
  }
  QString out;
  qsizetype next = 0;
  for (const QChar m : *mask) {
    if (next >= raw.size()) break;
    if (m == QLatin1Char('#')) {
      out.append(raw.at(next++));
    } else {
      out.append(m);
    }
  }
  return out;
}

QWidget* createFieldView(const std::shared_ptr<FieldWidget>& control,
                         const FieldViewContext& context, QWidget* parent) {
  QWidget* view = nullptr;
  switch (control->kind()) {
    case JsonFormFieldType::textField:
    case JsonFormFieldType::changeTextField: {
      auto text = std::static_pointer_cast<TextFieldWidget>(control);
      view = new TextInputView(control, context, false, text->editable(), text->valueMustChange(),
                               false, parent);
      break;
    }
    case JsonFormFieldType::password:
      view = new TextInputView(control, context, true, true, false, false, parent);
      break;
    case JsonFormFieldType::date:
      view = new TextInputView(control, context, false, true, false, true, parent);
      break;
    case JsonFormFieldType::otp:
      view = new OtpView(std::static_pointer_cast<OtpFieldWidget>(control), context, parent);
      break;
    case JsonFormFieldType::button:
      view = new ButtonFieldView(std::static_pointer_cast<ButtonFieldWidget>(control), context,
                                 parent);
      break;
    case JsonFormFieldType::displayText: {
      auto* wrap = new QWidget(parent);
      auto* layout = new QVBoxLayout(wrap);
      layout->setContentsMargins(0, 0, 0, 0);
      auto* label = makeLabel(nameText(control->field()), 14, 400);
      label->setObjectName(QStringLiteral("DisplayText"));
      layout->addWidget(label);
      layout->addSpacing(2);
      view = wrap;
      break;
    }
    case JsonFormFieldType::symbol: {
      auto* wrap = new QWidget(parent);
      auto* layout = new QVBoxLayout(wrap);
      layout->setContentsMargins(0, 4, 0, 4);
      auto* label = makeLabel(QStringLiteral("Delete Account?"), 18, 700);
      label->setObjectName(QStringLiteral("SymbolText"));
      label->setAlignment(Qt::AlignCenter);
      layout->addWidget(label);
      view = wrap;
      break;
    }
    case JsonFormFieldType::username: view = new UsernameDropdown(control, context, parent); break;
    case JsonFormFieldType::checkbox:
      view = new CheckboxView(std::static_pointer_cast<CheckboxFieldWidget>(control), parent);
      break;
    case JsonFormFieldType::buttonWithBiometric:
    case JsonFormFieldType::biometric: view = new QWidget(parent); break;
  }
  view->setProperty("fieldKind", toString(control->kind()));
  return view;
}

}  // namespace rododez::idp
