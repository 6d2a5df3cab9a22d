// The installer download against a real HTTPS server on loopback whose certificate comes from a
// CA made for the test: what is accepted, what is refused, and the progress values.
#include "account/features/update/services/installer_download.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "fakes/event_loop.h"
#include "https_test_support.h"

namespace rododez::account {
namespace {

// Runs downloadInstaller against a local HTTPS server and checks the failure it returns, the file
// it leaves, the digest and the progress values. SetUp registers one handler for each kind of
// answer, starts the server and fills settings so that an ordinary download succeeds; a test then
// changes the single setting it is about. download() stores target and result in the fixture, and
// written() and the file checks read them afterwards. The handlers run on the server's threads and
// use the fixture's fields, so TearDown has to end them before those fields are destroyed.
class InstallerDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    auto& h = server.handlers();
    h.Get("/installer.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(body.constData(), static_cast<std::size_t>(body.size())),
                           "application/octet-stream");
    });
    h.Get("/unannounced.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
            if (offset >= static_cast<size_t>(body.size())) {
              sink.done();
              return true;
            }
            // The 300 KiB body goes out as four pieces of 64 KiB and one of 44 KiB; the sixth call
            // finds offset at the end and finishes the body.
            const size_t piece =
                std::min<size_t>(64 * 1024, static_cast<size_t>(body.size()) - offset);
            return sink.write(body.constData() + offset, piece);
          });
    });
    h.Get("/missing.exe", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("not here", "text/plain");
    });
    h.Get("/to-http.exe", [this](const httplib::Request&, httplib::Response& response) {
      // Same host and port as the server itself, so only the scheme can make the client refuse
      // this redirect.
      response.set_redirect(
          QStringLiteral("http://127.0.0.1:%1/installer.exe").arg(server.port()).toStdString());
    });
    h.Get("/to-https.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_redirect(server.url(QStringLiteral("/installer.exe")).toStdString());
    });
    // Announces the whole body, sends a third of it, then drops the connection.
    h.Get("/broken.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(static_cast<size_t>(body.size()), "application/octet-stream",
                                    [this](size_t offset, size_t, httplib::DataSink& sink) {
                                      // The first call sends 102400 of the 307200 announced bytes;
                                      // the next one arrives with offset 102400, and returning
                                      // false cuts the response short.
                                      if (offset > 0) return false;
                                      return sink.write(body.constData(),
                                                        static_cast<size_t>(body.size() / 3));
                                    });
    });
    // Announces the body, sends a little and then nothing until the test ends.
    h.Get("/stalled.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(static_cast<size_t>(body.size()), "application/octet-stream",
                                    [this](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset > 0) {
                                        // Keeps the connection open without sending, so the
                                        // client's own time-out has to end the transfer. The loop
                                        // leaves only through released_.
                                        while (!released_)
                                          std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                        return false;
                                      }
                                      return sink.write(body.constData(), 1024);
                                    });
    });
    // Sends a byte every 20 ms for as long as the client reads: never a pause long enough for
    // the no-data time-out.
    h.Get("/trickle.exe", [this](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider(
          "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            if (released_) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Counted so that a test can tell the transfer is really running before it moves the
            // clock.
            trickled_ += 1;
            return sink.write("b", 1);
          });
    });
    server.start();
    settings.sslConfiguration = testing::trustingTestCa();
    // 1048576 bytes, well above the 307200 of the body, so the size limit plays no part unless a
    // test lowers it.
    settings.maxBytes = 1 << 20;
  }

  void TearDown() override {
    // Must come before the stop: a handler still waiting in the stalled transfer would otherwise
    // go on looping.
    released_ = true;
    server.stop();
  }

  // Waits for the download to end and returns nullopt on success. The whole result stays in the
  // fixture, so a test can still look at the digest.
  std::optional<DownloadFailure> download(const QString& url, const QString& name = "windows.exe") {
    target = dir.filePath(name);
    result = rododez::testing::await(downloadInstaller(QUrl(url), target, settings, progress));
    return result.failure;
  }
  // A file that cannot be opened reads as empty, so tests that expect no file ask QFile::exists
  // instead.
  QByteArray written() const {
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  testing::TestServer server;
  QTemporaryDir dir;
  QString target;
  QByteArray body = QByteArray(300 * 1024, 'b');
  DownloadSettings settings;
  std::shared_ptr<platform::Broadcast<double>> progress =
      std::make_shared<platform::Broadcast<double>>();
  // Atomic because the test's thread and the server's threads both use them.
  std::atomic<bool> released_{false};
  std::atomic<int> trickled_{0};
  DownloadResult result;
};

TEST_F(InstallerDownloadTest, WritesTheWholeBodyAndReportsProgressBeforeEachChunk) {
  std::vector<double> values;
  auto subscription = progress->listen([&](const double& value) { values.push_back(value); });
  ASSERT_EQ(download(server.url("/installer.exe")), std::nullopt);
  rododez::testing::settle();
  EXPECT_EQ(written(), body);
  // The digest is taken from the bytes as they were written.
  EXPECT_EQ(result.sha256, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
  ASSERT_FALSE(values.empty());
  // A value is reported before its chunk is counted, so the first is 0 and the last stays below
  // 100. With a final chunk of 44 KiB, for example, the last value would be 256/300, about 85.3.
  EXPECT_EQ(values.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_LT(values.back(), 100.0);
  // Only the owner may read the installer.
  EXPECT_EQ(QFile(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(InstallerDownloadTest, WithoutAnnouncedLengthTheBodyArrivesWithoutPercentages) {
  std::vector<double> values;
  auto subscription = progress->listen([&](const double& value) { values.push_back(value); });
  ASSERT_EQ(download(server.url("/unannounced.exe")), std::nullopt);
  rododez::testing::settle();
  EXPECT_EQ(written(), body);
  EXPECT_EQ(result.sha256, QCryptographicHash::hash(body, QCryptographicHash::Sha256));
  // A chunked response carries no total length, so there is nothing to work a percentage out from.
  EXPECT_TRUE(values.empty());
}

TEST_F(InstallerDownloadTest, ATransferThatTricklesOnEndsAtItsDeadline) {
  // The deadline is measured on this clock, so thirty minutes pass without waiting.
  platform::ManualClock clock;
  settings.clock = &clock;
  settings.deadline = std::chrono::minutes(30);
  target = dir.filePath("trickle.exe");
  std::optional<DownloadResult> ended;
  // The lambda needs a name that outlives the task: the coroutine reaches its captures through the
  // lambda object, also after it was suspended.
  auto run = [&]() -> QCoro::Task<void> {
    auto downloading =
        downloadInstaller(QUrl(server.url("/trickle.exe")), target, settings, progress);
    ended = co_await downloading;
  };
  // A QCoro task starts at once, so the download is already under way here while the test goes on
  // to drive the clock.
  auto task = run();
  // Bytes keep coming, so only the deadline can end it.
  ASSERT_TRUE(rododez::testing::runUntil([&] { return trickled_ >= 5; }));
  EXPECT_FALSE(ended);
  clock.advance(std::chrono::minutes(29));
  rododez::testing::settle();
  EXPECT_FALSE(ended);
  // 29 + 1 minutes is exactly the deadline, so reaching it is enough.
  clock.advance(std::chrono::minutes(1));
  ASSERT_TRUE(rododez::testing::runUntil([&] { return ended.has_value(); }));
  EXPECT_EQ(ended->failure, DownloadFailure::deadline);
  // An ended transfer gives no digest and leaves no partial file, though bytes had already
  // arrived.
  EXPECT_TRUE(ended->sha256.isEmpty());
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(InstallerDownloadTest, HttpsRedirectsAreFollowed) {
  ASSERT_EQ(download(server.url("/to-https.exe")), std::nullopt);
  EXPECT_EQ(written(), body);
}

TEST_F(InstallerDownloadTest, RefusedDownloadsWriteNothing) {
  struct Row {
    const char* label;
    QString url;
    qint64 maxBytes;
    DownloadFailure failure;
  };
  // The two size rows allow 102400 bytes for a body of 307200. One is announced by its length, the
  // other shows its size only as the chunks come in.
  const Row rows[] = {
      {"not found", server.url("/missing.exe"), 1 << 20, DownloadFailure::notOk},
      {"redirect to http", server.url("/to-http.exe"), 1 << 20, DownloadFailure::transport},
      {"plain http", QStringLiteral("http://127.0.0.1:%1/installer.exe").arg(server.port()),
       1 << 20, DownloadFailure::notHttps},
      {"announced body too large", server.url("/installer.exe"), 100 * 1024,
       DownloadFailure::tooLarge},
      {"unannounced body too large", server.url("/unannounced.exe"), 100 * 1024,
       DownloadFailure::tooLarge},
      {"nothing listening", QStringLiteral("https://127.0.0.1:1/installer.exe"), 1 << 20,
       DownloadFailure::transport},
  };
  // Gives each row its own file name, file0.exe to file5.exe, so a file left by one row cannot
  // change the outcome of the next.
  int index = 0;
  for (const Row& row : rows) {
    settings.maxBytes = row.maxBytes;
    EXPECT_EQ(download(row.url, QStringLiteral("file%1.exe").arg(index++)), row.failure)
        << row.label;
    EXPECT_FALSE(QFile::exists(target)) << row.label;
  }
}

TEST_F(InstallerDownloadTest, ABrokenOrStalledTransferEndsAsAFailure) {
  EXPECT_EQ(download(server.url("/broken.exe"), "broken.exe"), DownloadFailure::transport);
  EXPECT_FALSE(QFile::exists(target));
  // Shortened only for the stalled transfer, which sends 1024 bytes and then falls silent.
  settings.transferTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(download(server.url("/stalled.exe"), "stalled.exe"), DownloadFailure::transport);
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(InstallerDownloadTest, AServerTheClientDoesNotTrustIsRefused) {
  // The system's authorities alone, which do not know the test server's.
  settings.sslConfiguration = platform::TlsTrust{};
  EXPECT_EQ(download(server.url("/installer.exe")), DownloadFailure::transport);
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(InstallerDownloadTest, AnExistingFileIsNeverOverwritten) {
  target = dir.filePath("windows.exe");
  QFile existing(target);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("planted");
  existing.close();
  EXPECT_EQ(download(server.url("/installer.exe")), DownloadFailure::write);
  // download() sets target to the same path again, so this reads the file that was there before.
  EXPECT_EQ(written(), "planted");
}

}  // namespace
}  // namespace rododez::account
