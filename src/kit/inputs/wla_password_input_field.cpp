/*
 * Keeps the field in step with its cubit: edits, focus changes and cubit notifications lead to
 * render(), which sets the font, overlay and icon from the cubit's state. The line edit stays in
 * password mode throughout; revealing switches on an overlay that lies over it. The constructor
 * creates the icon and the overlay before it connects the signals and the listener, because
 * render() uses both.
 */
#include "kit/inputs/wla_password_input_field.h"

#include <QEvent>
#include <QHBoxLayout>

#include "kit/buttons/wla_icon_button.h"
#include "kit/inputs/wla_reveal_overlay.h"
#include "kit/utils/wla_accessibility.h"
#include "kit/utils/wla_accessible_texts.h"
#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::kit {
namespace {

constexpr double kPasswordTextSize = 14;
constexpr double kMaskedSpacing = 2;
constexpr double kMaskedHintSpacing = -0.1;
constexpr int kIconPadding = 6;
// Where the line edit draws its first character.
constexpr int kPasswordRevealLead = 2;

}  // namespace

WlaPasswordInputField::WlaPasswordInputField(Params params, QWidget* parent)
    : WlaInputFrame(parent), params_(std::move(params)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(lineEdit(), 1);
  addShowButton(*row);
  setUpInput();
  addReveal();
  connectInput();
  cubitListener_ = cubit_.addListener([this] { render(); });
  applyScale();
  render();
}

void WlaPasswordInputField::addShowButton(QHBoxLayout& row) {
  icon_ = new WlaIconButton({.svg = params_.showIcon}, this);
  icon_->setContentsMargins(kIconPadding, kIconPadding, kIconPadding, kIconPadding);
  row.addWidget(icon_, 0, Qt::AlignVCenter);
  row.addSpacing(kIconPadding);
  icon_->setOnTap([this] {
    // Focus comes first, so a render set off by the toggle finds the edit focused and tints the
    // icon green.
    lineEdit()->setFocus();
    cubit_.toggleObsecurePassword();
  });
}

void WlaPasswordInputField::setUpInput() {
  setFill(params_.fillColor);
  setHintColor(params_.hintColor);
  lineEdit()->setPlaceholderText(params_.hintText);
  lineEdit()->setAccessibleName(params_.accessibleName.isEmpty() ? params_.hintText
                                                                 : params_.accessibleName);
  lineEdit()->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  lineEdit()->setEchoMode(QLineEdit::Password);
}

void WlaPasswordInputField::addReveal() {
  // The overlay is a child of this frame, not of the line edit: the opacity effect that hides the
  // edit would hide the edit's children too. It also lets the edit's geometry be used for the
  // overlay unchanged.
  reveal_ = new WlaRevealOverlay(lineEdit(),
                                 {.text = [this] { return lineEdit()->text(); },
                                  .caret = [this]() -> std::optional<int> {
                                    if (!lineEdit()->hasFocus()) return std::nullopt;
                                    return lineEdit()->cursorPosition();
                                  },
                                  .lead = kPasswordRevealLead},
                                 this);
  // The overlay paints with WindowText, so the edit's text colour is copied to that role. The copy
  // is made once; a later change to the edit's palette has to be copied again.
  QPalette overlayPalette = reveal_->palette();
  overlayPalette.setColor(QPalette::WindowText, lineEdit()->palette().color(QPalette::Text));
  reveal_->setPalette(overlayPalette);
  // Moving the caret changes no text and so causes no render(); the drawn caret needs this
  // repaint.
  QObject::connect(lineEdit(), &QLineEdit::cursorPositionChanged, reveal_,
                   [this] { reveal_->update(); });
}

void WlaPasswordInputField::connectInput() {
  installFormatters(lineEdit(), params_.inputFormatters);
  QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
    // Read back from the edit instead of the signal's argument, so what the field holds by now is
    // reported. textEdited is not sent for setText(), so text set by code does not reach
    // onChanged.
    if (params_.onChanged) params_.onChanged(lineEdit()->text());
  });
  QObject::connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    cubit_.toggleSuffixIcon(text);
    // Called even if the cubit's state stays the same, because the letter spacing depends on
    // whether the text is empty.
    render();
  });
  QObject::connect(lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (params_.onSubmitted) params_.onSubmitted(lineEdit()->text());
  });
}

QColor WlaPasswordInputField::borderColor() const {
  return wla_colors::color(hasInputFocus() ? wla_colors::kPrimaryGreen : wla_colors::kLightBorder);
}

void WlaPasswordInputField::focusChanged() { render(); }

QString WlaPasswordInputField::revealedText() const { return reveal_->revealedText(); }

bool WlaPasswordInputField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    // The layout places the edit alone; the overlay is in no layout and has to follow it here.
    reveal_->setGeometry(lineEdit()->geometry());
  }
  return WlaInputFrame::eventFilter(watched, event);
}

void WlaPasswordInputField::showEvent(QShowEvent* event) {
  WlaInputFrame::showEvent(event);
  cubit_.toggleSuffixIcon(lineEdit()->text());
}

void WlaPasswordInputField::render() {
  const auto& state = cubit_.state();
  QLineEdit* edit = lineEdit();
  // The hint shows only while the field is empty, so the spacing follows what is drawn.
  QFont font = wlaFont(kPasswordTextSize, 400);
  if (state.obsecurePassword) {
    font.setLetterSpacing(QFont::AbsoluteSpacing,
                          edit->text().isEmpty() ? kMaskedHintSpacing : kMaskedSpacing);
  }
  edit->setFont(font);
  // True when the overlay is out of step with the state. Masked, revealed() is false and
  // obsecurePassword true, so this is skipped; after a toggle both are false and the overlay is
  // switched on. Font and geometry are set before it shows.
  if (reveal_->revealed() == state.obsecurePassword) {
    reveal_->setFont(font);
    reveal_->setGeometry(edit->geometry());
    reveal_->setRevealed(!state.obsecurePassword);
    reveal_->raise();
  }
  reveal_->update();
  icon_->setVisible(state.showSuffixIcon);
  icon_->setSvg(state.obsecurePassword ? params_.showIcon : params_.hideIcon);
  icon_->setAccessibleName(wlaAccessibleText(state.obsecurePassword ? WlaAccessibleText::show
                                                                    : WlaAccessibleText::hide));
  icon_->setTint(edit->hasFocus()
                     ? std::optional<QColor>(wla_colors::color(wla_colors::kPrimaryGreen))
                     : std::nullopt);
  update();
}

}  // namespace rododez::kit
