// The reading rules of every configuration record: each case changes one key of a valid file and
// says whether the file still reads and, if not, which key the error names.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <limits>
#include <optional>
#include <type_traits>

#include "config/app_config.h"
#include "config/app_version_config.h"
#include "config/color_config.h"
#include "config/config_instance.h"
#include "config/cx_config.h"
#include "config/feature_config.h"
#include "config/idp_config_model.h"

namespace rododez::config {
namespace {

// Reports bad test JSON through EXPECT because gtest's ASSERT macros need a void function, and
// this one returns a value. After a parse error the caller goes on with an empty object, and the
// trace of the text shows which literal was wrong.
QJsonObject parseObject(const char* json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
  return document.object();
}

// A JSON value written as JSON text; "<absent>" removes the key.
std::optional<QJsonValue> fragment(const char* text) {
  // Absence and JSON null must stay apart, since a key set to null is still in the object. The
  // marker gives nullopt, whereas the text "null" gives a QJsonValue of type Null.
  if (QByteArray(text) == "<absent>") {
    return std::nullopt;
  }
  // The brackets turn a bare value into an array document, so texts such as 5, null or "de" can be
  // parsed the same way as objects. The text must be valid JSON: if it doesn't parse, at(0) is
  // Undefined, and inserting that into an object removes the key just as "<absent>" does.
  return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Sets (or removes) the value at a path such as "servers[0].tenants" or "sentryConfig.x".
QJsonValue edited(const QJsonValue& node, QStringView path,
                  const std::optional<QJsonValue>& value) {
  // Works on copies from the root inwards: each call takes one step off the path, edits the child
  // recursively and returns a rebuilt parent. For "servers[0].tenants" the steps are the key
  // "servers", the index 0 and the key "tenants". The node passed in is not changed, so one base
  // object can serve a whole table of cases.
  qsizetype end = 0;
  while (end < path.size() && path[end] != u'.' && path[end] != u'[') {
    ++end;
  }
  // A step that begins with a bracket is an array index. For "[0].tenants", close is 2, mid(1, 1)
  // is "0", and the rest ".tenants" loses its dot before the next call. Without that, the next key
  // would be read as empty.
  if (path.startsWith(u'[')) {
    const qsizetype close = path.indexOf(u']');
    const auto index = path.mid(1, close - 1).toInt();
    QStringView rest = path.mid(close + 1);
    if (rest.startsWith(u'.')) {
      rest = rest.mid(1);
    }
    QJsonArray array = node.toArray();
    if (rest.isEmpty()) {
      if (value) {
        array[index] = *value;
      } else {
        array.removeAt(index);
      }
    } else {
      // The index must name an element that the array already has, because the assignment through
      // array[index] does not extend the array.
      array[index] = edited(array.at(index), rest, value);
    }
    return array;
  }
  const QString key = path.left(end).toString();
  // The rest keeps a leading bracket but drops a leading dot. "servers[0].name" leaves "[0].name"
  // for the array branch, while "localization.defaultLanguage" leaves "defaultLanguage".
  QStringView rest = path.mid(end);
  if (rest.startsWith(u'.')) {
    rest = rest.mid(1);
  }
  QJsonObject object = node.toObject();
  if (rest.isEmpty()) {
    if (value) {
      object.insert(key, *value);
    } else {
      object.remove(key);
    }
  } else {
    // If the key isn't there yet, value() gives Undefined, whose toObject() is empty, so the
    // missing parent object is created on the way to the inner key.
    object.insert(key, edited(object.value(key), rest, value));
  }
  return object;
}

// One row of a rule table. The path starts at the root of the file and uses dots for keys and
// brackets for indexes. The failing key is a full path in the same notation and may lie deeper
// than the edited one: setting "servers" to [1] must be reported as "servers[0]".
struct RuleCase {
  const char* path;
  const char* value;       // JSON text or "<absent>"
  const char* failingKey;  // nullptr: the file still reads
};

// Runs one table against any record type whose static fromJson gives either the record or a
// ConfigError. The asserts leave only this function, so a row that reads when it should fail ends
// its table, while the calling test carries on with the statements after it.
template <class Record>
void checkCases(const char* validJson, std::initializer_list<RuleCase> cases) {
  const QJsonObject valid = parseObject(validJson);
  // Without this check a broken base file would make the failing rows fail for a reason of its own
  // rather than because of the edited key.
  ASSERT_TRUE(Record::fromJson(valid).has_value()) << "the base file must read";
  for (const RuleCase& c : cases) {
    // The expectations below are shared by all rows, so their line numbers can't tell which row
    // failed. The trace adds the path and value to each failure message.
    SCOPED_TRACE(std::string(c.path) + " = " + c.value);
    // Each row starts again from the untouched base, so edits don't add up and the order of rows
    // doesn't matter.
    const QJsonObject json = edited(valid, QString::fromUtf8(c.path), fragment(c.value)).toObject();
    const auto record = Record::fromJson(json);
    if (c.failingKey == nullptr) {
      // gtest evaluates the streamed message only when the expectation fails, so error() is not
      // asked of a record that did read.
      EXPECT_TRUE(record.has_value()) << record.error().message().toStdString();
    } else {
      ASSERT_FALSE(record.has_value());
      // A missing required key is reported with the same kind as a value of the wrong type, so the
      // tables need no column for the kind.
      EXPECT_EQ(record.error().kind, ConfigError::Kind::Type);
      EXPECT_EQ(record.error().key, QString::fromUtf8(c.failingKey));
      EXPECT_FALSE(record.error().detail.isEmpty());
    }
  }
}

// Base for the FeatureConfig tests that need a whole file. It has four top-level keys and leaves
// the optional ones out, so tests add those they need. The list of servers must keep its first
// element, because rows address "servers[0]".
const char* const kFeatureConfig = R"({
  "appDisplayName": "Skelmar Bank Rododez",
  "tmsType": "bottomsheet",
  "localization": {"defaultLanguage": "de", "supportedLanguages": ["de", "en"]},
  "servers": [{"name": "s1", "tenants": ["t1", "t2"]}]
})";

// Required keys refuse both absence and null, while optional keys accept both. Values are not
// converted: the text "true" is no boolean and 5 is no text. An optional block may be left out,
// but once present its own required keys count: {"enableSentry": true} fails at
// "sentryConfig.sentryDnsUrl". Empty lists are accepted, a bad list entry is named by its index,
// and undeclared keys are ignored, also inside a link record such as termsUrl.
TEST(FeatureConfigTest, ReadingRules) {
  checkCases<FeatureConfig>(
      kFeatureConfig,
      {
          {"appDisplayName", "<absent>", "appDisplayName"},
          {"appDisplayName", "null", "appDisplayName"},
          {"appDisplayName", "5", "appDisplayName"},
          {"tmsType", "[\"bottomsheet\"]", "tmsType"},
          {"localStorageDir", "\"Rododez\"", nullptr},
          {"localStorageDir", "null", nullptr},
          {"localStorageDir", "true", "localStorageDir"},
          {"localization", "<absent>", "localization"},
          {"localization", "\"de\"", "localization"},
          {"localization.defaultLanguage", "<absent>", "localization.defaultLanguage"},
          {"localization.supportedLanguages", "[\"de\", 1]", "localization.supportedLanguages[1]"},
          {"localization.supportedLanguages", "\"de\"", "localization.supportedLanguages"},
          {"localization.supportedLanguages", "[]", nullptr},
          {"servers", "[]", nullptr},  // the reader accepts it; start-up needs a first server
          {"servers", "{}", "servers"},
          {"servers", "[1]", "servers[0]"},
          {"servers[0].tenants", "<absent>", "servers[0].tenants"},
          {"servers[0].tenants", "[null]", "servers[0].tenants[0]"},
          {"servers[0].name", "7", "servers[0].name"},
          {"handleTimeout", "\"true\"", "handleTimeout"},
          {"handleNoNetworkCase", "1", "handleNoNetworkCase"},
          {"setDeviceName", "false", nullptr},
          {"setDeviceName", "\"true\"", "setDeviceName"},
          {"transactionUrl", "{}", "transactionUrl"},
          {"undeclaredKey", "{\"anything\": [1, 2]}", nullptr},
          {"sentryConfig", "null", nullptr},
          {"sentryConfig", "{\"enableSentry\": false, \"sentryDnsUrl\": \"\"}", nullptr},
          {"sentryConfig", "{\"enableSentry\": true}", "sentryConfig.sentryDnsUrl"},
          {"sentryConfig", "{\"enableSentry\": \"yes\", \"sentryDnsUrl\": \"x\"}",
           "sentryConfig.enableSentry"},
          {"sentryConfig", "true", "sentryConfig"},
          {"trlConfig", "{}", nullptr},
          {"trlConfig", "{\"trlUrl\": \"https://x/{tenant}\", \"certs\": null}", nullptr},
          {"trlConfig", "{\"trlHelpUrls\": {\"fr\": 3}}", "trlConfig.trlHelpUrls.fr"},
          {"supportUrl", "{\"en\": \"https://e\", \"de\": null}", nullptr},
          {"supportUrl", "{\"it\": false}", "supportUrl.it"},
          {"forgotPinUrl", "[]", "forgotPinUrl"},
          {"termsUrl", "{\"xx\": 1}", nullptr},
          {"conditionUrl", "{\"de\": 1}", "conditionUrl.de"},
          {"privacyUrl", "{\"fr\": []}", "privacyUrl.fr"},
          {"trelluHelpUrls", "{\"en\": {}}", "trelluHelpUrls.en"},
          {"splashScreenConfig", "{\"showLoader\": true}", nullptr},
          {"splashScreenConfig", "{\"showAppLogo\": \"true\"}", "splashScreenConfig.showAppLogo"},
          {"fontConfig", "{\"enableLocalFont\": true}", nullptr},
          {"fontConfig", "{\"fontFamily\": 12}", "fontConfig.fontFamily"},
          {"pinBasedActivationConfig", "{}", nullptr},
          {"pinBasedActivationConfig", "{\"usernameValidation\": {\"convertUserIdUpperCase\": 1}}",
           "pinBasedActivationConfig.usernameValidation.convertUserIdUpperCase"},
          {"pinBasedActivationConfig", "{\"pinTextField\": {\"textInputType\": []}}",
           "pinBasedActivationConfig.pinTextField.textInputType"},
          {"tokenLoginConfig", "{\"tokenUrl\": {\"a\": 1, \"b\": [true], \"c\": null}}", nullptr},
          {"tokenLoginConfig", "{\"tokenUrl\": \"https://x\"}", "tokenLoginConfig.tokenUrl"},
          {"tokenLoginConfig", "{\"enableTokenLogin\": \"no\"}",
           "tokenLoginConfig.enableTokenLogin"},
          {"webviewConfig",
           R"({"enableWebview": false, "logoutUrl": "a", "settingsUrl": "b",
               "transactionVerificationUrl": "c", "changePinUrl": "d",
               "changePinSuccessUrl": "e", "idpTokenUrl": {"en": "f"}, "mainUrl": {}})",
           nullptr},
          {"webviewConfig",
           R"({"enableWebview": false, "logoutUrl": "a", "settingsUrl": "b",
               "transactionVerificationUrl": "c", "changePinUrl": "d",
               "changePinSuccessUrl": "e", "idpTokenUrl": {}})",
           "webviewConfig.mainUrl"},
          {"webviewConfig",
           R"({"enableWebview": false, "logoutUrl": "a", "settingsUrl": "b",
               "transactionVerificationUrl": "c", "changePinUrl": "d",
               "changePinSuccessUrl": "e", "idpTokenUrl": {"en": 1}, "mainUrl": {}})",
           "webviewConfig.idpTokenUrl.en"},
      });
}

TEST(FeatureConfigTest, KeysMatchExactly) {
  QJsonObject json = parseObject(kFeatureConfig);
  // take() removes the value from its proper key before it is stored under the other spelling. The
  // reader then skips the unknown "AppDisplayName" and reports the declared key as missing, so a
  // change of case is not forgiven.
  json.insert(QStringLiteral("AppDisplayName"), json.take(QStringLiteral("appDisplayName")));
  const auto record = FeatureConfig::fromJson(json);
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error().key, QStringLiteral("appDisplayName"));
}

TEST(FeatureConfigTest, FirstFailureInDeclaredOrderIsReported) {
  QJsonObject json = parseObject(kFeatureConfig);
  // Three keys are wrong at once. "fontConfig" comes first both in insertion order and in the
  // sorted order of QJsonObject, so getting "tmsType" back shows that the reader follows its own
  // order of fields and stops at the first failure.
  json.insert(QStringLiteral("fontConfig"), 1);
  json.insert(QStringLiteral("servers"), 1);
  json.insert(QStringLiteral("tmsType"), 1);
  const auto record = FeatureConfig::fromJson(json);
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error().key, QStringLiteral("tmsType"));
}

TEST(FeatureConfigTest, ValuesAreKeptAndAbsenceStaysAbsent) {
  QJsonObject json = parseObject(kFeatureConfig);
  // A default QJsonValue is JSON null. Together with localStorageDir, which is left out
  // altogether, this covers both ways for an optional to end up empty.
  json.insert(QStringLiteral("sentryConfig"), QJsonValue());
  json.insert(QStringLiteral("splashScreenConfig"), QJsonObject{{"showLoader", true}});
  json.insert(QStringLiteral("setDeviceName"), false);
  const auto record = FeatureConfig::fromJson(json);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->servers.size(), 1);
  EXPECT_EQ(record->servers.first().tenants, QStringList({"t1", "t2"}));
  EXPECT_FALSE(record->sentryConfig.has_value());
  EXPECT_FALSE(record->localStorageDir.has_value());
  ASSERT_TRUE(record->splashScreenConfig.has_value());
  EXPECT_EQ(record->splashScreenConfig->showLoader, std::optional<bool>(true));
  // An optional flag that is left out stays empty instead of turning into false. The explicit
  // false of setDeviceName below is the opposite case: a stored value, not an absence.
  EXPECT_FALSE(record->splashScreenConfig->showAppLogo.has_value());
  EXPECT_EQ(record->setDeviceName, std::optional<bool>(false));
}

TEST(FeatureConfigTest, WriterGivesEveryKeyAndReadsBackEqual) {
  QJsonObject json = parseObject(kFeatureConfig);
  json.insert(QStringLiteral("supportUrl"), QJsonObject{{"en", "https://e"}});
  // The content of tokenUrl has no fixed value types, so a number and an array are put in to check
  // that they survive writing and reading unchanged.
  json.insert(QStringLiteral("tokenLoginConfig"),
              QJsonObject{{"tokenUrl", QJsonObject{{"a", 1}, {"b", QJsonArray{true}}}}});
  const auto record = FeatureConfig::fromJson(json);
  ASSERT_TRUE(record.has_value());

  const QJsonObject written = record->toJson();
  // The input had six top-level keys, yet 23 are written, because empty optionals come out as null
  // instead of being dropped. The count must change whenever a top-level key is added to or
  // removed from the record.
  EXPECT_EQ(written.size(), 23);
  EXPECT_TRUE(written.contains(QStringLiteral("sentryConfig")));
  EXPECT_TRUE(written.value(QStringLiteral("sentryConfig")).isNull());
  const QJsonObject support = written.value(QStringLiteral("supportUrl")).toObject();
  EXPECT_EQ(support.value(QStringLiteral("en")).toString(), QStringLiteral("https://e"));
  // The rule holds inside nested records too: only "en" was given, and "de" is still written as
  // null. A key that was not written would give Undefined, for which isNull() is false.
  EXPECT_TRUE(support.value(QStringLiteral("de")).isNull());

  // The round trip relies on the reader treating null like absence for optional keys. If it
  // refused null, the writer's own output could not be read back.
  const auto reread = FeatureConfig::fromJson(written);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(*reread, *record);

  // The change sits two levels down, in the tenant list of a server in a copy, so the records
  // differ only if comparison goes through the nested lists.
  FeatureConfig changed = *record;
  changed.servers[0].tenants.append(QStringLiteral("t3"));
  EXPECT_NE(changed, *record);
}

TEST(FeatureConfigTest, LinkRecordsAreTypesOfTheirOwn) {
  // Checked at compile time: if two of these link records became aliases of one type, this test
  // program would no longer build. Distinct types keep one kind of link from being passed where
  // another is expected.
  static_assert(!std::is_same_v<SupportUrl, TermsUrl>);
  static_assert(!std::is_same_v<ForgotPinUrl, TrelluHelpUrls>);
  const auto support = SupportUrl::fromJson(QJsonObject{{"fr", "https://f"}});
  ASSERT_TRUE(support.has_value());
  EXPECT_EQ(support->fr, std::optional<QString>(QStringLiteral("https://f")));
  EXPECT_FALSE(support->en.has_value());
}

TEST(ColorConfigTest, ReadingRules) {
  // Fills in all 25 colour keys with one and the same text. The spelling has to match the record
  // exactly, including the small "b" in "updateNecessarybackground", or the base file would not
  // read.
  QJsonObject all;
  for (const char* key : {"primaryColor",
                          "primaryLight",
                          "secondaryColor",
                          "backgroundColor",
                          "activeBtnColor",
                          "inactiveBtnColor",
                          "activeBtnTextColor",
                          "inactiveBtnTextColor",
                          "primaryTextColor",
                          "secondaryTextColor",
                          "errorTextColor",
                          "greenColor",
                          "redColor",
                          "deviceScreenBlackColor",
                          "activeForegroundBtnColor",
                          "inactiveForegroundBtnColor",
                          "pinBorderColor",
                          "activePrimaryBtnColor",
                          "inactivePrimaryBtnColor",
                          "activeTxtBtnColor",
                          "inactiveTxtBtnColor",
                          "grey40",
                          "updateNecessarybackground",
                          "updateNecessaryIcon",
                          "updateNecessaryText"}) {
    all.insert(QLatin1String(key), QStringLiteral("0xFF144B3C"));
  }
  const QByteArray json = QJsonDocument(all).toJson();
  // Colours are required and must be text: a plain number is refused even though a colour could be
  // written as one.
  checkCases<ColorConfig>(json.constData(),
                          {
                              {"greenColor", "<absent>", "greenColor"},
                              {"updateNecessaryText", "null", "updateNecessaryText"},
                              {"primaryColor", "4278211644", "primaryColor"},
                              // Colour texts are only parsed where they are used.
                              {"redColor", "\"not a colour\"", nullptr},
                          });
  const auto record = ColorConfig::fromJson(all);
  ASSERT_TRUE(record.has_value());
  // Equality of the whole objects means the writer adds no key, drops none and leaves the colour
  // texts as they were, without normalising them.
  EXPECT_EQ(record->toJson(), all);
}

// Both screens are required objects, so an array in place of one is refused under the screen's own
// name. A missing or mistyped flag inside is named with its screen in front, which tells apart the
// two screens' equally named flags.
TEST(AppConfigTest, ReadingRules) {
  checkCases<AppConfig>(
      R"({"welcomeScreen": {"ardentMarkTextActive": true, "welcomeQuorvanLogoActive": false},
          "splashScreen": {"ardentMarkTextActive": false, "welcomeQuorvanLogoActive": true}})",
      {
          {"welcomeScreen", "<absent>", "welcomeScreen"},
          {"splashScreen", "[]", "splashScreen"},
          {"welcomeScreen.ardentMarkTextActive", "\"true\"", "welcomeScreen.ardentMarkTextActive"},
          {"splashScreen.welcomeQuorvanLogoActive", "<absent>",
           "splashScreen.welcomeQuorvanLogoActive"},
      });
}

// The switches are required booleans, so 0 does not pass for false. The backend name is only
// checked to be text here, which is why "Vokas" reads as well as "vokas". The iam block may be
// null, but when given it needs its redirectUri, and its certificate list may be empty though its
// entries must be text.
TEST(CxConfigTest, ReadingRules) {
  checkCases<CxConfig>(
      R"({"useQirn": true, "useTokenBasedLogin": false, "useTiloria": false,
          "vyrServerBackend": "vokas"})",
      {
          {"useQirn", "<absent>", "useQirn"},
          {"useTokenBasedLogin", "0", "useTokenBasedLogin"},
          {"useTiloria", "null", "useTiloria"},
          {"vyrServerBackend", "\"Vokas\"", nullptr},
          {"vyrServerBackend", "1", "vyrServerBackend"},
          {"iam", "null", nullptr},
          {"iam", R"({"clientId": "c", "serverUrl": "s", "redirectUri": "r",
                      "trustedSslServerCerts": []})",
           nullptr},
          {"iam", R"({"clientId": "c", "serverUrl": "s", "trustedSslServerCerts": []})",
           "iam.redirectUri"},
          {"iam", R"({"clientId": "c", "serverUrl": "s", "redirectUri": "r",
                      "trustedSslServerCerts": [1]})",
           "iam.trustedSslServerCerts[0]"},
      });
}

// Numbers written as text and booleans are not taken as integers. A number outside the range of
// int, such as 1e12 against a maximum of 2147483647, is reported like a wrong type under its key.
// The windows and mac keys are optional but are checked for type once they are there.
TEST(AppVersionConfigTest, ReadingRules) {
  checkCases<AppVersionConfig>(
      R"({"majorVersion": 3, "minorVersion": 0, "buildNumber": 100, "displayBuildNumber": 0,
          "locale": "de_CH", "appName": "Rododez"})",
      {
          {"majorVersion", "<absent>", "majorVersion"},
          {"majorVersion", "\"2\"", "majorVersion"},
          {"buildNumber", "true", "buildNumber"},
          {"displayBuildNumber", "null", "displayBuildNumber"},
          {"minorVersion", "1e12", "minorVersion"},
          {"locale", "1", "locale"},
          {"windowsAppName", "\"Rododez\"", nullptr},
          {"windowsAppName", "1", "windowsAppName"},
          {"windowsMinorVersion", "null", nullptr},
          {"windowsMinorVersion", "\"1\"", "windowsMinorVersion"},
          {"macOsMinorVersion", "[]", "macOsMinorVersion"},
          {"macAppName", "false", "macAppName"},
          {"windowsLockFileFolderName", "{}", "windowsLockFileFolderName"},
      });
}

// Fractions are cut towards zero, not rounded or floored: 3.9 gives 3 and -3.9 gives -3, where
// flooring would give -4. Both ends of the int range are still accepted.
TEST(AppVersionConfigTest, IntegersDropTheirFraction) {
  struct Case {
    const char* json;
    int expected;
  };
  for (const Case& c :
       {Case{"2", 2}, Case{"2.0", 2}, Case{"3.9", 3}, Case{"-3.9", -3}, Case{"0.5", 0},
        Case{"2147483647", 2147483647}, Case{"-2147483648", std::numeric_limits<int>::min()}}) {
    SCOPED_TRACE(c.json);
    QJsonObject json = parseObject(
        R"({"majorVersion": 1, "minorVersion": 0, "buildNumber": 1, "displayBuildNumber": 0,
            "locale": "de_CH", "appName": "Rododez"})");
    // The same number goes into a required and an optional field, so both ways of reading an
    // integer are held to one rule. The fragment can be dereferenced because no row uses
    // "<absent>".
    json.insert(QStringLiteral("majorVersion"), *fragment(c.json));
    json.insert(QStringLiteral("windowsMinorVersion"), *fragment(c.json));
    const auto record = AppVersionConfig::fromJson(json);
    ASSERT_TRUE(record.has_value()) << record.error().message().toStdString();
    EXPECT_EQ(record->majorVersion, c.expected);
    EXPECT_EQ(record->windowsMinorVersion, std::optional<int>(c.expected));
  }
  // One more than the largest int. The file must be refused instead of the value being wrapped or
  // clamped.
  QJsonObject tooLarge = parseObject(
      R"({"majorVersion": 2147483648, "minorVersion": 0, "buildNumber": 1,
          "displayBuildNumber": 0, "locale": "de_CH", "appName": "Rododez"})");
  EXPECT_FALSE(AppVersionConfig::fromJson(tooLarge).has_value());
}

TEST(IdpConfigModelTest, ReadingRules) {
  checkCases<IdpConfigModel>(R"({"tenantId": "skelmar"})", {
                                                               {"tenantId", "<absent>", "tenantId"},
                                                               {"tenantId", "null", "tenantId"},
                                                               {"tenantId", "42", "tenantId"},
                                                               {"other", "1", nullptr},
                                                           });
  const auto record = IdpConfigModel::fromJson(parseObject(R"({"tenantId": "skelmar"})"));
  ASSERT_TRUE(record.has_value());
  // Only the declared key is written, and the comparison below covers its value in both
  // directions, equal and different.
  EXPECT_EQ(record->toJson(), parseObject(R"({"tenantId": "skelmar"})"));
  EXPECT_EQ(*record, IdpConfigModel{QStringLiteral("skelmar")});
  EXPECT_NE(*record, IdpConfigModel{QStringLiteral("other")});
}

TEST(ConfigErrorTest, MessageNamesFileAndKey) {
  // The members are given in the order kind, file, key and detail. The text quotes the file and
  // the key and puts the detail last, so the detail should read as the end of a sentence.
  const ConfigError error{ConfigError::Kind::Type, QStringLiteral("feature_config.json"),
                          QStringLiteral("servers[0].name"),
                          QStringLiteral("expected a text, found a number")};
  EXPECT_EQ(error.message(),
            QStringLiteral("Configuration file \"feature_config.json\", key \"servers[0].name\": "
                           "expected a text, found a number"));
}

TEST(ConfigInstanceTest, ReadBeforeWriteThrowsAndWriteHappensOnce) {
  // The name passed here serves the error text only, so that a read before start-up has filled the
  // instance says which one was missing.
  ConfigInstance<IdpConfigModel> instance("IdpConfigModel.instance");
  EXPECT_FALSE(instance.isSet());
  try {
    (void)instance.get();
    // Reached only if get() returns without throwing. FAIL() then leaves the test, so the checks
    // of set() below don't run.
    FAIL() << "expected an error";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Field 'IdpConfigModel.instance' has not been initialized.");
  }
  EXPECT_TRUE(instance.set(IdpConfigModel{QStringLiteral("a")}));
  // A second write is refused through the return value, not by an exception, and the first value
  // stays: get() still gives "a" afterwards.
  EXPECT_FALSE(instance.set(IdpConfigModel{QStringLiteral("b")}));
  EXPECT_EQ(instance.get().tenantId, QStringLiteral("a"));
}

}  // namespace
}  // namespace rododez::config
