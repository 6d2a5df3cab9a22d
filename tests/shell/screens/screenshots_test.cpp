// Renders the splash page, the welcome page in every language and each dialog at the reference
// window size into PNG files under the build tree (screens/), to be looked at whenever they change,
// and checks the colours that must hold at points no text covers.
#include <gtest/gtest.h>

#include <QDir>

#include "fakes/pixel_checks.h"
#include "kit/buttons/wla_primary_button.h"
#include "l10n/generated/l10n.h"
#include "screens_test_support.h"
#include "shell/core/widgets/dialog_route.h"
#include "shell/features/welcome/ui/welcome_page.h"

namespace rododez::shell {
namespace {

using namespace rododez::testing::pixels;
using testing::settle;

// The sample configuration's colours, and the same under a dialog's dimming.
constexpr QRgb kWhite = 0xFFFFFF;
constexpr QRgb kPrimary = 0x144B3C;
constexpr QRgb kWelcomeTop = 0xE3EEEA;
constexpr QRgb kDimmedWelcomeTop = 0xB0BABA;
// The dimming is not plain black: white turns into 197, 199, 202, so red falls by 58 and blue by
// 53. A change of the barrier's tint has to be carried into both dimmed values.
constexpr QRgb kDimmedWhite = 0xC5C7CA;
constexpr QRgb kPopupCard = 0xF7F7F8;

class ScreenshotsTest : public ::testing::Test, public testing::RootFixture {
 protected:
  // The message tables are shared by the whole process, so German, which main() loads, is put
  // back. As TearDown it also runs when an assertion ended the test early.
  void TearDown() override { l10n::S::load(l10n::AppLocale(QStringLiteral("de"))); }

  // Settles first, so a caller may send something and save at once. The size check also requires a
  // device pixel ratio of 1, since grab() delivers device pixels.
  QImage save(const QString& name) {
    settle();
    // QImage::save() does not create directories, so the folder is made beforehand.
    QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
    const QString path = QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name);
    const QImage image = root->grab().toImage();
    EXPECT_EQ(image.size(), QSize(testing::kReferenceWidth, testing::kReferenceHeight));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return image;
  }

  // The welcome page: its light top, the white below, the button's fill beside its label.
  void expectWelcome(const QImage& image) {
    EXPECT_TRUE(colourAt(image, {topLeft(image), topRight(image)}, kWelcomeTop));
    EXPECT_TRUE(colourAt(image, {bottomLeft(image), bottomRight(image)}, kWhite));
    auto* start = testing::widgetOf<WelcomeGetStartedButton>(root.get());
    // ASSERT_NE leaves only this helper and needs it to return void; the calling test goes on with
    // its next step.
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(colourAt(image, besideLabel(*start->button(), *root), kPrimary));
  }

  // A dialog over the welcome page: the page dimmed around it, the card's own fill.
  void expectDialog(const QImage& image, QRgb card) {
    EXPECT_TRUE(colourAt(image, {topLeft(image), topRight(image)}, kDimmedWelcomeTop));
    EXPECT_TRUE(colourAt(image, {bottomLeft(image), bottomRight(image)}, kDimmedWhite));
    // Looks in the top route only, so the dialog to be checked must be the uppermost one.
    auto* shown = testing::widgetOf<AlertDialogCard>(topDialog());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(colourAt(image, besideLabel(*shown, *root), card));
  }

  // The language is loaded before the stack is replaced, so the new page is built with its texts
  // from the start.
  void showWelcome(const char* language) {
    l10n::S::load(l10n::AppLocale(QString::fromLatin1(language)));
    router->replaceAll({WelcomeRoute()});
    settle();
  }
};

TEST_F(ScreenshotsTest, Splash) {
  // The fixture opens on the splash page, and its clock stands still, so the page cannot move on
  // before the picture is taken.
  const QImage image = save(QStringLiteral("splash"));
  EXPECT_TRUE(colourAt(
      image, {topLeft(image), topRight(image), bottomLeft(image), bottomRight(image)}, kWhite));
}

TEST_F(ScreenshotsTest, WelcomeInEveryLanguage) {
  for (const char* language : {"de", "en", "fr", "it"}) {
    showWelcome(language);
    SCOPED_TRACE(language);
    // The language is part of the name, so the pictures do not overwrite each other.
    expectWelcome(save(QStringLiteral("welcome_%1").arg(QString::fromLatin1(language))));
  }
}

TEST_F(ScreenshotsTest, Popups) {
  showWelcome("de");
  // Taken after showWelcome() has loaded German, so the popup texts match the page behind them.
  const l10n::S& s = l10n::S::current();
  root->popupBloc().add(
      ShowSingleButtonPopupEvent{s.activationMessages_labelError(), s.no_internet_message(), {}});
  settle();
  expectDialog(save(QStringLiteral("popup_single")), kPopupCard);
  // Each popup is closed before the next one opens. Two barriers would dim the page twice and the
  // dimmed colours would no longer match.
  topDialog()->close();

  root->popupBloc().add(ShowDoubleButtonPopupEvent{s.deleteUser_titleRemoveAccount(),
                                                   s.deleteUser_userDeletionConformationMsg(),
                                                   {},
                                                   s.deleteUser_labelRemove(),
                                                   s.loginScreen_cancelLabel()});
  settle();
  expectDialog(save(QStringLiteral("popup_double")), kPopupCard);
  topDialog()->close();

  // The empty extra label gives the form with two buttons; the popup after it fills all three.
  root->popupBloc().add(
      ShowTripleButtonPopupEvent{s.update_available_title(),
                                 QStringLiteral("Das Update ist bis zum 31.12.2030 verfügbar."),
                                 {},
                                 s.update_now(),
                                 {},
                                 s.update_later(),
                                 {},
                                 QString()});
  settle();
  expectDialog(save(QStringLiteral("popup_triple_two_buttons")), kPopupCard);
  topDialog()->close();

  root->popupBloc().add(ShowTripleButtonPopupEvent{s.update_necessary_title(),
                                                   s.update_necessary_content(),
                                                   {},
                                                   s.update_now(),
                                                   {},
                                                   s.update_close(),
                                                   {},
                                                   s.update_information()});
  settle();
  expectDialog(save(QStringLiteral("popup_triple")), kPopupCard);
}

TEST_F(ScreenshotsTest, LoadingDialogs) {
  showWelcome("de");
  const l10n::S& s = l10n::S::current();
  root->loadingIndicatorBloc().add(ShowLoadingIndicatorEvent{s.settingsScreen_settingsLogout(),
                                                             s.loadingStatus_labelInProgress()});
  settle();
  // Loading dialogs have a white card, unlike the popups with their slightly grey one.
  expectDialog(save(QStringLiteral("loading")), kWhite);
  // Hidden before the progress dialog is shown, again so that only one barrier dims the page.
  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});

  auto progress = std::make_shared<platform::Broadcast<double>>();
  root->loadingIndicatorBloc().add(ShowLoadingProgressIndicatorEvent{
      s.loadingStatus_labelInProgress(), s.downloading(), progress});
  settle();
  // Sent after settle(), when the dialog is up and listening to the source. save() settles once
  // more, so the picture already shows the value, rounded to 38 %.
  progress->add(37.5);
  expectDialog(save(QStringLiteral("loading_progress")), kWhite);
}

}  // namespace
}  // namespace rododez::shell
