// The packing tool against the standard command-line tools: an archive made with "zip" and
// "openssl enc" reads the same as one made by pack_assets.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "shell/archive_builder.h"
#include "shell/core/services/bundler.h"

namespace rododez::shell {
namespace {

// 16 bytes, as AES-128 requires; the IV below is 32 hexadecimal digits, also 16 bytes.
const QByteArray kPackKey = QByteArrayLiteral("pack-test-key-16");
const QByteArray kPackIv = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");

struct ProcessResult {
  // Stays at -1 for a program that did not start, ran out of time or crashed, so a check for 0
  // covers those too.
  int exitCode = -1;
  QByteArray output;  // standard output and error together
};

ProcessResult run(const QString& program, const QStringList& arguments,
                  const QString& workingDir = {}) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!workingDir.isEmpty()) {
    process.setWorkingDirectory(workingDir);
  }
  process.start(program, arguments);
  // Waits up to 60 seconds. The exit status is checked as well because the exit code of a crashed
  // process means nothing. A process still running is killed when the QProcess goes out of scope.
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
    return {-1, process.readAll()};
  }
  return {process.exitCode(), process.readAll()};
}

QString tool(const char* name) {
  const QString path = QStandardPaths::findExecutable(QLatin1String(name));
  // Records the failure and still returns the empty path; run() then fails to start it and gives
  // -1.
  EXPECT_FALSE(path.isEmpty()) << name << " is not installed (scripts/install-deps)";
  return path;
}

void writeFile(const QString& path, const QByteArray& content) {
  // Creates the parent folders first, since opening a file for writing does not.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // An unreadable file gives the same empty bytes as an empty one, so the tests check the exit
  // code before comparing contents.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test a temporary folder of its own with a small asset tree and a key file, and runs
// the packing tool on them. The folder is deleted with the fixture.
class PackAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Keys are archive paths. The contents cover a long run that compresses well (5012 bytes),
    // non-ASCII bytes and an empty file, in folders of different depth.
    files_ = {
        {QStringLiteral("assets/commons/eye.svg"), "<svg>eye</svg>"},
        {QStringLiteral("assets/nyx_sdk_config/feature_config.json"),
         QByteArray(5000, 'x') + "compressible"},
        {QStringLiteral("assets/nyx_sdk_config/server/cx_config.json"), "{\"a\": \"\xC3\xA9\"}"},
        {QStringLiteral("assets/nyx_sdk_config/server/empty.pem"), ""},
    };
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      writeFile(dir_.filePath(QStringLiteral("tree/") + it.key()), it.value());
    }
    // The key file has two lines of hexadecimal digits: the key, then the IV.
    writeFile(keyFile(), kPackKey.toHex() + "\n" + kPackIv.toHex() + "\n");
  }

  QString keyFile() const { return dir_.filePath(QStringLiteral("key.txt")); }

  ProcessResult pack(const QString& output, const QStringList& extra = {}) const {
    // The extra arguments come last, so a test can add a second source folder after the standard
    // one.
    return run(QStringLiteral(PACK_ASSETS_PATH),
               QStringList{QStringLiteral("--key-file"), keyFile(), QStringLiteral("--output"),
                           output, QStringLiteral("--add"),
                           dir_.filePath(QStringLiteral("tree/assets")), QStringLiteral("assets")} +
                   extra);
  }

  QTemporaryDir dir_;
  QMap<QString, QByteArray> files_;
};

TEST_F(PackAssetsTest, ReadsTheSameAsAnArchiveMadeWithZipAndOpenssl) {
  // Nothing here creates the "packed" folder, so the tool has to make it.
  const QString packed = dir_.filePath(QStringLiteral("packed/localize"));
  const ProcessResult packing = pack(packed);
  ASSERT_EQ(packing.exitCode, 0) << packing.output.toStdString();
  // The key and the IV never appear in what the tool prints.
  EXPECT_FALSE(packing.output.contains(kPackKey.toHex()));
  EXPECT_FALSE(packing.output.contains(kPackKey));
  EXPECT_FALSE(packing.output.contains(kPackIv.toHex()));

  // "zip -r" also writes folder entries, which the reader skips.
  const QString plainZip = dir_.filePath(QStringLiteral("plain.zip"));
  // Runs inside the tree folder so that the entry names start with assets/, as they do in the
  // tool's archive.
  const ProcessResult zipping = run(
      tool("zip"), {QStringLiteral("-r"), QStringLiteral("-X"), plainZip, QStringLiteral("assets")},
      dir_.filePath(QStringLiteral("tree")));
  ASSERT_EQ(zipping.exitCode, 0) << zipping.output.toStdString();
  const QString standard = dir_.filePath(QStringLiteral("standard.localize"));
  // With -K and -iv the key is used as given, in hexadecimal; no password is involved and no salt
  // header precedes the data.
  const ProcessResult encrypting =
      run(tool("openssl"), {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"),
                            QStringLiteral("-K"), QString::fromLatin1(kPackKey.toHex()),
                            QStringLiteral("-iv"), QString::fromLatin1(kPackIv.toHex()),
                            QStringLiteral("-in"), plainZip, QStringLiteral("-out"), standard});
  ASSERT_EQ(encrypting.exitCode, 0) << encrypting.output.toStdString();

  const auto fromTool = Bundler::open(readFile(packed), kPackKey, kPackIv);
  const auto fromStandard = Bundler::open(readFile(standard), kPackKey, kPackIv);
  ASSERT_TRUE(fromTool.has_value()) << fromTool.error().message.toStdString();
  ASSERT_TRUE(fromStandard.has_value()) << fromStandard.error().message.toStdString();
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    SCOPED_TRACE(it.key().toStdString());
    // The fallback text keeps an absent file apart from empty.pem, whose content really is empty.
    EXPECT_EQ((*fromTool)->readAssetBytes(it.key()).value_or("<missing>"), it.value());
    EXPECT_EQ((*fromStandard)->readAssetBytes(it.key()).value_or("<missing>"), it.value());
  }
  EXPECT_FALSE((*fromStandard)->readAssetBytes(QStringLiteral("assets/commons/")).has_value());
}

TEST_F(PackAssetsTest, SameInputsGiveTheSameArchive) {
  const QString first = dir_.filePath(QStringLiteral("first"));
  const QString second = dir_.filePath(QStringLiteral("second"));
  ASSERT_EQ(pack(first).exitCode, 0);
  ASSERT_EQ(pack(second).exitCode, 0);
  // Byte for byte, so nothing that varies between two runs, such as the time of packing, may enter
  // the archive.
  EXPECT_EQ(readFile(first), readFile(second));
}

TEST_F(PackAssetsTest, TwoFilesForOnePathAreRefused) {
  const QString output = dir_.filePath(QStringLiteral("out"));
  const ProcessResult packing =
      pack(output, {QStringLiteral("--add"), dir_.filePath(QStringLiteral("tree/assets")),
                    QStringLiteral("assets")});
  EXPECT_NE(packing.exitCode, 0);
  EXPECT_TRUE(packing.output.contains("two files for the archive path"));
  EXPECT_FALSE(QFile::exists(output));
}

TEST_F(PackAssetsTest, BadKeyFileIsRefusedWithoutShowingIt) {
  // Overwrites the good key file with a key of 4 bytes where 16 are needed. The IV line stays
  // valid, so the key is what gets refused, and neither line may show up in the output.
  writeFile(keyFile(), "00112233\n" + kPackIv.toHex() + "\n");
  const QString output = dir_.filePath(QStringLiteral("out"));
  const ProcessResult packing = pack(output);
  EXPECT_NE(packing.exitCode, 0);
  EXPECT_FALSE(packing.output.contains("00112233"));
  EXPECT_FALSE(packing.output.contains(kPackIv.toHex()));
  EXPECT_FALSE(QFile::exists(output));
}

}  // namespace
}  // namespace rododez::shell
