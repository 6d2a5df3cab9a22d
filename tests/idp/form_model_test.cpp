/*
 * Pins down how JSON text becomes a form model and how that model is written back, together with
 * the JSON reader and writer beneath it and the reader of the client configuration. Text goes
 * through fromJson into typed members with defaults, and toJson writes them in a fixed order, so
 * several tests compare whole strings: a moved, missing or extra member fails them. Refusals are
 * part of the contract too: parseJson reports bad text as JsonFormatError, while the models report
 * FormReadError. The tests share no changing state, so they can run in any order.
 */
#include "idp/headless_v2/models/form_model.h"
#include "idp/headless_v2/models/headless_v2_config_model.h"

#include <gtest/gtest.h>

namespace rododez::idp {
namespace {

// Turns written UTF-8 bytes into a QString so that they can be compared with the QStringLiteral
// texts below.
QString text(const QByteArray& utf8) { return QString::fromUtf8(utf8); }

// A form as the server sends it: members out of the writer's order, extra members, a field with
// every part, a button flag as the string "true".
constexpr const char* kFullForm = R"({
  "extra": {"ignored": true},
  "formInputs": [
    {"type": "otp", "key": "otp", "attName": "code", "value": null, "isClicked": false,
     "name": {"tr": "Kod", "en": "Code", "de": "Code"},
     "placeholder": {"en": "Enter the code"},
     "attributes": {"maxLength": 6, "otpExpiry": 300, "otpRetryTime": 0, "saveInputs": true,
                    "resendCodeModel": {"resend": false, "timer": 30,
                                        "resendButtonText": {"en": "Resend"}},
                    "actionButton": {"text": {"en": "Help"}, "action": "showPopup"}},
     "error": {"errorCode": "E1", "title": {"en": "Wrong"}, "severe": true,
               "bottomPopUpTitle": null, "buttons": [{"text": {"en": "OK"}}]}}
  ],
  "formId": "otp-form",
  "formDisplayTitle": {"en": "One-time code"},
  "formDisplayHeader": true,
  "formDisplayButtons": [{"text": {"en": "Next"}, "action": "submit",
                          "includeInFormElement": "true", "key": "next"}],
  "formActionStatus": true,
  "executeAction": "verify",
  "showPreviousInputs": false,
  "backButtonAction": "exit"
})";

// Compares the complete output, because member order and explicit nulls are as much part of the
// format as the values.
TEST(FormModelTest, WritesTheServersMembersInOrderWithNulls) {
  const FormModel form = FormModel::fromJson(QString::fromUtf8(kFullForm));
  EXPECT_EQ(form.formId, QStringLiteral("otp-form"));
  EXPECT_EQ(form.backButtonAction, ButtonAction::exit);
  // ASSERT rather than EXPECT, since the next line indexes fields[0] and must not run on an empty
  // list.
  ASSERT_EQ(form.fields.size(), 1u);
  EXPECT_EQ(form.fields[0].getType(), JsonFormFieldType::otp);

  // The text differs from the input on purpose. A name keeps only en and tr, so "de" is dropped
  // and a missing "tr" becomes null. Unknown members such as "extra" and "severe" disappear. In a
  // button, an absent action becomes "ok", an absent key becomes the string "null" rather than a
  // JSON null, and includeInFormElement is written as the string "true" or "false". An absent
  // capitalize comes out as false, while the other absent attributes come out as null.
  const QString expected = QStringLiteral(
      R"({"formId":"otp-form","formDisplayTitle":{"en":"One-time code","tr":null},)"
      R"("formDescription":null,"formDisplayHeader":true,"formInputs":[{"key":"otp",)"
      R"("attName":"code","type":"otp","value":null,"name":{"en":"Code","tr":"Kod"},)"
      R"("isClicked":false,"placeholder":{"en":"Enter the code","tr":null},"attributes":)"
      R"({"minLength":null,"maxLength":6,"regex":null,"allowedChars":null,"mask":null,)"
      R"("dateFormat":null,"optional":null,"otpExpiry":300,"otpRetryTime":0,)"
      R"("smsMsgTemplate":null,"editable":null,"actionButton":{"action":"showPopup",)"
      R"("text":{"en":"Help","tr":null},"includeInFormElement":"false","key":"null"},)"
      R"("resendCodeModel":{"resend":false,"resendButtonText":{"en":"Resend","tr":null},)"
      R"("resendTimerText":null,"timer":30},"saveInputs":true,"capitalize":false},)"
      R"("error":{"errorCode":"E1","title":{"en":"Wrong","tr":null},"errorMessage":null,)"
      R"("buttons":[{"action":"ok","text":{"en":"OK","tr":null},)"
      R"("includeInFormElement":"false","key":"null"}]}}],"formDisplayButtons":[)"
      R"({"action":"submit","text":{"en":"Next","tr":null},"includeInFormElement":"true",)"
      R"("key":"next"}],"formActionStatus":true,"proceedAction":null,)"
      R"("executeAction":"verify","showPreviousInputs":false,"backButtonAction":"exit"})");
  EXPECT_EQ(text(form.toJson()), expected);

  // What is posted is a copy: it never carries showPreviousInputs or backButtonAction.
  const QString posted = text(form.copyWith().toJson());
  // Checking the tail is enough here: executeAction must survive the copy while the two members
  // after it turn into null, although the source form holds false and "exit".
  EXPECT_TRUE(posted.endsWith(QStringLiteral(
      R"("executeAction":"verify","showPreviousInputs":null,"backButtonAction":null})")))
      << posted.toStdString();

  // Reading what was written gives the same form again, apart from the dropped other languages.
  const FormModel again = FormModel::fromJson(form.toJson());
  // Comparing the second output with the same text shows that writing is stable, including for
  // defaults such as the "null" key, which is now read back as an ordinary string.
  EXPECT_EQ(text(again.toJson()), expected);
}

// Absent members are not all treated alike. The form writes null for most of them, but false for
// formDisplayHeader, an empty list for the buttons and "ok" for backButtonAction. An empty field
// writes five members as null and leaves out name, placeholder, attributes and error altogether.
TEST(FormModelTest, MinimalFormWritesEveryMember) {
  const FormModel form = FormModel::fromJson(QStringLiteral(R"({"formInputs":[{}]})"));
  EXPECT_EQ(text(form.toJson()),
            QStringLiteral(R"({"formId":null,"formDisplayTitle":null,"formDescription":null,)"
                           R"("formDisplayHeader":false,"formInputs":[{"key":null,"attName":null,)"
                           R"("type":null,"value":null,"isClicked":null}],"formDisplayButtons":[],)"
                           R"("formActionStatus":null,"proceedAction":null,"executeAction":null,)"
                           R"("showPreviousInputs":null,"backButtonAction":"ok"})"));
}

// Each row breaks one thing, and the rows about other members carry a formInputs list, so its
// absence cannot cause the refusal. Integers are judged by how they are written: maxLength 6 is
// accepted in the full form, but 6.0 is refused here. Malformed text given to FormModel::fromJson
// must also be catchable as FormReadError.
TEST(FormModelTest, RefusesMissingRequiredMembersAndWrongKinds) {
  struct Case {
    const char* name;
    const char* json;
  };
  const Case cases[] = {
      {"no formInputs", R"({"formId":"x"})"},
      {"formInputs null", R"({"formInputs":null})"},
      {"formInputs an object", R"({"formInputs":{}})"},
      {"a field that is not an object", R"({"formInputs":["text"]})"},
      {"formId a number", R"({"formId":5,"formInputs":[]})"},
      {"title a text", R"({"formDisplayTitle":"Hi","formInputs":[]})"},
      {"name with a numeric en", R"({"formInputs":[{"name":{"en":1}}]})"},
      {"formDisplayHeader a text", R"({"formDisplayHeader":"true","formInputs":[]})"},
      {"button without text", R"({"formInputs":[],"formDisplayButtons":[{"action":"ok"}]})"},
      {"field error without buttons", R"({"formInputs":[{"error":{"errorCode":"1"}}]})"},
      {"otpRetryTime with a fraction", R"({"formInputs":[{"attributes":{"otpRetryTime":30.5}}]})"},
      {"maxLength written as 6.0", R"({"formInputs":[{"attributes":{"maxLength":6.0}}]})"},
      {"resend model without resend", R"({"formInputs":[{"attributes":{"resendCodeModel":{}}}]})"},
      {"isClicked a text", R"({"formInputs":[{"isClicked":"false"}]})"},
      {"backButtonAction a number", R"({"formInputs":[],"backButtonAction":1})"},
      {"top level an array", R"([{"formInputs":[]}])"},
      {"not JSON", R"({"formInputs":[})"},
      {"empty text", ""},
      {"trailing text", R"({"formInputs":[]} x)"},
  };
  for (const auto& c : cases) {
    // The row name is printed on failure, because the loop gives all cases the same source line.
    EXPECT_THROW(FormModel::fromJson(QString::fromUtf8(c.json)), FormReadError) << c.name;
  }
}

// Counterpart of the refusals above: these odd values are accepted and mapped to a fallback
// instead of throwing.
TEST(FormModelTest, ReadsTheProtocolsLooseMembers) {
  const FormModel form = FormModel::fromJson(QStringLiteral(R"({
    "formInputs": [{"type": "Text"}, {}, {"type": "changeText"}, {"error": {"buttons": []}}],
    "formDisplayButtons": [
      {"text": {"en": "a"}, "includeInFormElement": true},
      {"text": {"en": "b"}, "includeInFormElement": "true", "action": "delete_account"},
      {"text": {"en": "c"}, "action": "no_such_action"}
    ],
    "backButtonAction": "whatever"
  })"));
  EXPECT_EQ(form.fields[0].getType(), JsonFormFieldType::textField);  // case matters
  EXPECT_EQ(form.fields[1].getType(), JsonFormFieldType::textField);
  EXPECT_EQ(form.fields[2].getType(), JsonFormFieldType::changeTextField);
  ASSERT_TRUE(form.fields[3].error.has_value());
  EXPECT_TRUE(form.fields[3].error->buttons.empty());
  // Only the string "true" has been seen to switch the flag on; a real JSON true is accepted but
  // reads as false.
  EXPECT_FALSE(form.formDisplayButtons[0].includeInFormElement);
  EXPECT_TRUE(form.formDisplayButtons[1].includeInFormElement);
  // "delete_account" is read as submit, whereas an unknown action falls back to ok, as the next
  // button shows.
  EXPECT_EQ(form.formDisplayButtons[1].action, ButtonAction::submit);
  EXPECT_EQ(form.formDisplayButtons[2].action, ButtonAction::ok);
  EXPECT_EQ(form.backButtonAction, ButtonAction::ok);
  // Reading gives ok for an unknown action, but the copy holds no action at all, which is why it
  // is written as null.
  EXPECT_EQ(form.copyWith().backButtonAction, std::nullopt);
}

// The shown text is "en" if that member exists, otherwise the first member in document order. The
// first two rows hold the same pair swapped and give "Hallo" and "Salut", so the parser must keep
// member order. An "en" that is present but null yields nothing and does not fall back to "de".
// Writing ignores the fallback and puts en before tr.
TEST(FormModelTest, NameFallsBackToItsFirstLanguage) {
  struct Case {
    const char* json;
    std::optional<QString> shown;
    const char* written;
  };
  const Case cases[] = {
      {R"({"de":"Hallo","fr":"Salut"})", QStringLiteral("Hallo"), R"({"en":null,"tr":null})"},
      {R"({"fr":"Salut","de":"Hallo"})", QStringLiteral("Salut"), R"({"en":null,"tr":null})"},
      {R"({"tr":"Merhaba","en":"Hello"})", QStringLiteral("Hello"),
       R"({"en":"Hello","tr":"Merhaba"})"},
      {R"({"en":null,"de":"Hallo"})", std::nullopt, R"({"en":null,"tr":null})"},
      {R"({})", std::nullopt, R"({"en":null,"tr":null})"},
      {R"({"en":"Grüße – ✓"})", QStringLiteral("Grüße – ✓"), R"({"en":"Grüße – ✓","tr":null})"},
  };
  for (const auto& c : cases) {
    const JsonValue value = parseJson(QString::fromUtf8(c.json));
    const Name name = Name::fromJson(value.toObject());
    EXPECT_EQ(name.getLocaleName(), c.shown) << c.json;
    EXPECT_EQ(text(writeJson(JsonValue(name.toJson()))), QString::fromUtf8(c.written)) << c.json;
  }
  // A number under another language passes fromJson and throws only when that entry is picked for
  // display, unlike a numeric "en", which already fails while a form is read.
  const Name numeric = Name::fromJson(parseJson(QStringLiteral(R"({"de":5})")).toObject());
  EXPECT_THROW((void)numeric.getLocaleName(), FormReadError);
}

TEST(FormModelTest, CopiesChangeOnlyWhatTheyName) {
  Attributes attributes;
  attributes.saveInputs = true;
  attributes.maxLength = 4;
  const Attributes copy = attributes.copyWith();
  // Called without arguments, copyWith resets saveInputs to false even though the source holds
  // true, while maxLength is carried over.
  EXPECT_EQ(copy.saveInputs, false);
  EXPECT_EQ(copy.maxLength, 4);

  ResendCodeModel resend;
  resend.timer = 0;
  // Without an argument the copy has resend set to true. The timer of 0 must survive as a real
  // value and not be taken for an unset one.
  EXPECT_TRUE(resend.copyWith().resend);
  EXPECT_EQ(resend.copyWith().timer, 0);

  FormFieldModel field;
  field.key = QStringLiteral("k");
  field.value = QStringLiteral("old");
  // nullopt means "keep the current value", so it does not clear the field.
  EXPECT_EQ(field.copyWith(std::nullopt).value, QStringLiteral("old"));
  EXPECT_EQ(field.copyWith(QStringLiteral("new")).value, QStringLiteral("new"));
}

TEST(JsonTest, KeepsOrderIntegersAndEscapes) {
  const JsonValue value = parseJson(QStringLiteral(
      R"({"b":1,"a":[1.5,-0,2e3,true,null],"b":"x\"\\\/\n\u00e9\ud83d\ude00","c":{}})"));
  // A repeated member keeps its first place and takes the later value.
  EXPECT_EQ(
      text(writeJson(value)),
      QStringLiteral(
          "{\"b\":\"x\\\"\\\\/\\n\u00e9\U0001F600\",\"a\":[1.5,0,2000.0,true,null],\"c\":{}}"));
  // Twenty-one digits exceed the 64-bit range, yet the text is still parsed; the value just no
  // longer counts as an integer.
  const JsonValue big = parseJson(QStringLiteral("123456789012345678901"));
  EXPECT_FALSE(big.isInteger());
  // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte. The next two cases are
  // a raw tab inside a string and a number with a leading zero, both forbidden by JSON.
  EXPECT_THROW(parseJson(QByteArray("\"\xC3\x28\"")), JsonFormatError);
  EXPECT_THROW(parseJson(QByteArray("\"a\tb\"")), JsonFormatError);
  EXPECT_THROW(parseJson(QByteArray("01")), JsonFormatError);
  // The brackets are balanced, so this is valid JSON and can only be refused for its nesting depth
  // of 200.
  QByteArray deep(200, '[');
  deep.append(QByteArray(200, ']'));
  EXPECT_THROW(parseJson(deep), JsonFormatError);
}

// Each client id in the sample is a different letter, so a scope mapped to the wrong id shows up
// in the comparison.
TEST(HeadlessV2ConfigModelTest, ReadsTheSampleAndRefusesBrokenFiles) {
  const char* sample = R"({"useHeadlessV2": false, "redirectUrl": "https://app/cb",
    "baseAuthUrl": "https://idp/auth", "scope": "openid",
    "clientIds": {"login": "l", "subsequentLogin": "s", "changePin": "c", "forgotPin": "f",
                  "removeDevice": "r", "removeUserAuth": "u"}})";
  const auto config = HeadlessV2ConfigModel::fromJson(QString::fromUtf8(sample));
  EXPECT_EQ(config.redirectUrl, QStringLiteral("https://app/cb"));
  EXPECT_EQ(config.clientIds.forScope(JsonFormScope::changePin), QStringLiteral("c"));
  EXPECT_EQ(config.clientIds.forScope(JsonFormScope::removeUserAuth), QStringLiteral("u"));
  EXPECT_EQ(config.clientIds.forScope(JsonFormScope::subsequentLogin), QStringLiteral("s"));

  // In order: useHeadlessV2 missing, useHeadlessV2 given as a string, the removeUserAuth id
  // missing, and redirectUrl missing. Unlike the form's flags, nothing here falls back to a
  // default.
  const char* broken[] = {
      R"({"redirectUrl":"a","baseAuthUrl":"b","scope":"c","clientIds":{"login":"l","subsequentLogin":"s","changePin":"c","forgotPin":"f","removeDevice":"r","removeUserAuth":"u"}})",
      R"({"useHeadlessV2":"true","redirectUrl":"a","baseAuthUrl":"b","scope":"c","clientIds":{"login":"l","subsequentLogin":"s","changePin":"c","forgotPin":"f","removeDevice":"r","removeUserAuth":"u"}})",
      R"({"useHeadlessV2":true,"redirectUrl":"a","baseAuthUrl":"b","scope":"c","clientIds":{"login":"l","subsequentLogin":"s","changePin":"c","forgotPin":"f","removeDevice":"r"}})",
      R"({"useHeadlessV2":true,"baseAuthUrl":"b","scope":"c","clientIds":{"login":"l","subsequentLogin":"s","changePin":"c","forgotPin":"f","removeDevice":"r","removeUserAuth":"u"}})",
  };
  for (const char* json : broken) {
    EXPECT_THROW(HeadlessV2ConfigModel::fromJson(QString::fromUtf8(json)), FormReadError) << json;
  }
}

}  // namespace
}  // namespace rododez::idp
