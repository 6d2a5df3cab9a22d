#pragma once

class QWidget;

namespace rododez::shell {

// Start-up time marks for the start-up benchmark. Only when the environment variable
// RODODEZ_STARTUP_MARKS names a file does the program append lines "<mark> <monotonic ns>" to it;
// otherwise every call returns at once and nothing is written.
bool startupMarksWanted();
void markStartup(const char* mark);
// Writes `mark` when `widget` is first painted (once), then forgets the widget.
void markFirstPaint(QWidget* widget, const char* mark);

}  // namespace rododez::shell
