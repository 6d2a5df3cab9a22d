#include "shell/core/services/text_retranslation.h"

#include "kit/buttons/wla_icon_text_button.h"
#include "kit/buttons/wla_primary_button.h"
#include "kit/texts/wla_text_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace rododez::shell {
namespace {

// Sets a text property from its translation, when the shown text has one.
template <typename Get, typename Set>
void retranslate(const l10n::MessageSnapshot& before, Get get, Set set) {
  const QString shown = get();
  const std::optional<QString> text = before.translate(shown);
  if (!text) return;
  // The view must keep the new language's own string also where it reads the same, or the next
  // change of language would not recognise it; setters skip a text equal to theirs, so they are
  // handed an empty one first.
  if (*text == shown) set(QString());
  set(*text);
}

void retranslateWidget(QWidget& widget, const l10n::MessageSnapshot& before) {
  if (auto* composed = dynamic_cast<ComposedTexts*>(&widget)) composed->retranslate(before);
  // The name for assistive technology first: a view that keeps it equal to its text sets it
  // again with the text.
  retranslate(
      before, [&] { return widget.accessibleName(); },
      [&](const QString& text) { widget.setAccessibleName(text); });
  retranslate(
      before, [&] { return widget.accessibleDescription(); },
      [&](const QString& text) { widget.setAccessibleDescription(text); });
  retranslate(
      before, [&] { return widget.toolTip(); },
      [&](const QString& text) { widget.setToolTip(text); });
  if (auto* view = dynamic_cast<kit::WlaTextView*>(&widget)) {
    retranslate(
        before, [&] { return view->text(); }, [&](const QString& text) { view->setText(text); });
  } else if (auto* primary = dynamic_cast<kit::WlaPrimaryButton*>(&widget)) {
    retranslate(
        before, [&] { return primary->params().label; },
        [&](const QString& text) { primary->setLabel(text); });
  } else if (auto* outline = dynamic_cast<kit::WlaOutlineButton*>(&widget)) {
    retranslate(
        before, [&] { return outline->label(); },
        [&](const QString& text) { outline->setLabel(text); });
  } else if (auto* iconText = dynamic_cast<kit::WlaIconTextButton*>(&widget)) {
    retranslate(
        before, [&] { return iconText->label(); },
        [&](const QString& text) { iconText->setLabel(text); });
  } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
    retranslate(
        before, [&] { return label->text(); }, [&](const QString& text) { label->setText(text); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    retranslate(
        before, [&] { return button->text(); },
        [&](const QString& text) { button->setText(text); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(&widget)) {
    retranslate(
        before, [&] { return edit->placeholderText(); },
        [&](const QString& text) { edit->setPlaceholderText(text); });
  }
}

}  // namespace

void retranslateTexts(QWidget& root, const l10n::MessageSnapshot& before) {
  retranslateWidget(root, before);
  for (QWidget* widget : root.findChildren<QWidget*>()) retranslateWidget(*widget, before);
}

}  // namespace rododez::shell
