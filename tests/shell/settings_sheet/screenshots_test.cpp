// Renders both forms of the settings sheet over a plain page at the reference window size into
// PNG files under the build tree (screens/), to be looked at whenever the sheet changes, and checks
// the colours that must hold at points no text covers.
#include <QCoreApplication>
#include <QDir>

#include "fakes/pixel_checks.h"
#include "l10n/generated/l10n.h"
#include "settings_sheet_fixture.h"
#include "shell/features/settings_sheet/build_settings.h"
#include "shell/features/settings_sheet/menu_header.h"

namespace rododez::shell {
namespace {

using namespace rododez::testing::pixels;
using testing::settle;

// The page under the sheet dimmed, the sheet's white and its header's primary colour.
constexpr QRgb kDimmedPage = 0x6F706F;
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kPrimary = 0x144B3C;

class SettingsSheetScreenshotsTest : public testing::SheetFixture {
 protected:
  // Saves the window with `sheet` open and checks its colours.
  void save(const MenuBottomSheet& sheet, const QString& name,
            QSize size = QSize(testing::kReferenceWidth, testing::kReferenceHeight)) {
    settle();
    QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
    const QString path = QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name);
    const QImage image = navigator.grab().toImage();
    EXPECT_EQ(image.size(), size);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_TRUE(colourAt(image, {topLeft(image), topRight(image)}, kDimmedPage));
    EXPECT_TRUE(colourAt(image, {bottomLeft(image), bottomRight(image)}, kWhite));
    ASSERT_NE(sheet.header(), nullptr);
    EXPECT_TRUE(colourAt(image, besideLabel(*sheet.header(), navigator), kPrimary));
  }
};

TEST_F(SettingsSheetScreenshotsTest, BothForms) {
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.0"));
  const TextConfigModel texts = TextConfigModel::fromMessages(l10n::S::current());

  const MenuBottomSheet* loggedIn = open({.isLoggedIn = true,
                                          .onLogout = [] {},
                                          .helpUrl = defaultHelpUrl(),
                                          .textConfig = texts,
                                          .onRemoveDevice = [] {},
                                          .onChangePin = [] {}});
  save(*loggedIn, QStringLiteral("settings_sheet_logged_in"));
  route->close();
  settle();

  const MenuBottomSheet* loggedOut = open({.isLoggedIn = false,
                                           .onLogout = {},
                                           .helpUrl = defaultHelpUrl(),
                                           .textConfig = texts,
                                           .onRemoveDevice = {},
                                           .onChangePin = {}});
  save(*loggedOut, QStringLiteral("settings_sheet_logged_out"));
  QCoreApplication::setApplicationVersion(before);
}

// A window twice as wide as the design: the sheet's texts are twice their size.
TEST_F(SettingsSheetScreenshotsTest, WideWindow) {
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion(QStringLiteral("3.2.0"));
  navigator.resize(840, 750);
  settle();
  const MenuBottomSheet* sheet =
      open({.isLoggedIn = true,
            .onLogout = [] {},
            .helpUrl = defaultHelpUrl(),
            .textConfig = TextConfigModel::fromMessages(l10n::S::current()),
            .onRemoveDevice = [] {},
            .onChangePin = [] {}});
  save(*sheet, QStringLiteral("settings_sheet_wide"), QSize(840, 750));
  QCoreApplication::setApplicationVersion(before);
}

}  // namespace
}  // namespace rododez::shell
