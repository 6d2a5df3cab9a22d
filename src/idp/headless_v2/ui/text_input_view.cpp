#include "idp/headless_v2/ui/text_input_view.h"

#include "bridge/cx_event_builder/pin_texts.h"
#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/field_view_parts.h"
#include "idp/headless_v2/ui/idp_icons.h"
#include "kit/inputs/wla_reveal_overlay.h"
#include "kit/utils/wla_accessible_texts.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace rododez::idp::field_view {

namespace {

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* label = addLabel(layout);
    addInput(layout, label, enabled);
    connectInput(context);
  }

  // The field's name above the input: always for a password or a date, else when it has one.
  QLabel* addLabel(QVBoxLayout* layout) {
    const QString name = nameText(control_->field());
    if (!obscurable_ && !isDate_ && name.isEmpty()) {
      layout->addSpacing(kUnlabelledLead);
      return nullptr;
    }
    QLabel* label = makeFieldLabel(name);
    layout->addWidget(label);
    layout->addSpacing(isDate_ ? kDateLabelGap : kLabelGap);
    return label;
  }

  void addInput(QVBoxLayout* layout, QLabel* label, bool enabled) {
    const FormFieldModel& field = control_->field();
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("FieldInput"));
    edit_->setPlaceholderText(placeholderText(field));
    nameAfterLabel(edit_, label, placeholderText(field));
    const auto maxLength = field.attributes ? field.attributes->maxLength : std::nullopt;
    edit_->setMaxLength(static_cast<int>(maxLength.value_or(99)));
    edit_->setEnabled(enabled);
    edit_->setText(control_->text());
    if (obscurable_) giveOwnRoom(edit_);
    const int height = isDate_ ? kDateInputHeight : kInputHeight;
    styleInput(edit_, height);
    if (obscurable_) addReveal(height);
    layout->addWidget(edit_);
  }

  // Edits pass the filters and report the fill; Enter in the form's last input submits it, as the
  // desktop's forms do, elsewhere it moves on; the form's first input takes the focus once idle.
  void connectInput(const FieldViewContext& context) {
    QObject::connect(edit_, &QLineEdit::textEdited, edit_,
                     [this](const QString& text) { onEdited(text); });
    const bool submits = control_->index() == context.lastInputIndex && context.submitForm;
    QObject::connect(edit_, &QLineEdit::returnPressed, edit_,
                     [this, submits, submitForm = context.submitForm] {
                       if (!submits || !submitForm()) focusForwardFrom(edit_);
                     });
    reportFill();
    if (control_->index() == context.focusIndex) {
      new IdleWatch(driver_, this, [this, form = QPointer<QWidget>(context.form)] {
        // A password, or an empty input that takes typing, takes the focus itself. One the server
        // filled in (the e-mail address), or that cannot be edited, hands it to the form's next
        // control, so the PIN is typed at once; never to whatever held it before (the header's
        // menu, once the welcome page has gone).
        if (obscurable_ || (edit_->isEnabled() && edit_->text().isEmpty())) {
          edit_->setFocus(Qt::OtherFocusReason);
        } else {
          focusNextInForm(edit_, this, form);
        }
      });
    }
  }

  // The input stays a password field while the text shows: the clear text is drawn over it, and
  // the eye at its end shows or hides it.
  void addReveal(int height) {
    edit_->setEchoMode(QLineEdit::Password);
    reveal_ = new kit::WlaRevealOverlay(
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
    makeIconReachable(eye_, kit::wlaAccessibleText(kit::WlaAccessibleText::show), true);
    QObject::connect(eye_, &QAction::triggered, edit_, [this] {
      passwordVisible_ = !passwordVisible_;
      reveal_->setFont(edit_->font());
      reveal_->setRevealed(passwordVisible_);
      reveal_->raise();
      eye_->setIcon(
          svgIcon(passwordVisible_ ? icons::eyeOpen() : icons::eyeClosed(), QColor(0xFF6B7574)));
      renameIcon(eye_, kit::wlaAccessibleText(passwordVisible_ ? kit::WlaAccessibleText::hide
                                                               : kit::WlaAccessibleText::show));
    });
  }

  ~TextInputView() override {
    // A password's text is overwritten where the input holds it (its control shares it).
    if (obscurable_) {
      QString typed = edit_->text();
      bridge::overwrite(typed);
    }
  }

  [[nodiscard]] QLineEdit* edit() const { return edit_; }
  [[nodiscard]] kit::WlaRevealOverlay* revealOverlay() const { return reveal_; }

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
  kit::WlaRevealOverlay* reveal_ = nullptr;
  bool obscurable_;
  bool valueMustChange_;
  bool isDate_;
  bool passwordVisible_ = false;
};

}  // namespace

QWidget* makeTextInputView(std::shared_ptr<FieldWidget> control, const FieldViewContext& context,
                           bool obscurable, bool enabled, bool valueMustChange, bool isDate,
                           QWidget* parent) {
  return new TextInputView(std::move(control), context, obscurable, enabled, valueMustChange,
                           isDate, parent);
}

}  // namespace rododez::idp::field_view
