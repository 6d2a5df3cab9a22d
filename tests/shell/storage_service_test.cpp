/*
 * Checks how StorageService reads assets and how it refuses archive files it cannot use. The
 * fixture builds a small encrypted zip in memory, opens it through Bundler and gives it to the
 * service, whose reads are then compared with the known entries. The file tests do without the
 * fixture, as they work on paths alone.
 */
#include "shell/core/services/storage_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "shell/archive_builder.h"

namespace rododez::shell {
namespace {

using test::encrypt;
using test::makeZip;

class StorageServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // feature_config.json is there twice, inside the configuration folder and at the top, with
    // different contents, so a read reveals where it looked.
    const QByteArray zip = makeZip(QMap<QString, QByteArray>{
        {QStringLiteral("assets/nyx_sdk_config/feature_config.json"), "{\"a\": 1}"},
        {QStringLiteral("assets/nyx_sdk_config/server/cx_config.json"), "{}"},
        // "Zürich" in UTF-8, and the same word in Latin-1, which is not valid UTF-8.
        {QStringLiteral("assets/nyx_sdk_config/utf8.json"), "Z\xC3\xBCrich"},
        {QStringLiteral("assets/nyx_sdk_config/latin1.json"), "Z\xFCrich"},
        {QStringLiteral("assets/commons/eye.svg"), "<svg>\xE2\x9C\x93</svg>"},
        {QStringLiteral("feature_config.json"), "outside the configuration folder"},
    });
    // Encrypting and opening must use the same key and IV, here 16 bytes each.
    const QByteArray key = QByteArrayLiteral("storage-test-key");
    const QByteArray iv(16, '\x07');
    auto bundler = Bundler::open(encrypt(zip, key, iv), key, iv);
    // A fatal failure here leaves SetUp before the empty result is dereferenced, and GoogleTest
    // then skips the test body.
    ASSERT_TRUE(bundler.has_value());
    storage_ = StorageService(*bundler);
  }

  StorageService storage_;
};

TEST_F(StorageServiceTest, ConfigurationReadsLookInsideTheConfigurationFolder) {
  // A failed read becomes an empty value through value_or and shows up as a mismatch.
  EXPECT_EQ(storage_.readAssetAsBytes(QStringLiteral("feature_config.json")).value_or(""),
            "{\"a\": 1}");
  EXPECT_EQ(storage_.readAssetAsString(QStringLiteral("server/cx_config.json")).value_or(""),
            QStringLiteral("{}"));
  const auto missing = storage_.readAssetAsString(QStringLiteral("server/vokas_config.json"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, AssetError::Kind::NotFound);
}

TEST_F(StorageServiceTest, TextsAreDecodedAsUtf8) {
  const auto text = storage_.readAssetAsString(QStringLiteral("utf8.json"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, QStringLiteral("Z\u00FCrich"));
  // The entry has seven bytes, two of them for the ü, so a size of 6 shows that they were decoded
  // into one character.
  EXPECT_EQ(text->size(), 6);

  const auto svg = storage_.getAssestFromBundle(QStringLiteral("assets/commons/eye.svg"));
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(*svg, QStringLiteral("<svg>\u2713</svg>"));
}

TEST_F(StorageServiceTest, TextThatIsNotUtf8IsAnError) {
  const auto text = storage_.readAssetAsString(QStringLiteral("latin1.json"));
  ASSERT_FALSE(text.has_value());
  // The byte FC cannot occur in UTF-8, so the read has to fail and not return a text with a
  // replacement character.
  EXPECT_EQ(text.error().kind, AssetError::Kind::Encoding);
  EXPECT_TRUE(text.error().message.contains(QStringLiteral("latin1.json")));
}

TEST_F(StorageServiceTest, ImagesAreReadByTheirFullPath) {
  // The entry is stored under assets/, and this read adds no folder to the path it is given.
  EXPECT_FALSE(storage_.getAssestFromBundle(QStringLiteral("commons/eye.svg")).has_value());
  // The same name gives the other entry when read as configuration.
  EXPECT_EQ(storage_.getAssestFromBundle(QStringLiteral("feature_config.json")).value_or(""),
            QStringLiteral("outside the configuration folder"));
}

TEST(StorageServiceFileTest, MissingArchiveIsReported) {
  QTemporaryDir dir;
  // The temporary directory is new and empty, so not even the assets folder exists.
  const QString path = dir.filePath(QStringLiteral("assets/localize"));
  const auto opened = StorageService::initializeAssetsBundle(path);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind, AssetError::Kind::ArchiveMissing);
  EXPECT_TRUE(opened.error().message.contains(path));
}

// A file far larger than any archive of this program (here a gibibyte that takes no disk) is
// refused by its size, before a byte of it is read.
TEST(StorageServiceFileTest, AnArchiveAboveTheBoundIsRefusedBeforeItIsRead) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("localize"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Extends the file to 2^30 = 1,073,741,824 bytes without writing any data.
  ASSERT_TRUE(file.resize(qint64{1} << 30));
  file.close();
  const auto opened = StorageService::initializeAssetsBundle(path);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind, AssetError::Kind::TooLarge);
  EXPECT_TRUE(opened.error().message.contains(path));
}

TEST(StorageServiceFileTest, ArchivePathIsBesideTheExecutable) {
  // Only the ending is compared, as the folders before it depend on where the program was built.
  EXPECT_TRUE(StorageService::assetArchivePath().endsWith(QStringLiteral("/bin/assets/localize")));
}

}  // namespace
}  // namespace rododez::shell
