#include "kit/inputs/wla_password_input_field.h"

#include <QHBoxLayout>

#include "kit/buttons/wla_icon_button.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::shell {
namespace {

constexpr double kPasswordTextSize = 14;
constexpr double kMaskedSpacing = 2;
constexpr double kMaskedHintSpacing = -0.1;
constexpr int kIconPadding = 6;

}  // namespace

WlaPasswordInputField::WlaPasswordInputField(Params params, QWidget* parent)
    : WlaInputFrame(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(lineEdit(), 1);
  icon_ = new WlaIconButton({.svg = params_.showIcon}, this);
  icon_->setContentsMargins(kIconPadding, kIconPadding, kIconPadding, kIconPadding);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  row->addSpacing(kIconPadding);
  icon_->setOnTap([this] {
    lineEdit()->setFocus();
    cubit_.toggleObsecurePassword();
  });
  setFill(params_.fillColor);
  setHintColor(params_.hintColor);
  lineEdit()->setPlaceholderText(params_.hintText);
  lineEdit()->setAccessibleName(params_.accessibleName.isEmpty() ? params_.hintText
                                                                 : params_.accessibleName);
  lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  installFormatters(lineEdit(), params_.inputFormatters);
  QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
    if (params_.onChanged) params_.onChanged(lineEdit()->text());
  });
  QObject::connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    cubit_.toggleSuffixIcon(text);
    render();
  });
  QObject::connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (params_.onSubmitted) params_.onSubmitted(lineEdit()->text());
  });
  cubitListener_ = cubit_.addListener([this] { render(); });
  applyScale();
  render();
}

QColor WlaPasswordInputField::borderColor() const {
  return wla_colors::color(hasInputFocus() ? wla_colors::kPrimaryGreen : wla_colors::kLightBorder);
}

void WlaPasswordInputField::focusChanged() { render(); }

void WlaPasswordInputField::showEvent(QShowEvent* event) {
  WlaInputFrame::showEvent(event);
  cubit_.toggleSuffixIcon(lineEdit()->text());
}

void WlaPasswordInputField::render() {
  const auto& state = cubit_.state();
  QLineEdit* edit = lineEdit();
  edit->setEchoMode(state.obsecurePassword ? QLineEdit::Password : QLineEdit::Normal);
  // The hint shows only while the field is empty, so the spacing follows what is drawn.
  QFont font = wlaFont(kPasswordTextSize, 400);
  if (state.obsecurePassword) {
    font.setLetterSpacing(QFont::AbsoluteSpacing,
                          edit->text().isEmpty() ? kMaskedHintSpacing : kMaskedSpacing);
  }
  edit->setFont(font);
  icon_->setVisible(state.showSuffixIcon);
  icon_->setSvg(state.obsecurePassword ? params_.showIcon : params_.hideIcon);
  icon_->setAccessibleName(wlaAccessibleText(state.obsecurePassword ? WlaAccessibleText::show
                                                                    : WlaAccessibleText::hide));
  icon_->setTint(edit->hasFocus()
                     ? std::optional<QColor>(wla_colors::color(wla_colors::kPrimaryGreen))
                     : std::nullopt);
  update();
}

}  // namespace rododez::shell
