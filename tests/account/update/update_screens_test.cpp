// Screenshots of the update prompt at the reference window size, under screens/ in the build
// tree: both popups, the progress dialog in the middle of a download, and the warning banner.
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <atomic>

#include "account/features/update/ui/update_necessary_warning_widget.h"
#include "fakes/accessibility_walk.h"
#include "fakes/event_loop.h"
#include "l10n/generated/l10n.h"
#include "shell/features/loading_indicator/ui/loading_indicator_views.h"
#include "update_flow_fixture.h"

namespace rododez::account::testing {
namespace {

void saveImage(const QImage& image, const QString& name) {
  QDir().mkpath(QStringLiteral(RODODEZ_SCREENS_DIR));
  const QString path = QStringLiteral(RODODEZ_SCREENS_DIR "/%1.png").arg(name);
  ASSERT_TRUE(image.save(path)) << path.toStdString();
}

class UpdateScreensTest : public UpdateFlowTest {
 protected:
  void SetUp() override {
    UpdateFlowTest::SetUp();
    // The download's percentage counts what came before the latest piece the client read, and a
    // client may read what the server sent in one piece or in several. So the server sends a
    // first piece, the rest of the first half only once the test has seen the first percentage
    // (whatever the client reads next then comes after bytes already counted), and the second half
    // only when the test lets it go.
    server.handlers().Get(
        "/dl/RododezSetup.exe", [this](const httplib::Request&, httplib::Response& response) {
          const QByteArray bytes = installerBytes();
          response.set_content_provider(
              static_cast<size_t>(bytes.size()), "application/octet-stream",
              [this, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                const size_t total = static_cast<size_t>(bytes.size());
                const size_t firstPiece = total / 8;
                const size_t half = total / 2;
                if (offset < firstPiece) {
                  return sink.write(bytes.constData() + offset, firstPiece - offset);
                }
                if (offset < half) {
                  while (!firstSeen_ && !released_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
                  return sink.write(bytes.constData() + offset, half - offset);
                }
                while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return sink.write(bytes.constData() + offset, total - offset);
              });
        });
    server.start();
  }
  void TearDown() override {
    released_ = true;
    UpdateFlowTest::TearDown();
  }
  void save(const QString& name) {
    shell::testing::settle();
    saveImage(root->grab().toImage(), name);
    // Every popup button and the progress dialog's controls are named for assistive technology.
    const auto findings = rododez::testing::accessibilityFindings(root.get());
    EXPECT_TRUE(findings.empty()) << name.toStdString() << "\n"
                                  << rododez::testing::describe(findings).toStdString();
  }

  std::atomic<bool> firstSeen_{false};
  std::atomic<bool> released_{false};
};

TEST_F(UpdateScreensTest, UpdatePopupsAndTheDownloadInProgress) {
  const l10n::S& s = l10n::S::current();
  router->replaceAll({shell::WelcomeRoute()});
  setUpdateInformation(server.url("/dl/RododezSetup.exe"), sha256(installerBytes()),
                       QStringLiteral("https://bank.example/update-notes"));
  prompt(false);
  ASSERT_TRUE(waitForDialog(s.update_available_title()));
  save(QStringLiteral("update_available_popup"));
  pressButton(s.update_later());

  router->replaceAll({shell::WelcomeRoute()});
  prompt(true);
  ASSERT_TRUE(waitForDialog(s.update_necessary_title()));
  save(QStringLiteral("update_necessary_popup"));

  pressButton(s.update_now());
  QPointer<shell::LoadingProgressIndicator> progress;
  const auto shown = [&] {
    shell::testing::settle();
    progress = shell::testing::widgetOf<shell::LoadingProgressIndicator>(&navigator());
    return progress.isNull() ? std::nullopt : progress->progressValue();
  };
  // The first percentage: the client has read some of the first piece.
  ASSERT_TRUE(rododez::testing::runUntil([&] { return shown().has_value(); }));
  firstSeen_ = true;
  // Midway: what the client reads of the rest of the first half comes after bytes it counted,
  // and the second half is held.
  ASSERT_TRUE(rododez::testing::runUntil([&] {
    const std::optional<double> value = shown();
    return value && *value > 0;
  }));
  EXPECT_LE(*shown(), 50.0);
  static const QRegularExpression percentage(QStringLiteral(" [0-9]{1,2} %$"));
  EXPECT_TRUE(percentage.match(progress->progressLine()).hasMatch())
      << progress->progressLine().toStdString();
  EXPECT_TRUE(progress->progressLine().startsWith(s.downloading() + QLatin1Char(' ')));
  save(QStringLiteral("update_download_progress"));
  released_ = true;
  ASSERT_TRUE(rododez::testing::runUntil([&] { return !launches.empty(); }));
  EXPECT_EQ(launches.front().content, installerBytes());
}

TEST(UpdateNecessaryWarningWidget, ShowsTheWarningInTheConfiguredColours) {
  QWidget page;
  page.resize(shell::testing::kReferenceWidth, shell::testing::kReferenceHeight);
  page.setAutoFillBackground(true);
  page.setPalette(QPalette(Qt::white));
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 120, 24, 24);
  auto* warning = new UpdateNecessaryWarningWidget;
  column->addWidget(warning);
  column->addStretch();
  page.show();
  shell::testing::settle();
  EXPECT_EQ(warning->text(), l10n::S::current().update_necessary_warning());
  EXPECT_GT(warning->height(), 18);
  saveImage(page.grab().toImage(), QStringLiteral("update_necessary_warning"));
}

}  // namespace
}  // namespace rododez::account::testing
