/*
 * Finds message keys and blank words in what a widget tree shows. wordFindings() gathers texts
 * from the visible widgets, then from the accessibility helpers, and tests each for a table key
 * standing as a word or for having no visible characters. The keys come from the message tables of
 * all listed languages, gathered on first use and kept for the rest of the run.
 */
#include "fakes/screen_words.h"

#include "fakes/accessibility_walk.h"
#include "fakes/widget_lookup.h"
#include "kit/texts/wla_text_view.h"
#include "l10n/generated/intl/messages_all.h"
#include "shell/features/settings_sheet/logout_button.h"
#include "shell/features/settings_sheet/menu_header.h"
#include "shell/features/settings_sheet/settings_menu_item.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>

namespace rododez::testing {
namespace {

// Besides the keys, a message whose own text has the form of a key is added, so such a text is
// reported too wherever it is shown.
const QSet<QString>& keySet() {
  static const QSet<QString> keys = [] {
    QSet<QString> all;
    // An underscore must follow at least one letter or digit and have something after it: "a_b"
    // matches, "ok", "_b" and "a b" do not.
    static const QRegularExpression keyLike(QStringLiteral("^[A-Za-z0-9]+_[A-Za-z0-9_]+$"));
    for (const QString& language : l10n::messageLanguages()) {
      const l10n::MessageLookup* table = l10n::findExact(language);
      for (const QString& key : table->keys()) {
        all.insert(key);
        const QString text = table->lookup(key).value_or(QString());
        if (keyLike.match(text).hasMatch()) all.insert(text);
      }
    }
    return all;
  }();
  return keys;
}

// The first table key that stands as a word of its own in `text`, or an empty text.
QString keyIn(const QString& text) {
  // Underscores count as part of a word, so the key "a_b" is found in "see a_b." but not in
  // "a_bc".
  static const QRegularExpression token(QStringLiteral("[A-Za-z0-9_]+"));
  for (auto it = token.globalMatch(text); it.hasNext();) {
    const QString word = it.next().captured();
    if (keySet().contains(word)) return word;
  }
  return {};
}

// isVisibleTo(root) can hold while the root itself is hidden, hence the second test.
bool shown(const QWidget* widget, const QWidget* root) {
  return widget == root ? widget->isVisible() : widget->isVisibleTo(root) && root->isVisible();
}

}  // namespace

// Copied from a set, so the order means nothing.
const QStringList& tableKeys() {
  static const QStringList keys = keySet().values();
  return keys;
}

QStringList wordFindings(QWidget* root) {
  QStringList findings;
  const auto checkKey = [&findings](const QString& where, const QString& text) {
    if (const QString key = keyIn(text); !key.isEmpty()) {
      findings << QStringLiteral("%1 shows the key %2: \"%3\"").arg(where, key, text);
    }
  };
  const auto checkWord = [&findings](const QString& where, const QString& text) {
    if (text.trimmed().isEmpty()) findings << QStringLiteral("%1 is blank").arg(where);
  };

  // findChildren() leaves out the root, which may show text itself.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (!shown(widget, root)) continue;
    const QString name = QString::fromLatin1(widget->metaObject()->className());
    if (auto* label = qobject_cast<QLabel*>(widget)) checkKey(name, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) checkKey(name, button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) checkKey(name, edit->placeholderText());
    if (auto* view = dynamic_cast<kit::WlaTextView*>(widget)) {
      checkKey(QStringLiteral("text view"), view->text());
    }
    if (auto* header = dynamic_cast<shell::MenuHeader*>(widget)) {
      checkWord(QStringLiteral("the settings sheet's title"), header->title());
    }
    if (auto* entry = dynamic_cast<shell::SettingsMenuItem*>(widget)) {
      checkWord(QStringLiteral("a settings sheet entry"), entry->title());
    }
    if (auto* logout = dynamic_cast<shell::LogoutButton*>(widget)) {
      checkWord(QStringLiteral("the logout bar"), logout->label());
    }
  }
  for (const QString& text : accessibleTexts(root))
    checkKey(QStringLiteral("accessible text"), text);
  // Only roles listed here must have a name; a control of another role may be blank without a
  // finding.
  for (const AccessibleControlInfo& control : interactiveControls(root)) {
    switch (control.role) {
      case QAccessible::Button:
      case QAccessible::Link:
      case QAccessible::MenuItem:
      case QAccessible::CheckBox:
      case QAccessible::RadioButton:
      case QAccessible::PageTab: checkWord(control.path, control.name); break;
      default: break;
    }
  }
  return findings;
}

}  // namespace rododez::testing
