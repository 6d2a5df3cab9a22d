/*
 * Builds the widgets for button, display text, symbol and checkbox fields. A button gets its tap
 * handler from UiHelper when it is built, and its filled form also follows the driver's state
 * through a subscription. A checkbox writes each toggle back to its control. Both of these views
 * share ownership of their control, while the two text views are plain labels that keep no link to
 * a field.
 */
#include "idp/headless_v2/ui/button_field_views.h"

#include "idp/features/home/ui/idp_style.h"
#include "idp/headless_v2/ui/field_view_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rododez::idp::field_view {

namespace {

constexpr double kDisplayTextFontSize = 14;
constexpr double kSymbolFontSize = 18;
constexpr int kSymbolMargin = 4;    // above and below the symbol
constexpr int kLinkLead = 9;        // above a button drawn as a link
constexpr int kDisplayTextGap = 2;  // below a display text

// Drawn either as a filled button or as a link. Only the filled form is enabled and disabled with
// the driver's state.
class ButtonFieldView : public QWidget {
 public:
  ButtonFieldView(std::shared_ptr<ButtonFieldWidget> control, const FieldViewContext& context,
                  QWidget* parent)
      : QWidget(parent), control_(std::move(control)), context_(context) {
    const ButtonModel button = control_->buttonModel();
    QString label = displayText(button.text);
    if (label.isEmpty()) label = QStringLiteral("Button");
    // The handler is given the address of the control's field, which control_ keeps alive as long
    // as this view holds it.
    handler_ =
        UiHelper::onTapForAction(button, context_.popTop, context_.driver, &control_->field());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The value "outlined" selects the filled button; any other value, or none, gives the link.
    if (control_->field().value == QStringLiteral("outlined")) {
      filled_ = new CustomButton(label, primaryColor(), [this] {
        if (enabled_ && handler_) handler_();
      });
      filled_->setObjectName(QStringLiteral("ButtonFieldFilled"));
      layout->addWidget(filled_, 0, Qt::AlignHCenter);
      // Must be set before the first apply below, which reads it.
      submits_ = button.action == ButtonAction::submit;
      if (context_.driver != nullptr) {
        // Applied once by hand, so that the button starts out right without waiting for a change
        // of state.
        apply(context_.driver->state());
        subscription_ =
            context_.driver->listen([this](const HeadlessV2State& state) { apply(state); });
      }
    } else {
      layout->addSpacing(kLinkLead);
      auto* link = makeTextButton(label, [this] {
        if (handler_) handler_();
      });
      link->setObjectName(QStringLiteral("ButtonFieldLink"));
      layout->addWidget(link, 0, Qt::AlignHCenter);
    }
  }

 private:
  void apply(const HeadlessV2State& state) {
    // Loading disables any filled button. Otherwise only a submit button depends on
    // isNextButtonEnabled: with that false, a button with another action stays enabled.
    enabled_ = !state.isLoading && !(submits_ && !state.isNextButtonEnabled);
    // filled_ is null in the link form, so apply may run only for the filled one.
    filled_->setEnabled(enabled_);
    filled_->update();
  }

  std::shared_ptr<ButtonFieldWidget> control_;
  FieldViewContext context_;
  UiHelper::Handler handler_;
  CustomButton* filled_ = nullptr;
  bool submits_ = false;
  bool enabled_ = true;
  // Keep this last: members are destroyed in reverse order, so the subscription goes before the
  // members its callback uses.
  platform::Subscription subscription_;
};

class CheckboxView : public QWidget {
 public:
  CheckboxView(std::shared_ptr<CheckboxFieldWidget> control, QWidget* parent)
      : QWidget(parent), control_(std::move(control)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString name = nameText(control_->field());
    // Only a field without a name gets this text; a name that is present but empty is left as it
    // is, unlike the button's label.
    if (!control_->field().name) name = QStringLiteral("Checkbox");
    QLabel* label = makeLabel(name, kLabelFontSize, kLabelFontWeight);
    layout->addWidget(label, 1);
    auto* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("FieldCheckbox"));
    nameAfterLabel(box, label, name);
    // Set before the signal is connected, so the starting state is not written back as if it were
    // a toggle.
    box->setChecked(control_->ticked());
    QObject::connect(box, &QCheckBox::toggled, box,
                     [this](bool ticked) { control_->setTicked(ticked); });
    layout->addWidget(box);
  }

 private:
  std::shared_ptr<CheckboxFieldWidget> control_;
};

}  // namespace

QWidget* makeButtonFieldView(std::shared_ptr<ButtonFieldWidget> control,
                             const FieldViewContext& context, QWidget* parent) {
  return new ButtonFieldView(std::move(control), context, parent);
}

// The control is read only during this call, so the label does not follow later changes of the
// field.
QWidget* makeDisplayTextView(const FieldWidget& control, QWidget* parent) {
  auto* wrap = new QWidget(parent);
  auto* layout = new QVBoxLayout(wrap);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = makeLabel(nameText(control.field()), kDisplayTextFontSize, QFont::Normal);
  label->setObjectName(QStringLiteral("DisplayText"));
  layout->addWidget(label);
  layout->addSpacing(kDisplayTextGap);
  return wrap;
}

// Takes no control because its text is fixed.
QWidget* makeSymbolView(QWidget* parent) {
  auto* wrap = new QWidget(parent);
  auto* layout = new QVBoxLayout(wrap);
  layout->setContentsMargins(0, kSymbolMargin, 0, kSymbolMargin);
  auto* label = makeLabel(QStringLiteral("Delete Account?"), kSymbolFontSize, QFont::Bold);
  label->setObjectName(QStringLiteral("SymbolText"));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return wrap;
}

QWidget* makeCheckboxView(std::shared_ptr<CheckboxFieldWidget> control, QWidget* parent) {
  return new CheckboxView(std::move(control), parent);
}

}  // namespace rododez::idp::field_view
