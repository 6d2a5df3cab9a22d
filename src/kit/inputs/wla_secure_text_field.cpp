#include "kit/inputs/wla_secure_text_field.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

#include "kit/utils/wla_colors.h"
#include "kit/utils/wla_font.h"

namespace rododez::kit {
namespace {

constexpr double kSecureTextSize = 14;

QString decoys(qsizetype length) {
  static const auto alphabetSize =
      static_cast<quint32>(std::strlen(WlaSecureTextField::kDecoyAlphabet));
  QString text;
  text.reserve(length);
  for (qsizetype i = 0; i < length; ++i) {
    text += QLatin1Char(
        WlaSecureTextField::kDecoyAlphabet[QRandomGenerator::global()->bounded(alphabetSize)]);
  }
  return text;
}

qsizetype commonPrefix(const QString& a, const QString& b) {
  qsizetype n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// Overwrites the held texts before they are dropped.
void wipe(QStringList& list) {
  for (QString& text : list) text.fill(QChar(u'\0'));
  list.clear();
}

}  // namespace

WlaSecureTextField::WlaSecureTextField(Params params, QWidget* parent)
    : QLineEdit(parent),
      params_(std::move(params)),
      held_(params_.heldCharacters),
      autofocus_(params_.autofocus) {
  Q_ASSERT(held_ != nullptr);
  setUpLook();
  connectEdits();
  if (params_.wired && params_.focusRequest != nullptr) {
    focusRequestListener_ = params_.focusRequest->addListener([this] { setFocus(); });
  }
}

void WlaSecureTextField::setUpLook() {
  setEchoMode(QLineEdit::Password);
  setStyleSheet(
      QStringLiteral("QLineEdit { lineedit-password-character: 8226; border: none; "
                     "background: transparent; padding: 0px 0px 2px 8px; }"));
  setFont(wlaFont(kSecureTextSize, 400));
  if (params_.maxLength) setMaxLength(*params_.maxLength);
  setPlaceholderText(params_.hintText);
  // Named after its hint only: neither the held characters nor the decoys are ever exposed.
  setAccessibleName(params_.hintText);
  setContextMenuPolicy(Qt::NoContextMenu);
  setDragEnabled(false);
  QPalette colours = palette();
  colours.setColor(QPalette::PlaceholderText, wla_colors::color(wla_colors::kLightBorder));
  colours.setColor(QPalette::Text, params_.cursorColor.value_or(QColor(Qt::black)));
  setPalette(colours);
}

void WlaSecureTextField::connectEdits() {
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { onTextEdited(text); });
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { onTextChanged(text); });
  // No selection: a selection would let several decoys be replaced in one edit.
  connect(this, &QLineEdit::selectionChanged, this, [this] {
    if (hasSelectedText()) deselect();
  });
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (!params_.onSubmitted) return;
    QStringList visible;
    for (const QChar c : text()) visible << QString(c);
    params_.onSubmitted(visible);
  });
}

WlaSecureTextField::~WlaSecureTextField() = default;

void WlaSecureTextField::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (std::exchange(autofocus_, false)) setFocus();
}

void WlaSecureTextField::onTextEdited(const QString& edited) {
  if (settingText_) return;
  // White space and line breaks never reach the field.
  static const QRegularExpression kWhiteSpace(QStringLiteral("[\\n\\s\\r ]"));
  QString text = edited;
  int cursor = cursorPosition();
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    if (kWhiteSpace
            .match(text, i, QRegularExpression::NormalMatch,
                   QRegularExpression::AnchorAtOffsetMatchOption)
            .hasMatch()) {
      text.remove(i, 1);
      if (i < cursor) --cursor;
    }
  }
  if (text == previous_) {
    setControllerValue(previous_.size(), cursor);
    return;
  }

  const qsizetype oldLength = previous_.size();
  const qsizetype newLength = text.size();
  // The edit replaced the part of the old text before `suffix`, which it left alone, with the
  // part of the new text from `start` to the caret.
  const qsizetype suffix = newLength - cursor;
  const qsizetype removedEnd = oldLength - suffix;
  const qsizetype start =
      std::min({commonPrefix(previous_, text), static_cast<qsizetype>(cursor), removedEnd});
  const qsizetype inserted = cursor - start;

  // A paste or any other edit that brings in several characters at once is undone.
  if (newLength - oldLength > 1 || inserted > 1 || start < 0 || removedEnd > held_->size()) {
    setControllerValue(oldLength, static_cast<int>(oldLength));
    return;
  }

  if (cursor == 0 && text.isEmpty()) {
    wipe(*held_);
    previous_.clear();
  } else {
    // Exactly the removed characters go (one for a backspace, a word for Ctrl+Backspace), then
    // the typed character is put where it was typed.
    for (qsizetype i = removedEnd - 1; i >= start; --i) {
      (*held_)[i].fill(QChar(u'\0'));
      held_->removeAt(i);
    }
    if (inserted == 1) held_->insert(start, QString(text[start]));
  }
  text.fill(QChar(u'\0'));
  if (newLength > 0) {
    setControllerValue(newLength, cursor);
  } else {
    previous_.clear();
  }
  changed();
}

void WlaSecureTextField::onTextChanged(const QString& text) {
  if (settingText_ || !params_.wired || !text.isEmpty()) return;
  // The screen cleared the field: the PIN goes too, without a change report.
  wipe(*held_);
  previous_.clear();
  if (params_.provider != nullptr) params_.provider->updateWrapperUI(*held_);
}

void WlaSecureTextField::setControllerValue(qsizetype length, int cursorPosition) {
  if (length == 0 && text().isEmpty()) return;
  const QString fresh = decoys(length);
  settingText_ = true;
  setText(fresh);  // also drops the undo history, which held the typed character
  setCursorPosition(qMin(cursorPosition, static_cast<int>(length)));
  settingText_ = false;
  previous_ = fresh;
}

void WlaSecureTextField::changed() {
  if (params_.onChanged) params_.onChanged(*held_);
  if (params_.provider != nullptr) params_.provider->updateWrapperUI(*held_);
}

void WlaSecureTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  deselect();
  if (params_.wired && params_.provider != nullptr) params_.provider->togglwTextViewfocus(true);
}

void WlaSecureTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (params_.wired && params_.provider != nullptr) params_.provider->togglwTextViewfocus(false);
}

}  // namespace rododez::kit
