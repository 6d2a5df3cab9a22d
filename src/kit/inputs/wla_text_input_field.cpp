#include "kit/inputs/wla_text_input_field.h"

#include <QHBoxLayout>

#include "kit/utils/wla_colors.h"

namespace rododez::kit {
namespace {

constexpr double kHorizontalPadding = 12;

}  // namespace

WlaTextInputField::WlaTextInputField(Params params, QWidget* parent)
    : WlaInputFrame(parent),
      enabled_(params.enabled),
      autofocus_(params.autofocus),
      disabledBorderColor_(params.disabledBorderColor),
      suffix_(params.suffixIcon) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->addWidget(lineEdit(), 1);
  if (suffix_ != nullptr) row->addWidget(suffix_, 0, Qt::AlignVCenter);
  setFill(params.fillColor);
  setHintColor(params.hintColor);
  lineEdit()->setPlaceholderText(params.hintText);
  lineEdit()->setAccessibleName(params.accessibleName.isEmpty() ? params.hintText
                                                                : params.accessibleName);
  if (!enabled_) {
    // Read-only and never focused, and disabled in Qt's terms so that it reads so to anyone who
    // asks. Its text keeps its colour (the palette's roles are set for every colour group).
    setEnabled(false);
    lineEdit()->setReadOnly(true);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    lineEdit()->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (suffix_ != nullptr) suffix_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  installFormatters(lineEdit(), std::move(params.inputFormatters));
  if (params.onChanged) {
    // Connected after the formatters, so the callback sees the formatted text of a user edit.
    QObject::connect(lineEdit(), &QLineEdit::textEdited, this,
                     [this, onChanged = std::move(params.onChanged)](const QString&) {
                       onChanged(lineEdit()->text());
                     });
  }
  applyScale();
}

void WlaTextInputField::setDisabledBorderColor(const QColor& color) {
  disabledBorderColor_ = color;
  update();
}

QColor WlaTextInputField::borderColor() const {
  if (!enabled_) return disabledBorderColor_;
  return wla_colors::color(hasInputFocus() ? wla_colors::kPrimaryGreen : wla_colors::kLightBorder);
}

void WlaTextInputField::applyScale() {
  WlaInputFrame::applyScale();
  const int padding = scaledInt(kHorizontalPadding);
  layout()->setContentsMargins(padding, 0, suffix_ != nullptr ? padding / 2 : padding, 0);
}

void WlaTextInputField::showEvent(QShowEvent* event) {
  WlaInputFrame::showEvent(event);
  if (std::exchange(autofocus_, false) && enabled_) lineEdit()->setFocus();
}

}  // namespace rododez::kit
