// The sample archives that the build packs: each loads completely, with every file that the
// program asks for.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "shell/archive_builder.h"
#include "shell/core/services/configs_service.h"

namespace rododez::shell {
namespace {

// Paths as they stand inside the bundle. LoadsCompletely reads each of them from both variants, so
// an image added here must be packed into both archives.
const char* const kImages[] = {
    "assets/commons/account.svg",
    "assets/commons/back_button.svg",
    "assets/commons/close_square.svg",
    "assets/commons/decline_icon.svg",
    "assets/commons/eye.svg",
    "assets/commons/hide.svg",
    "assets/commons/icon_edit.svg",
    "assets/commons/quorvan_lines.svg",
    "assets/commons/logout.svg",
    "assets/commons/plus.svg",
    "assets/commons/setting.svg",
    "assets/commons/splash_image.svg",
    "assets/commons/success_icon.svg",
    "assets/commons/trust_icon.svg",
    "assets/commons/trust_icon_fr.svg",
    "assets/commons/trust_icon_it.svg",
    "assets/commons/trusted_alert_icon.svg",
    "assets/icons/waiting_trans.svg",
    "assets/main_screen/clock_icon.svg",
    "assets/multi_account_screen/cross.svg",
    "assets/settings_screen/change_pin.svg",
    "assets/settings_screen/contact.svg",
    "assets/settings_screen/disclosure.svg",
    "assets/settings_screen/factory.svg",
    "assets/settings_screen/help.svg",
    "assets/settings_screen/legal.svg",
    "assets/settings_screen/licences.svg",
    "assets/settings_screen/settings_warning.svg",
    "assets/settings_screen/term.svg",
    "assets/token_login_screen/card-ico.svg",
    "assets/token_login_screen/card-maestro.svg",
    "assets/token_login_screen/card-visa.svg",
    "assets/token_login_screen/circle-checkbox-full.svg",
    "assets/token_login_screen/circle-checkbox.svg",
    "assets/token_login_screen/device-ico.svg",
    "assets/token_login_screen/letter-ico.svg",
    "assets/token_login_screen/paste-icon.svg",
    "assets/transaction_screen/timeout_icon.svg",
};

// Returns null once the reason has been recorded as a failure. ADD_FAILURE does not leave the
// function and the ASSERT macros need a void one, hence the explicit returns; callers stop on null
// with ASSERT_TRUE.
std::shared_ptr<Bundler> openSample(const QString& variant) {
  // The variant names the folder: "zephon" opens zephon/localize under the sample directory.
  QFile file(QStringLiteral(RODODEZ_SAMPLE_ARCHIVE_DIR "/%1/localize").arg(variant));
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "no sample archive for " << variant.toStdString();
    return nullptr;
  }
  auto bundler = Bundler::open(file.readAll(), test::buildKey(), test::buildIv());
  if (!bundler) {
    ADD_FAILURE() << bundler.error().message.toStdString();
    return nullptr;
  }
  return *bundler;
}

// The parameter is the variant name. The plain TESTs further down share only the suite name: they
// do not derive from this class, and the parameterised runs are registered under
// Variants/SampleArchiveTest, so the two kinds do not clash.
class SampleArchiveTest : public ::testing::TestWithParam<const char*> {};

// Results that later lines dereference are checked with ASSERT, which ends the test. The rest use
// EXPECT, so one run can report several faults of an archive.
TEST_P(SampleArchiveTest, LoadsCompletely) {
  const QString variant = QString::fromUtf8(GetParam());
  const auto bundler = openSample(variant);
  ASSERT_TRUE(bundler);
  const StorageService storage(bundler);

  const auto configs = ConfigsService::read(storage);
  ASSERT_TRUE(configs.has_value()) << configs.error().message().toStdString();
  // The archive has to name the variant whose folder it came from, which catches two archives
  // packed into each other's place.
  EXPECT_EQ(configs->cx.vyrServerBackend, variant);
  EXPECT_FALSE(configs->feature.servers.first().tenants.isEmpty());
  // The engine restart needs both of these although the reader lets them be absent.
  EXPECT_TRUE(configs->version.windowsAppName.has_value());
  EXPECT_TRUE(configs->version.windowsMinorVersion.has_value());

  // The files the engine start reads from the first server's folder.
  const QString server = configs->feature.servers.first().name + QLatin1Char('/');
  // The backend decides the file name: the one equal to kVokasBackend needs the XML file, any
  // other the JWT. Only the chosen file is required, and only its presence is checked.
  const QString engineConfig =
      configs->cx.vyrServerBackend == QLatin1String(config::CxConfig::kVokasBackend)
          ? QStringLiteral("sdk_config.xml")
          : QStringLiteral("sdk_config.jwt");
  EXPECT_TRUE(storage.readAssetAsBytes(server + engineConfig).has_value());
  for (const char* cert :
       {"qirn_trusted_certs.pem", "iam_trusted_certs.pem", "tiloria_service_certs.pem"}) {
    const auto pem = storage.readAssetAsString(server + QLatin1String(cert));
    ASSERT_TRUE(pem.has_value()) << cert;
    // The header must open the text, so a note placed before the first certificate fails. The next
    // check searches the whole text and so also matches longer headers such as "RSA PRIVATE KEY".
    EXPECT_TRUE(pem->startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----"))) << cert;
    EXPECT_FALSE(pem->contains(QStringLiteral("PRIVATE KEY"))) << cert;
  }

  for (const char* image : kImages) {
    const auto svg = storage.getAssestFromBundle(QLatin1String(image));
    ASSERT_TRUE(svg.has_value()) << image;
    // The root element must come first: an image that starts with an XML declaration fails here.
    EXPECT_TRUE(svg->startsWith(QStringLiteral("<svg"))) << image;
  }

  // Every record reads back from its own writer.
  EXPECT_EQ(
      config::FeatureConfig::fromJson(configs->feature.toJson()).value_or(config::FeatureConfig{}),
      configs->feature);
  // value_or puts a default record in place of a failed read, so the failure shows as a mismatch
  // with the non-default values loaded, not as access to an absent result.
  EXPECT_EQ(config::CxConfig::fromJson(configs->cx.toJson()).value_or(config::CxConfig{}),
            configs->cx);
  EXPECT_EQ(config::AppVersionConfig::fromJson(configs->version.toJson())
                .value_or(config::AppVersionConfig{}),
            configs->version);
  EXPECT_EQ(config::ColorConfig::fromJson(configs->colors.toJson()).value_or(config::ColorConfig{}),
            configs->colors);
  EXPECT_EQ(config::AppConfig::fromJson(configs->app.toJson()).value_or(config::AppConfig{}),
            configs->app);
}

// Each value is one run of LoadsCompletely, and serves both as folder name and as the expected
// backend.
INSTANTIATE_TEST_SUITE_P(Variants, SampleArchiveTest, ::testing::Values("vokas", "zephon"));

TEST(SampleArchiveTest, ZephonHasTheIdentityProviderFiles) {
  const auto bundler = openSample(QStringLiteral("zephon"));
  ASSERT_TRUE(bundler);
  const StorageService storage(bundler);
  const auto configs = ConfigsService::read(storage);
  ASSERT_TRUE(configs.has_value());
  const QString server = configs->feature.servers.first().name;

  // This reader takes the bare server name, while readJsonObject below takes a full path, so the
  // slash is added there.
  const auto idp = ConfigsService::readIdpConfig(storage, server);
  ASSERT_TRUE(idp.has_value()) << idp.error().message().toStdString();
  EXPECT_FALSE(idp->tenantId.isEmpty());

  // The form flow's configuration: every member it requires, with its kind.
  const auto headless =
      ConfigsService::readJsonObject(storage, server + QStringLiteral("/headless_v2_config.json"));
  ASSERT_TRUE(headless.has_value());
  // A missing key gives an undefined value, which is neither a bool nor a string, so absence fails
  // just as a wrong kind does.
  EXPECT_TRUE(headless->value(QStringLiteral("useHeadlessV2")).isBool());
  for (const char* key : {"redirectUrl", "baseAuthUrl", "scope"}) {
    EXPECT_TRUE(headless->value(QLatin1String(key)).isString()) << key;
  }
  // toObject() gives an empty object when the member is missing or of another kind; the loop then
  // reports all six keys by name.
  const QJsonObject clientIds = headless->value(QStringLiteral("clientIds")).toObject();
  for (const char* key :
       {"login", "subsequentLogin", "changePin", "forgotPin", "removeDevice", "removeUserAuth"}) {
    EXPECT_TRUE(clientIds.value(QLatin1String(key)).isString()) << key;
  }

  // The identity-provider variant uses token-based login, whose certificate must be there.
  EXPECT_TRUE(configs->cx.useTokenBasedLogin);
}

TEST(SampleArchiveTest, ProgramArchiveOpensWithTheBuildKey) {
  // The storage below is built without a bundler, unlike in the tests above, so the program's own
  // bundle has to be initialised first.
  ASSERT_TRUE(StorageService::initializeAssetsBundle().has_value());
  const StorageService storage;
  const auto configs = ConfigsService::read(storage);
  ASSERT_TRUE(configs.has_value()) << configs.error().message().toStdString();
  // The expected variant is fixed when the test is compiled, so the test and the packed archive
  // must come from the same build setting.
  EXPECT_EQ(configs->cx.vyrServerBackend, QStringLiteral(RODODEZ_ASSET_VARIANT));
}

TEST(SampleArchiveTest, PlainAssetsLieBesideTheProgram) {
  // These are looked up as loose files on disk; no bundle is opened for them.
  const QString assets = QStringLiteral(RODODEZ_BIN_DIR "/assets/");
  EXPECT_TRUE(QFile::exists(assets + QStringLiteral("app_icon/app_icon.ico")));
  EXPECT_TRUE(QFile::exists(assets + QStringLiteral("icons/dots_bg.svg")));
}

}  // namespace
}  // namespace rododez::shell
