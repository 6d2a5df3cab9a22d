/*
 * Checks start-up marks by the file they leave. The path given to setStartupMarksFile outlives a
 * single call, as the environment variable does, so the fixture clears both after each test. One
 * test runs settings that must leave the temporary folder empty; the other sets a path, marks a
 * start and a first paint, then compares the names and times read back.
 */
#include "shell/core/diagnostics/startup_marks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace rododez::shell {
namespace {

QStringList linesOf(const QString& path) {
  QFile file(path);
  // A file that is missing counts as no lines, so the caller's size check reports it.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Shows a widget and paints it three times.
void paintThrice(QWidget& widget) {
  widget.resize(120, 80);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  // repaint() paints at once, so the three paints stay separate where queued updates could merge
  // into one.
  for (int i = 0; i < 3; ++i) widget.repaint();
}

class StartupMarksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    qunsetenv("RODODEZ_STARTUP_MARKS");
    setStartupMarksFile(nullptr);
  }
  QTemporaryDir folder_;
};

// Marks are written for the start-up benchmark only: a normal run writes no file at all, also
// when its environment names one (the program of a benchmark build names it itself).
TEST_F(StartupMarksTest, NothingIsWrittenUnlessAsked) {
  const QByteArray named = folder_.filePath(QStringLiteral("marks")).toLocal8Bit();
  for (const char* value : {static_cast<const char*>(nullptr), "", named.constData()}) {
    if (value == nullptr) {
      qunsetenv("RODODEZ_STARTUP_MARKS");
    } else {
      qputenv("RODODEZ_STARTUP_MARKS", value);
    }
    // This compares pointers: in the last round the path goes into the environment alone and the
    // setter gets null.
    setStartupMarksFile(value == named.constData() ? nullptr : value);
    EXPECT_FALSE(startupMarksWanted());
    QWidget widget;
    markFirstPaint(&widget, "splash-painted");
    paintThrice(widget);
    markStartup("engine-created");
    EXPECT_TRUE(QDir(folder_.path()).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(StartupMarksTest, FirstPaintIsMarkedOnceAfterEarlierMarks) {
  const QString path = folder_.filePath(QStringLiteral("marks"));
  setStartupMarksFile(path.toLocal8Bit().constData());
  ASSERT_TRUE(startupMarksWanted());
  markStartup("process-started");
  QWidget widget;
  markFirstPaint(&widget, "splash-painted");
  paintThrice(widget);

  const QStringList lines = linesOf(path);
  // Marking each repaint would give at least four lines here, not two.
  ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
  const QStringList first = lines[0].split(QLatin1Char(' '));
  const QStringList painted = lines[1].split(QLatin1Char(' '));
  ASSERT_EQ(first.size(), 2);
  ASSERT_EQ(painted.size(), 2);
  EXPECT_EQ(first[0], QStringLiteral("process-started"));
  EXPECT_EQ(painted[0], QStringLiteral("splash-painted"));
  bool ok = false;
  const qlonglong startedAt = first[1].toLongLong(&ok);
  ASSERT_TRUE(ok);
  const qlonglong paintedAt = painted[1].toLongLong(&ok);
  ASSERT_TRUE(ok);
  // Equal times pass, since both marks may fall within one clock tick.
  EXPECT_LE(startedAt, paintedAt);
}

}  // namespace
}  // namespace rododez::shell
