#pragma once

#include <QCoroTask>

#include <chrono>

class QWidget;

namespace rododez::shell {

// Completes on the event loop's next turn after `widget` was first painted (its frame is then on
// the screen), or after `limit` when it is not painted before (a window the platform never
// exposes). Start-up waits so for the splash screen before it does the work the splash screen
// does not need.
QCoro::Task<void> firstPaint(QWidget& widget, std::chrono::milliseconds limit);

}  // namespace rododez::shell
