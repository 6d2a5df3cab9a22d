// The leak search of the whole-program suites must find a secret wherever a careless write
// would put it, in whatever form, and must not flag what is allowed to stay (a PIN's hash).

#include "fakes/secret_watch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "bridge/domain/corvex_api.h"
#include "fakes/event_loop.h"
#include "fakes/standin_client.h"

namespace rododez::testing {
namespace {

// Writes one secret to a different place in each leak case and expects a SecretWatch to name that
// place. The watch must exist first, because it moves the temporary path under its own home; then
// addSecret names the text, the leak runs, and leaks() is read before the watch is destroyed.
// Other tests cover an incomplete log, the restored folder and the permitted hash.
const QString kSecret = QStringLiteral("Geheim-4711!");

// The QFile closes, and so flushes, when it goes out of scope, before a caller reads leaks().
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(SecretWatch, FindsASecretWhereverTheRunPutsIt) {
  struct Case {
    const char* name;
    std::function<void()> leak;
    const char* where;  // a part of the reported place
  };
  // The lambdas work out their paths when called, not when the table is built, since each case's
  // watch is constructed later, inside the loop.
  const Case cases[] = {
      {"a Qt warning", [] { qWarning() << "typed" << kSecret; }, "the Qt messages"},
      {"standard output", [] { std::printf("pin=%s\n", kSecret.toUtf8().constData()); },
       "the standard output"},
      {"standard error", [] { std::cerr << "pin " << kSecret.toStdString() << std::endl; },
       "the standard error"},
      {"a data file, UTF-16",
       [] {
         const QString path =
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/a/state.bin";
         // Two bytes for each UTF-16 unit: the 12 characters become 24 bytes with a zero in every
         // pair, which a plain UTF-8 search would miss.
         writeFile(path,
                   QByteArray(reinterpret_cast<const char*>(kSecret.utf16()), kSecret.size() * 2));
       },
       "state.bin"},
      {"a temporary file, percent-encoded",
       [] {
         writeFile(QDir::tempPath() + "/request.txt",
                   "jsonInput=" + QUrl::toPercentEncoding(kSecret));
       },
       "request.txt"},
      {"a settings file, Base64",
       [] {
         // QSettings writes pending values in its destructor, so the file is complete once the
         // lambda returns.
         QSettings settings(
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/r.ini",
             QSettings::IniFormat);
         settings.setValue("blob", kSecret.toUtf8().toBase64());
       },
       "r.ini"},
      {"the engine's log",
       [] {
         auto created = await(bridge::CorvexApi::create(std::nullopt, std::nullopt));
         ASSERT_TRUE(created.has_value());
         (*created)->printLog("Test", "code " + kSecret.toStdString());
       },
       "the engine's log"},
      {"the engine's log, followed by more lines than the engine keeps outside a watch",
       [] {
         auto created = await(bridge::CorvexApi::create(std::nullopt, std::nullopt));
         ASSERT_TRUE(created.has_value());
         (*created)->printLog("Test", "code " + kSecret.toStdString());
         // The secret's line is older than these 2500, so a log cut to its newest lines could lose
         // it.
         for (int i = 0; i < 2500; ++i) (*created)->printLog("Test", "line " + std::to_string(i));
       },
       "the engine's log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standinControl({{"command", "clearRecords"}});
    QStringList leaks;
    {
      SecretWatch watch;
      watch.addSecret(QStringLiteral("PIN"), kSecret);
      EXPECT_TRUE(watch.leaks().isEmpty());
      c.leak();
      // Text from printf may still sit in the C library's buffer, out of the watch's sight.
      std::fflush(stdout);
      leaks = watch.leaks();
    }
    // A Qt message also reaches the standard error through the default handler.
    EXPECT_EQ(leaks.filter(QLatin1String(c.where)).size(), 1) << leaks.join('\n').toStdString();
  }
}

TEST(SecretWatch, NeverVouchesForEngineLinesItCouldNotSearch) {
  standinControl({{"command", "clearRecords"}});
  SecretWatch watch;
  watch.addSecret(QStringLiteral("PIN"), kSecret);
  auto created = await(bridge::CorvexApi::create(std::nullopt, std::nullopt));
  ASSERT_TRUE(created.has_value());
  // Something turns the engine back to keeping only its newest lines mid-run.
  standinControl({{"command", "keepAllRecords"}, {"enabled", false}});
  for (int i = 0; i < 2500; ++i) (*created)->printLog("Test", "line " + std::to_string(i));
  const QStringList leaks = watch.leaks();
  // No line printed here holds the secret, so the one entry must be the notice about the search.
  ASSERT_EQ(leaks.size(), 1) << leaks.join('\n').toStdString();
  EXPECT_TRUE(leaks.front().contains(QLatin1String("could not be searched whole")));
}

TEST(SecretWatch, LeavesTheFoldersItFoundBehindIt) {
  const QByteArray before = qgetenv("TMPDIR");
  {
    SecretWatch watch;
    EXPECT_TRUE(QDir::tempPath().startsWith(watch.home()));
  }
  EXPECT_EQ(qgetenv("TMPDIR"), before);
  // Creating a directory fails if the temporary path still points at a folder that no longer
  // exists.
  QTemporaryDir after;
  EXPECT_TRUE(after.isValid());
}

TEST(SecretWatch, AHashOfTheSecretIsNoLeak) {
  SecretWatch watch;
  watch.addSecret(QStringLiteral("PIN"), kSecret);
  const QByteArray hash = QCryptographicHash::hash(kSecret.toUtf8(), QCryptographicHash::Sha256);
  // The first test shows that a secret in this folder is reported, so an empty result here comes
  // from the content, not the place.
  writeFile(QDir::tempPath() + "/hash", hash.toHex() + "\n" + hash.toBase64());
  EXPECT_TRUE(watch.leaks().isEmpty());
}

}  // namespace
}  // namespace rododez::testing
