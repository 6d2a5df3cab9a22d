// Renders both forms of the settings sheet over a plain page at the reference window size into
// PNG files under the build tree (screens/), to be looked at whenever the sheet changes.
#include <QCoreApplication>
#include <QDir>

#include "l10n/generated/l10n.h"
#include "settings_sheet_fixture.h"
#include "shell/features/settings_sheet/build_settings.h"

namespace rododez::shell {
namespace {

using testing::settle;

class SettingsSheetScreenshotsTest : public testing::SheetFixture {
 protected:
  void save(const QString& name,
            QSize size = QSize(testing::kReferenceWidth, testing::kReferenceHeight)) {
    settle();
    QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
    const QString path = QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name);
    const QImage image = navigator.grab().toImage();
    EXPECT_EQ(image.size(), size);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
  }
};

TEST_F(SettingsSheetScreenshotsTest, BothForms) {
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.0"));
  const TextConfigModel texts = TextConfigModel::fromMessages(l10n::S::current());

  open({.isLoggedIn = true,
        .onLogout = [] {},
        .helpUrl = defaultHelpUrl(),
        .textConfig = texts,
        .onRemoveDevice = [] {},
        .onChangePin = [] {}});
  save(QStringLiteral("settings_sheet_logged_in"));
  route->close();
  settle();

  open({.isLoggedIn = false,
        .onLogout = {},
        .helpUrl = defaultHelpUrl(),
        .textConfig = texts,
        .onRemoveDevice = {},
        .onChangePin = {}});
  save(QStringLiteral("settings_sheet_logged_out"));
  QCoreApplication::setApplicationVersion(before);
}

// A window twice as wide as the design: the sheet's texts are twice their size.
TEST_F(SettingsSheetScreenshotsTest, WideWindow) {
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.0"));
  navigator.resize(840, 750);
  settle();
  open({.isLoggedIn = true,
        .onLogout = [] {},
        .helpUrl = defaultHelpUrl(),
        .textConfig = TextConfigModel::fromMessages(l10n::S::current()),
        .onRemoveDevice = [] {},
        .onChangePin = [] {}});
  save(QStringLiteral("settings_sheet_wide"), QSize(840, 750));
  QCoreApplication::setApplicationVersion(before);
}

}  // namespace
}  // namespace rododez::shell
