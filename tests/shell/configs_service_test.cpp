/*
 * Damages a packed copy of the vokas sample configuration in one way per case and checks how
 * ConfigsService answers. Tests edit an in-memory map from archive path to bytes; storageFor zips
 * and encrypts it and opens it again through Bundler, so the service reads from a real archive and
 * not from the source tree. Failures are compared by kind, file and JSON key path, successes by
 * the records read. InitPublishesTheRecordsOnce writes process-wide state and needs the records to
 * be still unpublished when it starts.
 */
#include "shell/core/services/configs_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <ostream>

#include "kit/utils/wla_colors.h"
#include "shell/archive_builder.h"
#include "shell/core/extensions/string_extensions.h"

namespace rododez::shell {
namespace {

using Files = QMap<QString, QByteArray>;

const QString kConfig = QStringLiteral("assets/nyx_sdk_config/");
// Relative to kConfig, because errors name files without that prefix: the entry
// assets/nyx_sdk_config/skelmar_vokas/cx_config.json is reported as skelmar_vokas/cx_config.json.
const QString kServer = QStringLiteral("skelmar_vokas/");

// The vokas sample as it lies in the source tree.
Files vokasSample() {
  // The build has to define this macro as a string literal holding the path of the source assets
  // folder.
  const QString assets = QStringLiteral(RODODEZ_SOURCE_ASSETS_DIR);
  Files files = test::filesBelow(assets + QStringLiteral("/images"), QStringLiteral("assets"));
  files.insert(test::filesBelow(assets + QStringLiteral("/config/shared"),
                                QStringLiteral("assets/nyx_sdk_config")));
  // Shared and vokas files land under the same archive prefix. Inserting a map replaces the values
  // of keys already there, so a vokas file wins over a shared one of the same name; swapping the
  // two inserts would reverse that.
  files.insert(test::filesBelow(assets + QStringLiteral("/config/vokas"),
                                QStringLiteral("assets/nyx_sdk_config")));
  return files;
}

StorageService storageFor(const Files& files) {
  // Exactly 16 bytes, the size of an AES-128 key, and the IV below is 16 bytes too. The same pair
  // encrypts and opens the archive.
  const QByteArray key = QByteArrayLiteral("configs-test-key");
  const QByteArray iv(16, '\x2a');
  auto bundler = Bundler::open(test::encrypt(test::makeZip(files), key, iv), key, iv);
  // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded here
  // and the storage is then built on a null bundler.
  EXPECT_TRUE(bundler.has_value());
  return StorageService(bundler.value_or(nullptr));
}

// Rewrites one configuration file through its JSON.
void editJson(Files& files, const QString& name, const std::function<void(QJsonObject&)>& edit) {
  // A missing file or one that is not a JSON object parses to an empty object, so the edit would
  // then start from {} and the insert below would create the file.
  QJsonObject json = QJsonDocument::fromJson(files.value(kConfig + name)).object();
  edit(json);
  files.insert(kConfig + name, QJsonDocument(json).toJson());
}

// One way to break the sample and the error it must give. The name becomes part of the test name,
// so it has to be unique and made of letters, digits and underscores.
struct ConfigReadCase {
  const char* name;
  // Edits the file map in place, before it is packed.
  std::function<void(Files&)> change;
  config::ConfigError::Kind kind;
  const char* file;
  // Dotted path of the offending JSON value, or empty when the error concerns the file as a whole.
  const char* key;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConfigReadCase; without it a failing case would be printed as raw bytes.
void PrintTo(const ConfigReadCase& c, std::ostream* os) { *os << c.name; }

class ConfigsServiceReadTest : public ::testing::TestWithParam<ConfigReadCase> {};

TEST_P(ConfigsServiceReadTest, StopsWithAnErrorNamingTheFile) {
  const ConfigReadCase& c = GetParam();
  Files files = vokasSample();
  c.change(files);
  const auto configs = ConfigsService::read(storageFor(files));
  // Has to be an ASSERT: the lines below ask for error(), which a successful result does not hold.
  ASSERT_FALSE(configs.has_value());
  EXPECT_EQ(configs.error().kind, c.kind) << configs.error().message().toStdString();
  EXPECT_EQ(configs.error().file, QString::fromUtf8(c.file));
  EXPECT_EQ(configs.error().key, QString::fromUtf8(c.key));
  EXPECT_TRUE(configs.error().message().contains(QString::fromUtf8(c.file)));
}

std::vector<ConfigReadCase> readCases() {
  return {
      {"AppConfigMissing", [](Files& f) { f.remove(kConfig + QStringLiteral("app_config.json")); },
       config::ConfigError::Kind::FileSystem, "app_config.json", ""},
      {"ReadInFixedOrder",
       [](Files& f) {
         // Both files are missing but the expected error names the colours, which pins down that
         // they are read before the features.
         f.remove(kConfig + QStringLiteral("colors_config.json"));
         f.remove(kConfig + QStringLiteral("feature_config.json"));
       },
       config::ConfigError::Kind::FileSystem, "colors_config.json", ""},
      {"ColorsNotJson",
       [](Files& f) { f.insert(kConfig + QStringLiteral("colors_config.json"), "{\"a\": "); },
       config::ConfigError::Kind::Format, "colors_config.json", ""},
      {"FeatureTopLevelList",
       [](Files& f) { f.insert(kConfig + QStringLiteral("feature_config.json"), "[]"); },
       config::ConfigError::Kind::Type, "feature_config.json", ""},
      {"FeatureWrongType",
       [](Files& f) {
         // The file stays valid JSON; just the type of one value is wrong, so the error must carry
         // the key as well as the file.
         editJson(f, QStringLiteral("feature_config.json"),
                  [](QJsonObject& j) { j.insert(QStringLiteral("tmsType"), 1); });
       },
       config::ConfigError::Kind::Type, "feature_config.json", "tmsType"},
      {"SentryWithoutAddress",
       [](Files& f) {
         // Replaces the whole nested object with one that lacks the address. An absent required
         // key counts as a Type error, and its path joins the outer and inner key with a dot.
         editJson(f, QStringLiteral("feature_config.json"), [](QJsonObject& j) {
           j.insert(QStringLiteral("sentryConfig"), QJsonObject{{"enableSentry", true}});
         });
       },
       config::ConfigError::Kind::Type, "feature_config.json", "sentryConfig.sentryDnsUrl"},
      // An empty server list stops before any per-server file is looked for.
      {"NoServers",
       [](Files& f) {
         editJson(f, QStringLiteral("feature_config.json"),
                  [](QJsonObject& j) { j.insert(QStringLiteral("servers"), QJsonArray()); });
         // If this file were looked for, the result would be a FileSystem error for
         // skelmar_vokas/cx_config.json and not NoElement for the features.
         f.remove(kConfig + kServer + QStringLiteral("cx_config.json"));
       },
       config::ConfigError::Kind::NoElement, "feature_config.json", "servers"},
      {"CxConfigMissing",
       [](Files& f) { f.remove(kConfig + kServer + QStringLiteral("cx_config.json")); },
       config::ConfigError::Kind::FileSystem, "skelmar_vokas/cx_config.json", ""},
      {"CxConfigNotUtf8",
       [](Files& f) {
         // The byte F6 cannot occur in UTF-8, while the JSON around it is well formed, so the
         // encoding is the one thing to refuse. The escape ends before the k, which is not a
         // hexadecimal digit.
         f.insert(kConfig + kServer + QStringLiteral("cx_config.json"),
                  "{\"vyrServerBackend\": \"v\xF6kas\"}");
       },
       config::ConfigError::Kind::Encoding, "skelmar_vokas/cx_config.json", ""},
      {"IamWithoutRedirect",
       [](Files& f) {
         // The other three members are present, so the error can be put down to the absent
         // redirectUri.
         editJson(f, kServer + QStringLiteral("cx_config.json"), [](QJsonObject& j) {
           j.insert(QStringLiteral("iam"), QJsonObject{{"clientId", "c"},
                                                       {"serverUrl", "s"},
                                                       {"trustedSslServerCerts", QJsonArray()}});
         });
       },
       config::ConfigError::Kind::Type, "skelmar_vokas/cx_config.json", "iam.redirectUri"},
      {"VersionAsText",
       [](Files& f) {
         // A number written as text is refused, not converted.
         editJson(f, kServer + QStringLiteral("vokas_config.json"),
                  [](QJsonObject& j) { j.insert(QStringLiteral("majorVersion"), "2"); });
       },
       config::ConfigError::Kind::Type, "skelmar_vokas/vokas_config.json", "majorVersion"},
      {"ColourMissing",
       [](Files& f) {
         editJson(f, QStringLiteral("colors_config.json"),
                  [](QJsonObject& j) { j.remove(QStringLiteral("greenColor")); });
       },
       config::ConfigError::Kind::Type, "colors_config.json", "greenColor"},
  };
}

// The last argument turns each case's name into the test suffix, so a single case can be run by a
// filter ending in, say, /ColoursNotJson spelled as in the table, instead of by index.
INSTANTIATE_TEST_SUITE_P(BrokenSamples, ConfigsServiceReadTest, ::testing::ValuesIn(readCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ConfigsServiceTest, OnlyTheFirstServerIsUsed) {
  Files files = vokasSample();
  editJson(files, QStringLiteral("feature_config.json"), [](QJsonObject& j) {
    // toArray() returns a copy, so the extended list has to be put back with the insert below.
    QJsonArray servers = j.value(QStringLiteral("servers")).toArray();
    // No files are added for this second server. The read still succeeds with two servers in the
    // list, and the cx record is that of the first.
    servers.append(QJsonObject{{"name", "nowhere"}, {"tenants", QJsonArray{"t"}}});
    j.insert(QStringLiteral("servers"), servers);
  });
  const auto configs = ConfigsService::read(storageFor(files));
  ASSERT_TRUE(configs.has_value()) << configs.error().message().toStdString();
  EXPECT_EQ(configs->feature.servers.size(), 2);
  EXPECT_EQ(configs->cx.vyrServerBackend, QStringLiteral("vokas"));
}

TEST(ConfigsServiceTest, NonAsciiTextIsDecoded) {
  Files files = vokasSample();
  editJson(files, QStringLiteral("feature_config.json"), [](QJsonObject& j) {
    // toJson() writes UTF-8, so the last letter is stored as the two bytes C3 A9; decoding them
    // one by one would give two characters and fail the comparison.
    j.insert(QStringLiteral("appDisplayName"), QStringLiteral("Banque Skelmar \u00E9"));
  });
  const auto configs = ConfigsService::read(storageFor(files));
  ASSERT_TRUE(configs.has_value());
  EXPECT_EQ(configs->feature.appDisplayName, QStringLiteral("Banque Skelmar \u00E9"));
}

// The stages depend on their order: nothing published, a failed init, a successful one, a refused
// one. After a successful init the records stay, so the checks for unpublished records must come
// first.
TEST(ConfigsServiceTest, InitPublishesTheRecordsOnce) {
  // The only test that writes the process-wide records.
  EXPECT_THROW((void)config::FeatureConfig::instance(), std::logic_error);

  Files broken = vokasSample();
  // The server folder is known from the features, and the colours are read before those, so both
  // records have been read by the time this file is missed.
  broken.remove(kConfig + kServer + QStringLiteral("vokas_config.json"));
  EXPECT_FALSE(ConfigsService::init(storageFor(broken)).has_value());
  // A failed read publishes nothing, not even the records read before the failure.
  EXPECT_THROW((void)config::ColorConfig::instance(), std::logic_error);
  EXPECT_THROW((void)config::FeatureConfig::instance(), std::logic_error);
  // A page built before the palette is read still gets a colour: the kit's green.
  const QRgb kitGreen = kit::wla_colors::kPrimaryGreen;
  EXPECT_EQ(themeColor(&config::ColorConfig::backgroundColor).rgba(), kitGreen);

  // The palette requires every colour but does not read them: one is not a colour text.
  Files published = vokasSample();
  editJson(published, QStringLiteral("colors_config.json"),
           [](QJsonObject& j) { j.insert(QStringLiteral("grey40"), QStringLiteral("grey")); });
  const StorageService storage = storageFor(published);
  // read() hands back the records without publishing them, which gives the values to compare with
  // what init() publishes from the same storage.
  const auto expected = ConfigsService::read(storage);
  ASSERT_TRUE(expected.has_value());
  ASSERT_TRUE(ConfigsService::init(storage).has_value());
  // Opaque white as alpha, red, green and blue. The fallback works per colour: this one keeps its
  // own value while grey40 below turns into the kit's green.
  EXPECT_EQ(themeColor(&config::ColorConfig::backgroundColor).rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(themeColor(&config::ColorConfig::grey40).rgba(), kitGreen);
  EXPECT_EQ(config::ColorConfig::instance(), expected->colors);
  EXPECT_EQ(config::FeatureConfig::instance(), expected->feature);
  EXPECT_EQ(config::CxConfig::instance(), expected->cx);
  EXPECT_EQ(config::AppVersionConfig::instance(), expected->version);

  // The same storage was read without error just above, so the refusal comes from the records
  // being published already, as the State kind says.
  const auto again = ConfigsService::init(storage);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().kind, config::ConfigError::Kind::State);
}

TEST(ConfigsServiceTest, IdpConfigIsReadFromTheServerFolder) {
  Files files = vokasSample();
  files.insert(kConfig + kServer + QStringLiteral("idp_config.json"), "{\"tenantId\": \"t9\"}");
  const StorageService storage = storageFor(files);
  // The folder is passed by the caller here, not taken from the server list.
  const auto idp = ConfigsService::readIdpConfig(storage, QStringLiteral("skelmar_vokas"));
  ASSERT_TRUE(idp.has_value());
  EXPECT_EQ(idp->tenantId, QStringLiteral("t9"));
  const auto missing = ConfigsService::readIdpConfig(storage, QStringLiteral("other"));
  ASSERT_FALSE(missing.has_value());
  // The error names the folder that was asked for, again relative to kConfig.
  EXPECT_EQ(missing.error().file, QStringLiteral("other/idp_config.json"));
}

}  // namespace
}  // namespace rododez::shell

namespace rododez::shell {
namespace {

// Files far larger or deeper than any real configuration: each is read to a bounded record or
// refused with an error naming the file and the key, never a crash or a hang.
TEST(ConfigsServiceTest, OutsizedFilesGiveTheRecordOrAClearError) {
  constexpr int kServers = 100000;
  const auto manyServers = [](const QJsonValue& last) {
    // Captures last by value because the returned function runs after manyServers has returned;
    // kServers is a constant and needs no capture.
    return [last](Files& files) {
      editJson(files, QStringLiteral("feature_config.json"), [&](QJsonObject& j) {
        QJsonArray servers = j.value(QStringLiteral("servers")).toArray();
        // Starts from the sample's own list, so the first server stays vokas. The loop stops at
        // 99999 entries, indexes 0 to 99998, and last then takes index 99999, the one named in the
        // malformed case's key.
        while (servers.size() < kServers - 1) {
          servers.append(QJsonObject{{"name", QStringLiteral("server%1").arg(servers.size())},
                                     {"tenants", QJsonArray{"t"}}});
        }
        servers.append(last);
        j.insert(QStringLiteral("servers"), servers);
      });
    };
  };
  const auto deeplyNested = [](Files& files) {
    QByteArray text = files.value(kConfig + QStringLiteral("feature_config.json"));
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // Spliced in as text, so no JSON parser has to take the nesting while the test builds the
    // file. The brackets are balanced and the key is followed by a comma, so the depth is what the
    // Format error is about. Relies on the file containing "servers" in quotes.
    text.replace("\"servers\"", "\"deep\": " + deep + ", \"servers\"");
    files.insert(kConfig + QStringLiteral("feature_config.json"), text);
  };
  struct Case {
    const char* name;
    std::function<void(Files&)> change;
    std::optional<config::ConfigError::Kind> error;  // absent: read
    QString key;
  };
  const Case cases[] = {
      {"100 000 servers",
       manyServers(QJsonObject{{"name", "last"}, {"tenants", QJsonArray{"t"}}}),
       {},
       {}},
      {"100 000 servers, the last malformed",
       manyServers(QJsonObject{{"name", "last"}, {"tenants", 7}}), config::ConfigError::Kind::Type,
       QStringLiteral("servers[99999].tenants")},
      {"arrays nested 100 000 deep", deeplyNested, config::ConfigError::Kind::Format, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files = vokasSample();
    c.change(files);
    const auto configs = ConfigsService::read(storageFor(files));
    // A case without an error kind must read in full; the continue keeps it away from the error
    // checks below.
    if (!c.error) {
      ASSERT_TRUE(configs.has_value()) << configs.error().message().toStdString();
      EXPECT_EQ(configs->feature.servers.size(), kServers);
      EXPECT_EQ(configs->cx.vyrServerBackend, QStringLiteral("vokas"));  // the first server's
      continue;
    }
    ASSERT_FALSE(configs.has_value());
    EXPECT_EQ(configs.error().kind, *c.error) << configs.error().message().toStdString();
    EXPECT_EQ(configs.error().file, QStringLiteral("feature_config.json"));
    // A case with no key holds a null QString, which compares equal to an empty one.
    EXPECT_EQ(configs.error().key, c.key);
    EXPECT_FALSE(configs.error().message().isEmpty());
  }
}

}  // namespace
}  // namespace rododez::shell
