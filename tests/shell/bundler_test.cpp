/*
 * Opens encrypted archives through Bundler and checks what can be read back. The archives come
 * from makeZip and encrypt, and Bundler::open turns them into a shared reader or an AssetError
 * whose kind tells a size, decryption or ZIP failure apart. Reads by path then fail entry by
 * entry, as not found, damaged or too large, and leave the other entries readable. Path lookups
 * and bad archives are tables of parameters. The last test goes through the process-wide reader
 * instead, which initFromByteData sets and instance returns.
 */
#include "shell/core/services/bundler.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "shell/archive_builder.h"

namespace rododez::shell {
namespace {

using test::encrypt;
using test::makeZip;
using test::ZipEntry;

// Sixteen characters, the key length of AES-128; openCases cuts it to 15 for the case of a short
// key.
const QByteArray kKey = QByteArrayLiteral("0123456789abcdef");
const QByteArray kIv = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");

// Returns null after recording the failure, so a caller has to assert on the pointer before
// reading through it.
std::shared_ptr<Bundler> openOrFail(const QByteArray& plainZip) {
  auto bundler = Bundler::open(encrypt(plainZip, kKey, kIv), kKey, kIv);
  if (!bundler) {
    ADD_FAILURE() << bundler.error().message.toStdString();
    return nullptr;
  }
  return *bundler;
}

// An archive with every awkward kind of entry the reader must handle.
QByteArray awkwardZip() {
  // The two entries of one path hold different contents, so a read shows which of them was chosen.
  return makeZip(QList<ZipEntry>{
      {QStringLiteral("assets/a.txt"), "first"},
      {QStringLiteral("assets/a.txt"), "second"},
      {QStringLiteral("assets/dir/"), {}, true},
      {QStringLiteral("assets\\win\\b.txt"), "backslash"},
      {QStringLiteral("assets/Case.txt"), "case"},
      // A folder made on Unix whose name lacks the trailing "/", then a file of the same path.
      {QStringLiteral("assets/node"), {}, true, true},
      {QStringLiteral("assets/node"), "file after folder", false, true},
      {QStringLiteral("assets/empty.txt"), {}},
  });
}

// One path and what reading it must give. An empty array stands for a file that exists and holds
// no bytes, as assets/empty.txt does, and is not the same as no value.
struct ReadCase {
  const char* path;
  std::optional<QByteArray> content;  // nothing: not found
};

// GoogleTest finds this by argument-dependent lookup and names the case by its path; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.path; }

class BundlerReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BundlerReadTest, FindsTheFirstFileEntryWithExactlyThePath) {
  const auto bundler = openOrFail(awkwardZip());
  ASSERT_TRUE(bundler);
  const ReadCase& c = GetParam();
  // Each parameter gets a reader of its own, and both ways of reading must give the same result on
  // it.
  for (const bool sync : {false, true}) {
    const auto read = sync ? bundler->readAssetBytesSync(QString::fromUtf8(c.path))
                           : bundler->readAssetBytes(QString::fromUtf8(c.path));
    if (c.content) {
      ASSERT_TRUE(read.has_value()) << read.error().message.toStdString();
      EXPECT_EQ(*read, *c.content);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().kind, AssetError::Kind::NotFound);
      EXPECT_EQ(read.error().message, QStringLiteral("Asset not found"));
      // A not-found error carries no path, unlike the too-large error checked further down.
      EXPECT_TRUE(read.error().path.isEmpty());
    }
  }
}

// Backslashes in entry names are read as "/", but those in the requested path are not converted,
// so "assets\win\b.txt" is not found. Otherwise the match is exact: upper and lower case differ, a
// leading "/" is not dropped and "./" is not resolved.
INSTANTIATE_TEST_SUITE_P(Paths, BundlerReadTest,
                         ::testing::Values(ReadCase{"assets/a.txt", QByteArray("first")},
                                           ReadCase{"assets/win/b.txt", QByteArray("backslash")},
                                           ReadCase{"assets\\win\\b.txt", std::nullopt},
                                           ReadCase{"assets/Case.txt", QByteArray("case")},
                                           ReadCase{"assets/case.txt", std::nullopt},
                                           ReadCase{"assets/dir/", std::nullopt},
                                           ReadCase{"assets/dir", std::nullopt},
                                           ReadCase{"assets/node", QByteArray("file after folder")},
                                           ReadCase{"assets/empty.txt", QByteArray("")},
                                           ReadCase{"/assets/a.txt", std::nullopt},
                                           ReadCase{"assets/./a.txt", std::nullopt},
                                           ReadCase{"", std::nullopt}));

TEST(BundlerTest, MissingFileIsReportedOnStandardOutput) {
  const auto bundler = openOrFail(awkwardZip());
  ASSERT_TRUE(bundler);
  ::testing::internal::CaptureStdout();
  const auto read = bundler->readAssetBytes(QStringLiteral("assets/missing.svg"));
  // The capture ends before the first check, because a failure message printed during it would be
  // swallowed.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(read.has_value());
  EXPECT_EQ(printed, "File not found: assets/missing.svg\n");
}

TEST(BundlerTest, CachedAndUncachedReadsAgree) {
  const auto bundler = openOrFail(awkwardZip());
  ASSERT_TRUE(bundler);
  const auto path = QStringLiteral("assets/win/b.txt");
  const auto first = bundler->readAssetBytesSync(path);
  // The same path through the same call again: if the reader kept the first result, this read is
  // answered from it and must still agree.
  const auto again = bundler->readAssetBytesSync(path);
  const auto plain = bundler->readAssetBytes(path);
  // All three must hold a value before they are dereferenced below.
  ASSERT_TRUE(first && again && plain);
  EXPECT_EQ(*first, "backslash");
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(*plain, *first);
}

TEST(BundlerTest, DamagedEntryFailsAtItsFirstReadOnly) {
  // Entries are decompressed lazily: the archive opens, the good entry reads, the damaged one
  // fails every time it is asked for.
  const auto bundler = openOrFail(makeZip(QList<ZipEntry>{
      {QStringLiteral("good.txt"), "fine"},
      {QStringLiteral("bad.txt"), "checksum does not match", false, false, true},
  }));
  ASSERT_TRUE(bundler);
  EXPECT_EQ(bundler->readAssetBytes(QStringLiteral("good.txt")).value_or(QByteArray()), "fine");
  // Asked twice, so that a failed first read is shown to leave nothing behind that a second one
  // could return as content.
  for (int i = 0; i < 2; ++i) {
    const auto bad = bundler->readAssetBytesSync(QStringLiteral("bad.txt"));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, AssetError::Kind::Read);
  }
}

// Entries beyond the bound are refused before they are read: by the size they claim (a few
// bytes that claim a gibibyte are never decompressed), and by the bytes they turn out to hold.
TEST(BundlerTest, EntriesAboveTheBoundAreRefusedBeforeTheyAreRead) {
  // One byte above the bound, the smallest entry that has to be refused. Its headers state its
  // real size, whereas the other refused entry holds four bytes and claims 1 << 30, or 1073741824.
  const QByteArray overBound(static_cast<qsizetype>(Bundler::kMaxEntryBytes) + 1, 'x');
  const auto bundler = openOrFail(makeZip(QList<ZipEntry>{
      {QStringLiteral("small.txt"), "fine"},
      {QStringLiteral("claims-a-gibibyte.txt"), "tiny", false, false, false, 1U << 30},
      {QStringLiteral("over-the-bound.bin"), overBound},
  }));
  ASSERT_TRUE(bundler);
  for (const char* path : {"claims-a-gibibyte.txt", "over-the-bound.bin"}) {
    SCOPED_TRACE(path);
    for (const bool sync : {false, true}) {
      const auto read = sync ? bundler->readAssetBytesSync(QString::fromLatin1(path))
                             : bundler->readAssetBytes(QString::fromLatin1(path));
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().kind, AssetError::Kind::TooLarge);
      EXPECT_EQ(read.error().path, QString::fromLatin1(path));
      // The message has to state the limit itself, in plain digits.
      EXPECT_TRUE(read.error().message.contains(QString::number(Bundler::kMaxEntryBytes)));
    }
  }
  // Read after the refusals, to show that they do not spoil the reader for entries within the
  // bound.
  EXPECT_EQ(bundler->readAssetBytesSync(QStringLiteral("small.txt")).value_or(QByteArray()),
            "fine");
}

TEST(BundlerTest, AnArchiveAboveTheBoundIsRefusedUnread) {
  // Whole blocks of ciphertext, one block more than the bound takes.
  const QByteArray key = QByteArrayLiteral("0123456789abcdef");
  const QByteArray iv(16, '\0');
  const QByteArray huge(static_cast<qsizetype>(Bundler::kMaxArchiveBytes) + 16, '\0');
  const auto bundler = Bundler::open(huge, key, iv);
  ASSERT_FALSE(bundler.has_value());
  // This kind, rather than Decryption or NotZip, shows that the length is judged before the
  // content.
  EXPECT_EQ(bundler.error().kind, AssetError::Kind::TooLarge);
}

struct OpenCase {
  // Also becomes the last part of the test's name, where GoogleTest takes only letters, digits and
  // underscores and wants each name once.
  const char* name;
  QByteArray bytes;
  QByteArray key;
  QByteArray iv;
  AssetError::Kind expected;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class BundlerOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(BundlerOpenTest, FailsWithAClearError) {
  const OpenCase& c = GetParam();
  const auto bundler = Bundler::open(c.bytes, c.key, c.iv);
  ASSERT_FALSE(bundler.has_value());
  // The kind is what separates the cases, so the message is printed with it when the wrong stage
  // reports the failure.
  EXPECT_EQ(bundler.error().kind, c.expected) << bundler.error().message.toStdString();
  EXPECT_FALSE(bundler.error().message.isEmpty());
}

std::vector<OpenCase> openCases() {
  const QByteArray zip = makeZip(
      QMap<QString, QByteArray>{{QStringLiteral("assets/nyx_sdk_config/app_config.json"), "{}"},
                                {QStringLiteral("assets/commons/eye.svg"), "<svg/>"}});
  const QByteArray good = encrypt(zip, kKey, kIv);
  const QByteArray otherKey = QByteArrayLiteral("fedcba9876543210");
  const QByteArray otherIv = QByteArray(16, '\x11');
  // Only bytes that decrypt with valid padding get as far as NotZip. CutInsideABlock leaves a
  // length that is no multiple of 16, while CutByOneBlock keeps whole blocks but loses the one
  // with the padding. ZipCutShort is cut before encryption, so it decrypts well; the 30 bytes take
  // the 22-byte end record and the last 8 bytes of the directory.
  return {
      {"WrongKey", good, otherKey, kIv, AssetError::Kind::Decryption},
      {"CutInsideABlock", good.left(good.size() - 5), kKey, kIv, AssetError::Kind::Decryption},
      {"CutByOneBlock", good.left(good.size() - 16), kKey, kIv, AssetError::Kind::Decryption},
      {"Empty", QByteArray(), kKey, kIv, AssetError::Kind::Decryption},
      {"PlainZipNotEncrypted", zip, kKey, kIv, AssetError::Kind::Decryption},
      {"KeyTooShort", good, kKey.left(15), kIv, AssetError::Kind::Decryption},
      {"IvTooLong", good, kKey, kIv + "x", AssetError::Kind::Decryption},
      {"NotAZip", encrypt("just some text, no archive", kKey, kIv), kKey, kIv,
       AssetError::Kind::NotZip},
      {"ZipCutShort", encrypt(zip.left(zip.size() - 30), kKey, kIv), kKey, kIv,
       AssetError::Kind::NotZip},
      // A wrong IV only garbles the first block, which holds the first entry's header: the
      // padding still checks out, but the ZIP does not.
      {"WrongIv", good, kKey, otherIv, AssetError::Kind::NotZip},
  };
}

// Names each test after its case rather than by index, so a failure says at once which archive was
// opened.
INSTANTIATE_TEST_SUITE_P(BadArchives, BundlerOpenTest, ::testing::ValuesIn(openCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BundlerTest, BuildKeyOpensArchivesMadeWithIt) {
  const QByteArray zip = makeZip(QMap<QString, QByteArray>{{QStringLiteral("x.txt"), "x"}});
  // No key is passed here, so the archive opens only if initFromByteData uses the same key and IV
  // as buildKey and buildIv.
  ASSERT_TRUE(Bundler::initFromByteData(encrypt(zip, test::buildKey(), test::buildIv())));
  const auto bundler = Bundler::instance();
  ASSERT_TRUE(bundler);
  EXPECT_EQ(bundler->readAssetBytes(QStringLiteral("x.txt")).value_or(QByteArray()), "x");

  // A failed open leaves the process-wide reader as it was.
  EXPECT_FALSE(Bundler::initFromByteData(encrypt(zip, kKey, kIv)).has_value());
  // Compares the pointers, not the contents: the reader obtained before the failed call must still
  // be the very one in place.
  EXPECT_EQ(Bundler::instance(), bundler);
}

}  // namespace
}  // namespace rododez::shell
