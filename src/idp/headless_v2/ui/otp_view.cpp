/*
 * Draws the one-time code field and keeps it in step with the form's driver. Typed digits go from
 * the boxes to the shared control, while each driver state passes through apply(), which locks or
 * unlocks the boxes, picks what the resend row shows and starts or drops the hidden session
 * countdown. The countdowns report back: each tick is remembered by the control, and their ends
 * tell the driver that the session has expired or that a resend may be offered. The child widgets
 * must exist before the first apply(), which uses them without checks.
 */
#include "idp/headless_v2/ui/otp_view.h"

#include "bridge/cx_event_builder/pin_texts.h"
#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/custom_countdown.h"
#include "idp/headless_v2/ui/field_view_parts.h"
#include "kit/utils/wla_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace rododez::idp::field_view {

namespace {

// The code boxes and the gaps around them.
constexpr int kDigitBoxWidth = 44;
constexpr int kDigitBoxGap = 8;
constexpr int kDigitBoxHeight = 52;
constexpr int kActionButtonGap = 16;  // between the label and the action button
constexpr int kDigitsGap = 26;        // above the boxes
constexpr int kResendGap = 14;        // between the boxes and the resend line

// The code input: one box per digit, drawn over a line edit that does the typing.
class DigitBoxes : public QLineEdit {
 public:
  DigitBoxes(int count, QWidget* parent) : QLineEdit(parent), count_(count) {
    // The boxes draw the digits themselves. A line edit that shows its text keeps a second copy of
    // it for its own layout, out of our reach; masked, that copy holds only the mask, and the code
    // is overwritten where the input holds it when the control goes.
    setEchoMode(QLineEdit::Password);
    // Bounds pasted as well as typed text, so there is never a digit without a box.
    setMaxLength(count);
    giveOwnRoom(this);
    // Gaps lie only between boxes: six digits take 6 * 44 + 5 * 8 = 304 px.
    setFixedSize(count * kDigitBoxWidth + (count - 1) * kDigitBoxGap, kDigitBoxHeight);
    setFrame(false);
  }

 protected:
  // Replaces the line edit's own painting entirely, so neither its mask characters nor its cursor
  // appear; the highlighted box stands in for the cursor.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), pageBackgroundColor());
    // text() gives the real digits even in password mode; displayText() would give the mask.
    const QString digits = text();
    painter.setFont(kit::wlaFont(22, 600));
    for (int i = 0; i < count_; ++i) {
      // Each box lies 1 px inside its cell, so its pen is not cut at the edges.
      const QRectF box(i * double(kDigitBoxWidth + kDigitBoxGap) + 1, 1, kDigitBoxWidth - 2,
                       kDigitBoxHeight - 2);
      // The highlighted box is the next one to fill: with two of six digits entered it is index 2.
      // A full code would give index 6, so the cap keeps the highlight on the last box, index 5.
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
  // The label is made before the boxes because they take their accessible name from it. Without a
  // driver apply() never runs: the boxes stay enabled, and the resend row and session countdown
  // stay empty.
  OtpView(std::shared_ptr<OtpFieldWidget> control, const FieldViewContext& context, QWidget* parent)
      : QWidget(parent), control_(std::move(control)), context_(context) {
    control_->setDriver(context_.driver);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = makeFieldLabel(placeholderText(control_->field()));
    layout->addWidget(label);
    addActionButton(layout);
    layout->addSpacing(kDigitsGap);
    addDigits(layout, label);
    layout->addSpacing(kResendGap);
    addResendArea(layout);
    if (context_.driver != nullptr) {
      // The current state is applied by hand first, so the view is right before any later change
      // arrives.
      apply(context_.driver->state());
      subscription_ =
          context_.driver->listen([this](const HeadlessV2State& state) { apply(state); });
      new IdleWatch(context_.driver, this, [this] { digits_->setFocus(Qt::OtherFocusReason); });
    }
  }

  // The boxes can still be read here: as a child widget they are deleted by the QWidget base
  // destructor, which runs after this body.
  ~OtpView() override {
    // The code is overwritten where the input holds it (its control shares it).
    QString code = digits_->text();
    bridge::overwrite(code);
  }

  [[nodiscard]] QLineEdit* digits() const { return digits_; }

 private:
  // What the resend row holds: nothing while loading, the button, the wait before a resend may be
  // asked for, or the wait while code entry is disabled.
  enum class ResendForm { none, button, timer, disabled };

  // The field's own action, as a link below its label, when it has one.
  void addActionButton(QVBoxLayout* layout) {
    const FormFieldModel& field = control_->field();
    if (!field.attributes || !field.attributes->actionButton) return;
    layout->addSpacing(kActionButtonGap);
    const ButtonModel button = *field.attributes->actionButton;
    const QString text = displayText(button.text);
    auto handler = UiHelper::onTapForAction(button, context_.popTop, context_.driver);
    // An empty text from the server falls back to a fixed word, so the link stays visible and can
    // be pressed.
    auto* link = makeTextButton(text.isEmpty() ? QStringLiteral("Button") : text, handler);
    link->setObjectName(QStringLiteral("OtpActionButton"));
    layout->addWidget(link, 0, Qt::AlignLeft);
  }

  // The code boxes, read by the field's label; they take digits only.
  void addDigits(QVBoxLayout* layout, QLabel* label) {
    digits_ = new DigitBoxes(control_->digitCount(), this);
    digits_->setObjectName(QStringLiteral("OtpInput"));
    nameAfterLabel(digits_, label, placeholderText(control_->field()));
    // The validator matches the whole text, so "12a" is refused, and the star admits the empty
    // text, so the code can be erased completely.
    digits_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), digits_));
    layout->addWidget(digits_, 0, Qt::AlignHCenter);
    // textEdited comes only from the user's edits, not from setText() or clear(), so code that
    // changes the boxes itself must update the control too.
    QObject::connect(digits_, &QLineEdit::textEdited, digits_,
                     [this](const QString& text) { control_->onCodeChanged(text); });
  }

  // The row that rebuildResend() fills, and the holder of the session's hidden countdown.
  void addResendArea(QVBoxLayout* layout) {
    resendArea_ = new QWidget(this);
    resendArea_->setObjectName(QStringLiteral("OtpResendArea"));
    auto* resendLayout = new QHBoxLayout(resendArea_);
    resendLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(resendArea_, 0, Qt::AlignHCenter);
    validity_ = new QWidget(this);
    // Zero height, so the holder takes no room at the end of the column.
    validity_->setFixedHeight(0);
    layout->addWidget(validity_);
  }

  // Runs for every driver state, including those that change nothing here, so widgets are rebuilt
  // only when what they show changes.
  void apply(const HeadlessV2State& state) {
    digits_->setEnabled(!state.otpDisabled && !state.otpExpired);
    ResendForm form = ResendForm::none;
    if (!state.isLoading) {
      // The button wins over the disabled state: when both flags are set, the button is shown.
      form = state.showOtpResendButton ? ResendForm::button
             : !state.otpDisabled      ? ResendForm::timer
                                       : ResendForm::disabled;
    }
    // Rebuilding makes a new countdown from the state's seconds. Doing it on every state would
    // restart a running count, so a state that keeps the same form leaves it alone.
    if (form != resendForm_) {
      resendForm_ = form;
      rebuildResend(state);
    }
    const bool validityShown = !state.isLoading && !state.otpDisabled;
    if (validityShown && session_ == nullptr) {
      const FormFieldModel& field = control_->field();
      // Zero remaining time means none was given. With 120 s remaining the count starts at 120
      // whatever the field's expiry; with 0 and an expiry of 180 it starts at 180, and with
      // neither at 300.
      int start = state.otpSessionRemTime != 0
                      ? state.otpSessionRemTime
                      : static_cast<int>(
                            field.attributes ? field.attributes->otpExpiry.value_or(300) : 300);
      // Must follow the fallback above, which would otherwise give an expired session its full
      // time again.
      if (state.otpExpired) start = 0;
      session_ = new CustomCountdown({.seconds = start,
                                      .builder =
                                          [this](int remaining) {
                                            // The tick is wanted only for this record; the text is
                                            // empty because the countdown is never shown.
                                            control_->rememberValiditySeconds(remaining);
                                            return QString();
                                          },
                                      .onFinished =
                                          [this] {
                                            if (context_.driver != nullptr)
                                              context_.driver->sessionExpired();
                                            digits_->clear();
                                            // Clearing the boxes does not emit textEdited, so the
                                            // control's copy of the code is emptied separately.
                                            control_->setText(QString());
                                          },
                                      .timerName = QStringLiteral("Session"),
                                      .clock = context_.clock},
                                     validity_);
      session_->hide();
    } else if (!validityShown && session_ != nullptr) {
      // Loading or disabling ends the count. The null pointer lets the next valid state start a
      // new one from the time it carries.
      delete session_;
      session_ = nullptr;
    }
  }

  void rebuildResend(const HeadlessV2State& state) {
    auto* layout = resendArea_->layout();
    // takeAt() hands over the layout item, which does not own its widget, so both are deleted, the
    // widget first because it is reached through the item.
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
        // Covers both a missing text and one that is present but empty.
        if (text.isEmpty()) text = QStringLiteral("Resend Code");
        auto* button = makeTextButton(text, [this] { control_->requestResend(); });
        button->setObjectName(QStringLiteral("OtpResendButton"));
        layout->addWidget(button);
        return;
      }
      case ResendForm::timer: {
        // The same rule as for the session: the state's time if not zero, then the field's timer,
        // then 90 s.
        const int start = state.otpResendRemTime != 0
                              ? state.otpResendRemTime
                              : static_cast<int>(resend ? resend->timer.value_or(90) : 90);
        layout->addWidget(makeLabel(timerText, kLabelFontSize, QFont::Normal));
        layout->addWidget(resendCountdown(start, QString(), QStringLiteral("Resend")));
        return;
      }
      case ResendForm::disabled: {
        // The wording goes in as the countdown's lead, so one widget shows text and time together.
        // The time comes from the state alone, with no default.
        layout->addWidget(resendCountdown(state.otpDisabledRemTime, timerText + QLatin1Char(' '),
                                          QStringLiteral("Disable")));
        return;
      }
    }
  }

  // Counts down to the moment a new code may be asked for, `lead` before the time left; the
  // resend button comes when it ends.
  QWidget* resendCountdown(int seconds, const QString& lead, const QString& timerName) {
    auto* countdown = new CustomCountdown({.seconds = seconds,
                                           .builder =
                                               [this, lead](int remaining) {
                                                 control_->rememberResendSeconds(remaining);
                                                 return lead + formatRemaining(remaining);
                                               },
                                           .onFinished =
                                               [this] {
                                                 if (context_.driver != nullptr)
                                                   context_.driver->enableResendButton();
                                               },
                                           .timerName = timerName,
                                           .clock = context_.clock});
    countdown->setFont(kit::wlaFont(kLabelFontSize, QFont::DemiBold));
    return countdown;
  }

  std::shared_ptr<OtpFieldWidget> control_;
  FieldViewContext context_;
  QLineEdit* digits_ = nullptr;
  QWidget* resendArea_ = nullptr;
  QWidget* validity_ = nullptr;
  // Non-null only while the session is being counted; apply() uses this to avoid starting a second
  // count.
  CustomCountdown* session_ = nullptr;
  // Starts as none to match the empty row, so a first state that is loading rebuilds nothing.
  ResendForm resendForm_ = ResendForm::none;
  // Declared last, so it is destroyed before the other members and before the child widgets that
  // apply() touches.
  platform::Subscription subscription_;
};

}  // namespace

// The parent owns the view; with a null parent the caller does.
QWidget* makeOtpView(std::shared_ptr<OtpFieldWidget> control, const FieldViewContext& context,
                     QWidget* parent) {
  return new OtpView(std::move(control), context, parent);
}

}  // namespace rododez::idp::field_view
