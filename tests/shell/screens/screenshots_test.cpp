// Renders the splash page, the welcome page in every language and each dialog at the reference
// window size into PNG files under the build tree (screens/), to be looked at whenever they change.
#include <gtest/gtest.h>

#include <QDir>

#include "l10n/generated/l10n.h"
#include "screens_test_support.h"

namespace rododez::shell {
namespace {

using testing::settle;

class ScreenshotsTest : public ::testing::Test, public testing::RootFixture {
 protected:
  void TearDown() override { l10n::S::load(l10n::AppLocale(QStringLiteral("de"))); }

  void save(const QString& name) {
    settle();
    QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
    const QString path = QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name);
    const QImage image = root->grab().toImage();
    EXPECT_EQ(image.size(), QSize(testing::kReferenceWidth, testing::kReferenceHeight));
    ASSERT_TRUE(image.save(path)) << path.toStdString();
  }

  void showWelcome(const char* language) {
    l10n::S::load(l10n::AppLocale(QString::fromLatin1(language)));
    router->replaceAll({WelcomeRoute()});
    settle();
  }
};

TEST_F(ScreenshotsTest, Splash) { save(QStringLiteral("splash")); }

TEST_F(ScreenshotsTest, WelcomeInEveryLanguage) {
  for (const char* language : {"de", "en", "fr", "it"}) {
    showWelcome(language);
    save(QStringLiteral("welcome_%1").arg(QString::fromLatin1(language)));
  }
}

TEST_F(ScreenshotsTest, Popups) {
  showWelcome("de");
  const l10n::S& s = l10n::S::current();
  root->popupBloc().add(
      ShowSingleButtonPopupEvent{s.activationMessages_labelError(), s.no_internet_message(), {}});
  settle();
  save(QStringLiteral("popup_single"));
  topDialog()->close();

  root->popupBloc().add(ShowDoubleButtonPopupEvent{s.deleteUser_titleRemoveAccount(),
                                                   s.deleteUser_userDeletionConformationMsg(), {},
                                                   s.deleteUser_labelRemove(),
                                                   s.loginScreen_cancelLabel()});
  settle();
  save(QStringLiteral("popup_double"));
  topDialog()->close();

  root->popupBloc().add(ShowTripleButtonPopupEvent{
      s.update_available_title(), QStringLiteral("Das Update ist bis zum 31.12.2030 verfügbar."), {},
      s.update_now(), {}, s.update_later(), {}, QString()});
  settle();
  save(QStringLiteral("popup_triple_two_buttons"));
  topDialog()->close();

  root->popupBloc().add(ShowTripleButtonPopupEvent{
      s.update_necessary_title(), s.update_necessary_content(), {}, s.update_now(), {},
      s.update_close(), {}, s.update_information()});
  settle();
  save(QStringLiteral("popup_triple"));
}

TEST_F(ScreenshotsTest, LoadingDialogs) {
  showWelcome("de");
  const l10n::S& s = l10n::S::current();
  root->loadingIndicatorBloc().add(
      ShowLoadingIndicatorEvent{s.settingsScreen_settingsLogout(), s.loadingStatus_labelInProgress()});
  settle();
  save(QStringLiteral("loading"));
  root->loadingIndicatorBloc().add(HideLoadingIndicatorEvent{});

  auto progress = std::make_shared<platform::Broadcast<double>>();
  root->loadingIndicatorBloc().add(
      ShowLoadingProgressIndicatorEvent{s.loadingStatus_labelInProgress(), s.downloading(), progress});
  settle();
  progress->add(37.5);
  save(QStringLiteral("loading_progress"));
}

}  // namespace
}  // namespace rododez::shell
