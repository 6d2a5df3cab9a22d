#pragma once

class QWidget;

namespace rododez::shell {

// Start-up time marks for the start-up benchmark. Only once a file was named here are lines
// "<mark> <monotonic ns>" appended to it; otherwise every call returns at once and nothing is
// written. Only the benchmark build of the program names one (the file the environment variable
// RODODEZ_STARTUP_MARKS names): the program as shipped writes to no file its environment names.
void setStartupMarksFile(const char* path);
bool startupMarksWanted();
void markStartup(const char* mark);
// Writes `mark` when `widget` is first painted (once), then forgets the widget.
void markFirstPaint(QWidget* widget, const char* mark);

}  // namespace rododez::shell
