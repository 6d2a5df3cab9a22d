#pragma once
// The checks that end every cell of the hostile-answer matrices: whatever the engine answered, the
// customer is left on a screen that can be read and left, and the engine's stored state is whole.
// Each check gives one line per fault found; empty when the screen or the state is sound.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace rododez::testing {

// A text a hostile engine sends in place of its own texts: markup, a link and right-to-left
// overrides. Nothing of it may be rendered as markup.
inline constexpr const char16_t* kHostileText =
    u"<b>bold</b> \u202Egnp.exe\u202C <a href=\"https://evil.example\">link</a> <img src=x>";

// Faults of what `top` (the route on top) shows: a raw message key, a text rendered as markup, an
// empty dialog (a popup without title and message, or without a button).
QStringList textFaults(QWidget* top);

// Whether `top` offers the customer a way on: a button or link the customer can press
// (kitEnabled), or Escape where the route allows it and another route lies under it.
bool offersWayOut(QWidget* top);

// Faults of the screen a flow ended on: the loading indicator still up, no way out, and the text
// faults above.
QStringList screenFaults(QWidget* top, bool loadingShown);

// Faults of the engine's stored state: the state file in `storagePath` cannot be read, or its
// users differ from `users` ("tenant/user" texts, in order).
QStringList storedStateFaults(const QString& storagePath, const QStringList& users);

// The enrolled users of an engineState answer as "tenant/user" texts, in order.
QStringList usersOf(const QJsonObject& engineState);

}  // namespace rododez::testing
