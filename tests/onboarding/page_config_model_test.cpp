// The page configuration document, its text choice and its colour rule.

#include "onboarding/trellu_data/models/page_config_model.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "fakes/fake_onboarding_server.h"
#include "onboarding/trellu_data/models/json_error_model.h"

namespace rododez::onboarding {
namespace {

// Text that is not JSON, or whose top level is not an object, gives an empty object and no
// failure, so a misspelt literal reads as a document without keys.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(text).object(); }

struct ColorCase {
  std::optional<QString> text;
  quint32 expected;
};

TEST(PageConfigColor, FollowsTheColourRule) {
  // The rows pin down how the text becomes a number. FF is put before the digits and the result is
  // cut to 32 bits: #FFF becomes FFFFF, that is 0x000FFFFF with alpha 0, and #80FF0000 keeps its
  // own alpha 80. By that route #333 would give 0x000FF333, so its row shows that it is handled
  // apart. Unreadable text gives opaque black, an absent one fully transparent 0.
  const ColorCase cases[] = {
      {QStringLiteral("#333"), 0xFF333333U},
      {QStringLiteral("#333333"), 0xFF333333U},
      {QStringLiteral("#1A2B3C"), 0xFF1A2B3CU},
      {QStringLiteral("#80FF0000"), 0x80FF0000U},  // the added FF lies above bit 31
      {std::nullopt, 0x00000000U},
      {QStringLiteral("#FFF"), 0x000FFFFFU},  // short forms are not expanded
      {QStringLiteral("red"), 0xFF000000U},
      {QStringLiteral(""), 0xFF000000U},
      {QStringLiteral("0xFF144B3C"), 0xFF144B3CU},
      {QStringLiteral("4278190335"), 0xFF0000FFU},  // decimal
      {QStringLiteral("#12G456"), 0xFF000000U},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseColor(c.text), c.expected) << c.text.value_or("<absent>").toStdString();
  }
}

struct LocaleCase {
  const char* locale;
  std::optional<QString> expected;
};

TEST(PageConfigText, ChoosesThePlatformLanguageWithoutFallback) {
  // The four texts stand in the order English, German, French, Italian. A language without a text
  // of its own, such as rm, gets the German one, and so does "english", because the code before
  // the underscore must match as a whole.
  const LocalizedTextModel text{QStringLiteral("Hello"), QStringLiteral("Hallo"),
                                QStringLiteral("Bonjour"), QStringLiteral("Ciao")};
  const LocaleCase cases[] = {
      {"en_GB", QStringLiteral("Hello")}, {"fr_CH", QStringLiteral("Bonjour")},
      {"it_CH", QStringLiteral("Ciao")},  {"de_CH", QStringLiteral("Hallo")},
      {"rm_CH", QStringLiteral("Hallo")}, {"english", QStringLiteral("Hallo")},
      {"fr", QStringLiteral("Bonjour")},  {"", QStringLiteral("Hallo")},
  };
  for (const auto& c : cases) EXPECT_EQ(text.getLocal(c.locale), c.expected) << c.locale;

  const LocalizedTextModel germanOnly{std::nullopt, QStringLiteral("Hallo"), std::nullopt,
                                      std::nullopt};
  // The language is chosen before the text is looked up, so an English locale gets nothing here
  // although a German text exists.
  EXPECT_EQ(germanOnly.getLocal("en_GB"), std::nullopt);
  EXPECT_EQ(desktopText(PlatformTextModel{germanOnly, std::nullopt}, "en_GB"), QString());
  // The same text in the second member is not used for the desktop. The locale is German here, so
  // only the text's position can explain the empty result.
  EXPECT_EQ(desktopText(PlatformTextModel{std::nullopt, germanOnly}, "de_CH"), QString());
  EXPECT_EQ(desktopText(std::nullopt, "de_CH"), QString());
}

TEST(PageConfigModel, ReadsEveryPageOfTheServersDocument) {
  const QJsonObject json = testing::FakeOnboardingServer::pageConfig();
  const PageConfigModel config = PageConfigModel::fromJson(json);
  ASSERT_TRUE(config.pages);
  // Each page is checked before the lines below dereference it; a missing one ends the test here
  // instead of crashing it.
  ASSERT_TRUE(config.pages->username && config.pages->pin && config.pages->device &&
              config.pages->verifyWaiting && config.pages->card && config.pages->letter &&
              config.pages->nonce && config.pages->activationSuccess &&
              config.pages->cancelTransactionLoader);
  EXPECT_EQ(config.font, QStringLiteral("Inter"));
  EXPECT_EQ(desktopText(config.pages->pin->formDisplayTitle, "fr_CH"),
            QStringLiteral("Your e-banking PIN (fr)"));
  ASSERT_TRUE(config.pages->pin->firstInput());
  EXPECT_EQ(desktopText(config.pages->pin->firstInput()->placeholderTxt, "en"),
            QStringLiteral("PIN"));
  ASSERT_TRUE(config.pages->card->cardFormInputs);
  // The card's placeholder holds a plain string for the desktop, not one text per language, so it
  // is compared directly without a locale.
  EXPECT_EQ(config.pages->card->cardFormInputs->front().placeholderTxt->desktop,
            QStringLiteral("Card number"));
  EXPECT_FALSE(config.pages->card->formInputs);
  EXPECT_EQ(config.pages->verifyWaiting->btnTextClr, QStringLiteral("#FFFFFF"));
  // Keys a record does not read stay absent even when the document has them.
  EXPECT_FALSE(config.pages->device->footerTxt);
  EXPECT_EQ(desktopText(config.pages->cancelTransactionLoader->loaderTitle, "en"),
            QStringLiteral("Cancelling the request"));

  // The writer gives back exactly what the reader reads.
  EXPECT_EQ(PageConfigModel::fromJson(config.toJson()), config);
  // Comparing the keys catches one that the writer adds or drops, which the round trip above would
  // miss if the reader ignored it too.
  EXPECT_EQ(PinModel::fromJson(json["pages"]["pin"].toObject()).toJson().keys(),
            json["pages"]["pin"].toObject().keys());
}

TEST(PageConfigModel, NullAndAbsentKeysLeaveFieldsAbsent) {
  const auto config = PageConfigModel::fromJson(
      parse(R"({"font":null,"pages":{"username":{"pageBgClr":null,"formDisplayButtons":[{}]}}})"));
  EXPECT_FALSE(config.font);
  ASSERT_TRUE(config.pages && config.pages->username);
  EXPECT_FALSE(config.pages->username->pageBgClr);
  EXPECT_EQ(parseColor(config.pages->username->pageBgClr), 0U);
  // An empty object in the list still counts as a button, one whose fields are absent.
  ASSERT_TRUE(config.pages->username->firstButton());
  EXPECT_FALSE(config.pages->username->firstButton()->btnText);
  EXPECT_FALSE(config.pages->pin);

  const auto empty = PageConfigModel::fromJson(QJsonObject());
  EXPECT_FALSE(empty.pages);
  const auto typed = empty.toJson();
  // The value of a missing key is undefined, for which isNull() is false, so this holds only if
  // the writer puts out the key with an explicit null.
  EXPECT_TRUE(typed.value("pages").isNull());
}

TEST(PageConfigModel, AWrongTypeAnywhereFailsTheWholeDocument) {
  // Each document must itself be valid JSON: parse() would turn a broken one into an empty object,
  // which reads without throwing. The wrong types lie at different depths, from the top level down
  // to a single language's text.
  const char* documents[] = {
      R"({"pages":{"pin":{"formDisplayButtons":{}}}})",
      R"({"pages":{"pin":{"formDisplayButtons":[1]}}})",
      R"({"pages":{"username":{"pageBgClr":12}}})",
      R"({"pages":{"username":{"includeFooter":"true"}}})",
      R"({"pages":{"username":{"formDisplayTitle":"Title"}}})",
      R"({"pages":{"nonce":{"formInputs":[{"placeholderTxt":{"desktop":{"en":5}}}]}}})",
      R"({"pages":[]})",
      R"({"font":true})",
  };
  for (const char* document : documents) {
    EXPECT_THROW(PageConfigModel::fromJson(parse(document)), PageConfigTypeError) << document;
  }
}

TEST(PageConfigModel, RecordsCompareByTypeAndValue) {
  const auto a = PinModel::fromJson(parse(R"({"pageBgClr":"#333"})"));
  const auto b = PinModel::fromJson(parse(R"({"pageBgClr":"#333"})"));
  const auto c = PinModel::fromJson(parse(R"({"pageBgClr":"#334"})"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // Two pages with the same fields must remain distinct types, or a PIN page could be compared
  // with a user name page.
  static_assert(!std::is_same_v<PinModel, UsernameModel>);
}

TEST(JsonErrorModel, ReadsOnlyAWellFormedDocument) {
  const auto error = JsonErrorModel::fromText(
      R"({"errorTitle":{"desktop":{"en":"Oops"}},"errorMsg":{"desktop":{"de":"Fehler"}},"errId":"7"})");
  ASSERT_TRUE(error);
  EXPECT_EQ(desktopText(error->errorTitle, "en_US"), QStringLiteral("Oops"));
  EXPECT_EQ(desktopText(error->errorMsg, "en_US"), QString());
  EXPECT_EQ(error->errId, QStringLiteral("7"));
  // Unlike the page configuration, a wrong type does not throw here: broken text, a top-level
  // array and a mistyped field alike give an empty optional.
  for (const char* bad : {"not json", "[1,2]", R"({"errorTitle":"x"})", R"({"errId":3})"}) {
    EXPECT_FALSE(JsonErrorModel::fromText(bad)) << bad;
  }
}

}  // namespace
}  // namespace rododez::onboarding
