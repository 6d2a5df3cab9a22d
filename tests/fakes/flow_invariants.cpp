/*
 * Inspects the live widget tree and the engine's state file and reports what is wrong as lines of
 * text. screenFaults() joins the loading flag, offersWayOut() and textFaults() into one list, and
 * all three accept a null screen. storedStateFaults() stands apart from the widgets: it parses the
 * file and compares what usersOf() extracts with the expected users.
 */
#include "fakes/flow_invariants.h"

#include "fakes/accessibility_walk.h"
#include "fakes/kit_enabled.h"
#include "fakes/widget_lookup.h"
#include "framework/route/navigator.h"
#include "shell/features/popup/ui/popup_views.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>

namespace rododez::testing {
namespace {

// A message key as the tables name them ("loginError_errorTitleLoginFailed"): shown as it is, the
// lookup failed.
bool looksLikeMessageKey(const QString& text) {
  // Needs a lower-case first letter, an underscore and no spaces inside: "loginError_title"
  // matches, "Login failed" does not. Any shown text of that shape, such as "my_file", counts as a
  // key too.
  static const QRegularExpression key(QStringLiteral("^[a-z][A-Za-z0-9]*_[A-Za-z0-9_]+$"));
  return key.match(text.trimmed()).hasMatch();
}

// A '<' alone is no fault, since a plain-text label shows it literally. With AutoText, Qt guesses
// the format from the text, so the same guess is asked here.
bool rendersMarkup(const QLabel& label) {
  if (!label.text().contains(QLatin1Char('<'))) return false;
  return label.textFormat() == Qt::RichText ||
         (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

QString nameOf(const QWidget* widget) {
  return QString::fromLatin1(widget->metaObject()->className());
}

}  // namespace

QStringList textFaults(QWidget* top) {
  QStringList faults;
  if (top == nullptr) return {QStringLiteral("no screen on top")};
  for (const QString& text : accessibleTexts(top)) {
    if (looksLikeMessageKey(text)) faults << QStringLiteral("raw message key shown: ") + text;
  }
  for (QLabel* label : top->findChildren<QLabel*>()) {
    // isVisibleTo() asks whether the label would show if `top` were shown, so the check does not
    // depend on the window being on screen.
    if (label->isVisibleTo(top) && rendersMarkup(*label)) {
      faults << QStringLiteral("markup rendered in %1: %2").arg(nameOf(label), label->text());
    }
  }
  for (QTextEdit* edit : top->findChildren<QTextEdit*>()) {
    // Shown as text, the hostile link is escaped in the document's HTML; a live anchor is markup.
    if (edit->isVisibleTo(top) &&
        edit->toHtml().contains(QStringLiteral("href=\"https://evil.example\""))) {
      faults << QStringLiteral("markup rendered in ") + nameOf(edit);
    }
  }
  const auto* title = widgetOf<shell::PopupTitle>(top);
  const auto* message = widgetOf<shell::PopupDescription>(top);
  // Having either of the two widgets marks the screen as a popup. It is empty when neither carries
  // text: a title alone passes, a blank title without a message does not.
  if (title != nullptr || message != nullptr) {
    const bool empty = (title == nullptr || title->text().trimmed().isEmpty()) &&
                       (message == nullptr || message->text().trimmed().isEmpty());
    if (empty) faults << QStringLiteral("empty dialog");
    if (widgetsOf<shell::PopupButton>(top).isEmpty())
      faults << QStringLiteral("dialog without a button");
  }
  return faults;
}

bool offersWayOut(QWidget* top) {
  if (top == nullptr) return false;
  // Escape pops the route on top when the route allows it and there is one under it; the only
  // route left stays whatever it allows.
  const auto* navigator = qobject_cast<const framework::Navigator*>(top->parentWidget());
  if (navigator != nullptr && navigator->depth() > 1 &&
      framework::Navigator::isEscapeDismissible(top))
    return true;
  for (const AccessibleControlInfo& control : interactiveControls(top)) {
    // Disabled controls are skipped, and an enabled one of another role, such as an input field,
    // is no way out.
    if (!kitEnabled(control.widget)) continue;
    if (control.role == QAccessible::Button || control.role == QAccessible::Link) return true;
  }
  return false;
}

// A null `top` gives both "no way out of nothing" and "no screen on top".
QStringList screenFaults(QWidget* top, bool loadingShown) {
  QStringList faults;
  if (loadingShown) faults << QStringLiteral("the loading indicator is still shown");
  if (!offersWayOut(top)) {
    faults << QStringLiteral("no way out of ") +
                  (top == nullptr ? QStringLiteral("nothing") : nameOf(top));
  }
  faults << textFaults(top);
  return faults;
}

QStringList storedStateFaults(const QString& storagePath, const QStringList& users) {
  QFile file(QDir(storagePath).filePath(QStringLiteral("standin_engine_state.json")));
  // A missing file is sound when no users are expected; otherwise opening it fails below and is
  // reported.
  if (!file.exists() && users.isEmpty()) return {};
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("the state file cannot be read")};
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  // Valid JSON whose top level is not an object, such as an array, counts as damaged too.
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    return {QStringLiteral("the state file is damaged")};
  }
  const QStringList stored = usersOf(document.object());
  // The lists are compared in order, so "t/a,t/b" against "t/b,t/a" is a fault, and so is a user
  // stored twice.
  if (stored != users) {
    return {QStringLiteral("stored users %1, expected %2")
                .arg(stored.join(QLatin1Char(',')), users.join(QLatin1Char(',')))};
  }
  return {};
}

QStringList usersOf(const QJsonObject& engineState) {
  QStringList users;
  // A missing "users" array gives an empty list. An entry without its fields still yields "/", so
  // it shows up as a difference instead of vanishing.
  for (const auto& value : engineState.value(QStringLiteral("users")).toArray()) {
    const QJsonObject user = value.toObject();
    users << user.value(QStringLiteral("tenantId")).toString() + QLatin1Char('/') +
                 user.value(QStringLiteral("userId")).toString();
  }
  return users;
}

}  // namespace rododez::testing
