// The reader of transaction texts over tables of texts: both JSON formats and plain text, amounts
// computed on their digits, dates converted to UTC, colours, broken JSON, markup in values and the
// display-message key repair.

#include "transactions/tms/data/transaction_json_parser.h"
#include "l10n/intl/message_registry.h"
#include "transactions/tms/data/transaction_panel_model.h"
#include "transactions/tms/utils/transaction_text_format.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace rododez::transactions {
namespace {

using Rows = std::vector<std::pair<QString, QString>>;

// Builds a text in the newer format: metadata, functionality and the inner data array all sit
// inside an outer "data" object, which the newer cases depend on. The entries are pasted in as raw
// JSON, so the caller supplies the commas between them and no trailing one; an empty string gives
// an empty array.
QString newFormat(const QString& dataEntries) {
  return QStringLiteral(
             R"({"data":{"metadata":{"version":2,"supportedLanguages":["en","de"]},)"
             R"("functionality":{"pageHeader":{"value":{"en":"Confirm login","de":"Login bestätigen"}}},)"
             R"("data":[%1]}})")
      .arg(dataEntries);
}

// Builds a flat text in the older format, with no outer "data" object. Both arguments are raw JSON
// pasted between array brackets, so an empty string means an empty array. They are filled in by
// one two-argument call, which keeps a percent marker inside the first from being replaced by the
// second.
QString oldFormat(const QString& authData, const QString& summary) {
  return QStringLiteral(
             R"({"transactionid":"T-1","introduction1_en":"Please check","authorizationHeader_en":"Payment",)"
             R"("authorizationData_en":[%1],"dataSummary_en":[%2]})")
      .arg(authData, summary);
}

// The placeholders are numbered in the order of the JSON, not of the parameters: currency, value,
// precision. The value is quoted, so its digits reach the parser as text of any length. The
// precision is pasted without quotes, so a case can send 2.0 or -1 as a JSON number.
QString amountRow(const QString& value, const QString& precision, const QString& currency) {
  return QStringLiteral(
             R"({"key":"Amount","valueAmount":{"currency":"%1","value":"%2","precision":%3}})")
      .arg(currency, value, precision);
}

// One text with the locale to read it under and what the parser must then report. In these cases
// parsedOk is false exactly where the status is plainText, and there the header, subtitle and rows
// are empty. The rows are key and value pairs in display order.
struct FormatCase {
  const char* name;
  QString text;
  QString locale;
  bool parsedOk;
  Status status;
  QString header;
  QString subtitle;
  Rows rows;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name in
// messages instead of a dump of the bytes, so it must stay in the same namespace as the struct.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class ParserFormats : public ::testing::TestWithParam<FormatCase> {
 protected:
  // The message registry is one shared instance and the date tests switch its language. Setting it
  // here keeps the expected English dates, such as "Tue, 5 Mar 2024 14:07:09 GMT", independent of
  // which test ran before. It is separate from the case's locale, which reaches the parser through
  // the callback.
  void SetUp() override { l10n::intl::MessageRegistry::instance().setCurrentLocale("en"); }
};

TEST_P(ParserFormats, ReadsTheTextAsItsFormatSays) {
  const FormatCase& c = GetParam();
  // The callback captures the case by reference, which holds because the parameter outlives the
  // parser in this test body.
  TransactionJsonParser parser([&] { return c.locale; });
  // This call must come first: the status, header, subtitle and rows checked below all describe
  // the text read last.
  EXPECT_EQ(parser.fetchAndParseJson(c.text), c.parsedOk);
  EXPECT_EQ(parser.status(), c.status) << toString(parser.status()).toStdString();
  EXPECT_EQ(parser.localeName(), c.locale);
  EXPECT_EQ(parser.getHeaderString(), c.header);
  EXPECT_EQ(parser.getSubTitleString(), c.subtitle);
  // A mismatch has to stop the test here, because the loop runs to the parser's row count and
  // indexes the expected rows with it.
  ASSERT_EQ(parser.rowCount(), static_cast<int>(c.rows.size()));
  for (int i = 0; i < parser.rowCount(); ++i) {
    EXPECT_EQ(parser.getKeyTextFromFinalArray(i), c.rows[static_cast<std::size_t>(i)].first)
        << "row " << i;
    EXPECT_EQ(parser.getValueTextFromFinalArray(i), c.rows[static_cast<std::size_t>(i)].second)
        << "row " << i;
  }
}

// The digits 123456 with precision 2 come out as "CHF 1234.56". Tests that only need some valid
// summary row share this one.
const QString kAmountSummary = amountRow("123456", "2", "CHF");

// German is taken for de_DE only; de_CH gets English. In NewerRows the title and the amount follow
// the locale, but the text row stays "Alice" although German offers "Alicia", and the prefix is
// written behind the amount: "1'250.00 CHF". An older text needs dataSummary_en, even if empty.
// The word metadata anywhere, even inside a value, makes the text count as newer, and as it then
// lacks that shape it ends as plain text. One entry of the wrong type turns the whole text plain,
// whereas null values become empty strings.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParserFormats,
    ::testing::Values(
        FormatCase{"NewerWrappedGerman",
                   newFormat(""),
                   "de_DE",
                   true,
                   Status::newFormat,
                   "Login bestätigen",
                   "Login bestätigen",
                   {}},
        FormatCase{"NewerWrappedEnglish",
                   newFormat(""),
                   "en_US",
                   true,
                   Status::newFormat,
                   "Confirm login",
                   "Confirm login",
                   {}},
        FormatCase{"NewerGermanOnlyForDeDE",
                   newFormat(""),
                   "de_CH",
                   true,
                   Status::newFormat,
                   "Confirm login",
                   "Confirm login",
                   {}},
        FormatCase{"NewerUnwrappedIsPlain",
                   R"({"metadata":{"version":1},"functionality":{},"data":[]})",
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{
            "NewerRows",
            newFormat(
                R"({"type":"amount","title":{"en":"Amount","de":"Betrag"},"value":{"en":"1250.00","de":"1'250.00"},"prefix":{"en":"CHF"}},)"
                R"({"type":"text","title":{"en":"To","de":"An"},"value":{"en":"Alice","de":"Alicia"}},)"
                R"({"type":"amount","value":{"en":"5"}},)"
                R"({"type":"text"})"),
            "de_DE", true, Status::newFormat, "Login bestätigen", "Login bestätigen",
            Rows{{"Betrag", "1'250.00 CHF"}, {"An", "Alice"}, {"", " "}, {"", ""}}},
        FormatCase{"OlderEmptySummary",
                   R"({"transactionid":"1","dataSummary_en":[]})",
                   "en_US",
                   true,
                   Status::oldFormat,
                   "",
                   "",
                   {}},
        FormatCase{"OlderWithoutSummaryIsPlain",
                   R"({"transactionid":"1"})",
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"OlderWrapped",
                   QStringLiteral(R"({"data":%1})")
                       .arg(oldFormat(R"({"key":"Recipient","valueText":"Bob"})", kAmountSummary)),
                   "en_US", true, Status::oldFormat, "Payment", "Please check",
                   Rows{{"Recipient", "Bob"}, {"Amount", "CHF 1234.56"}}},
        FormatCase{
            "OlderRowsInOrder",
            oldFormat(
                R"({"key":"Recipient","valueText":"Bob"},)"
                R"({"key":"Date","valueDate":{"yetAnotherDate":"2024-03-05T14:07:09.000Z"}},)"
                R"({"key":"Both","valueText":"given","valueDate":{"yetAnotherDate":"2024-03-05T14:07:09.000Z"}})",
                kAmountSummary + R"(,{"key":"Reference","valueText":"Invoice 7"},)" +
                    R"({"key":"amount","valueText":"lower-case key is not an amount"},)" +
                    R"({"key":"Amount","valueText":"no amount record"})"),
            "en_US", true, Status::oldFormat, "Payment", "Please check",
            Rows{{"Recipient", "Bob"},
                 {"Date", "Tue, 5 Mar 2024 14:07:09 GMT"},
                 {"Both", "given"},
                 {"Amount", "CHF 1234.56"},
                 {"Reference", "Invoice 7"},
                 {"amount", "lower-case key is not an amount"},
                 {"Amount", "no amount record"}}},
        FormatCase{"MetadataInAValueMakesItNewerAndPlain",
                   oldFormat(R"({"key":"Note","valueText":"see metadata"})", ""),
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"FloatPrecisionIsPlain",
                   oldFormat("", amountRow("42", "2.0", "CHF")),
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"PrecisionZero", oldFormat("", amountRow("42", "0", "CHF")), "en_US", true,
                   Status::oldFormat, "Payment", "Please check", Rows{{"Amount", "CHF 42"}}},
        FormatCase{"WrongTypeIsPlain",
                   oldFormat(R"({"key":5})", ""),
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"NonObjectEntryIsPlain",
                   oldFormat("7", ""),
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"DataNotAnObjectIsPlain",
                   R"({"data":"x","dataSummary_en":[]})",
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{
            "NullValuesTakeDefaults",
            R"({"transactionid":null,"authorizationHeader_en":null,"authorizationData_en":null,"dataSummary_en":[{"key":null,"valueText":null}]})",
            "en_US", true, Status::oldFormat, "", "", Rows{{"", ""}}},
        FormatCase{
            "MarkupInValuesIsKeptAsText",
            oldFormat(R"({"key":"<b>Pay</b>","valueText":"<img src=x onerror=alert(1)>"})", ""),
            "en_US", true, Status::oldFormat, "Payment", "Please check",
            Rows{{"<b>Pay</b>", "<img src=x onerror=alert(1)>"}}},
        FormatCase{"BrokenJson",
                   R"({"transactionid":"1",)",
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"JsonArray", "[1,2]", "en_US", false, Status::plainText, "", "", {}},
        FormatCase{"JsonText", R"("just text")", "en_US", false, Status::plainText, "", "", {}},
        FormatCase{"PlainWords",
                   "Login to e-banking: confirm?",
                   "en_US",
                   false,
                   Status::plainText,
                   "",
                   "",
                   {}},
        FormatCase{"Empty", "", "en_US", false, Status::plainText, "", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// The value is the amount in its smallest unit, and the precision says how many of its last digits
// are decimals. Precision is kept as text because it is pasted into the JSON unquoted.
struct AmountCase {
  const char* name;
  QString value;
  QString precision;
  QString currency;
  QString expected;
};

void PrintTo(const AmountCase& c, std::ostream* out) { *out << c.name; }

class ParserAmounts : public ::testing::TestWithParam<AmountCase> {};

// The authorization array is empty, so the summary row is row 0 of the joined list as well, and
// both accessors must give the same text. Parsing has to succeed even for amounts that cannot be
// written: those become a message in the row and do not turn the transaction into plain text.
TEST_P(ParserAmounts, AreWrittenFromTheirDigits) {
  const AmountCase& c = GetParam();
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  ASSERT_TRUE(parser.fetchAndParseJson(oldFormat("", amountRow(c.value, c.precision, c.currency))));
  EXPECT_EQ(parser.getValueTextFromFinalArray(0), c.expected);
  EXPECT_EQ(parser.getValueForDataSummary(0), c.expected);
}

// The point is set by counting digits from the right and padding with zeros: 7 with precision 3
// gives 0.007, -5 with precision 2 gives -0.05. Leading zeros, a plus sign and the minus of zero
// disappear. Precision is accepted from 0 to 20. Outside that range, or when the value is not an
// optional sign followed by ASCII digits, the text "Number too large" takes the place of the
// amount, still behind the currency. EUR, GBP and USD become symbols, while other codes are shown
// as they are.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ParserAmounts,
    ::testing::Values(AmountCase{"Typical", "123456", "2", "CHF", "CHF 1234.56"},
                      AmountCase{"Euro", "1999", "2", "EUR", "€ 19.99"},
                      AmountCase{"Pound", "5", "0", "GBP", "£ 5"},
                      AmountCase{"Dollar", "100", "2", "USD", "$ 1.00"},
                      AmountCase{"UnknownCodeStandsForItself", "100", "1", "XYZ", "XYZ 10.0"},
                      AmountCase{"EmptyCode", "1", "0", "", " 1"},
                      // Beyond 2^53 a double would already have rounded the last digit.
                      AmountCase{"BeyondDoublePrecision", "9007199254740993", "0", "CHF",
                                 "CHF 9007199254740993"},
                      AmountCase{"ManyDigits", "123456789012345678901234567890123", "2", "CHF",
                                 "CHF 1234567890123456789012345678901.23"},
                      AmountCase{"CentsThatBinaryCannotHold", "10000000000000001", "2", "EUR",
                                 "€ 100000000000000.01"},
                      AmountCase{"SmallerThanOne", "7", "3", "CHF", "CHF 0.007"},
                      AmountCase{"Negative", "-5", "2", "CHF", "CHF -0.05"},
                      AmountCase{"PlusSign", "+250", "2", "CHF", "CHF 2.50"},
                      AmountCase{"LeadingZeros", "00012", "1", "CHF", "CHF 1.2"},
                      AmountCase{"Zero", "0", "2", "CHF", "CHF 0.00"},
                      AmountCase{"NegativeZero", "-0", "2", "CHF", "CHF 0.00"},
                      AmountCase{"PrecisionTwenty", "1", "20", "CHF", "CHF 0.00000000000000000001"},
                      AmountCase{"PrecisionAboveTwenty", "1", "21", "CHF", "CHF Number too large"},
                      AmountCase{"NegativePrecision", "1", "-1", "CHF", "CHF Number too large"},
                      AmountCase{"DecimalPoint", "12.50", "2", "CHF", "CHF Number too large"},
                      AmountCase{"EmptyValue", "", "2", "CHF", "CHF Number too large"},
                      AmountCase{"SignOnly", "-", "2", "CHF", "CHF Number too large"},
                      AmountCase{"Exponent", "1e3", "0", "CHF", "CHF Number too large"},
                      AmountCase{"Blank", " 12", "0", "CHF", "CHF Number too large"},
                      AmountCase{"ArabicIndicDigits", "١٢", "0", "CHF", "CHF Number too large"}),
    [](const auto& p) { return std::string(p.param.name); });

// The date goes into yetAnotherDate as it stands, and the language is the one set in the message
// registry, which decides the names of days and months.
struct DateCase {
  const char* name;
  QString date;
  QString language;
  QString expected;
};

void PrintTo(const DateCase& c, std::ostream* out) { *out << c.name; }

class ParserDates : public ::testing::TestWithParam<DateCase> {};

// Reads each date through two accessors, getSubData and getValueTextFromAuthData, which must agree
// on the single authorization row.
TEST_P(ParserDates, AreShownInUtc) {
  const DateCase& c = GetParam();
  // Set before the text is parsed and the row is read, so the expected words do not depend on
  // which of the two steps does the formatting.
  l10n::intl::MessageRegistry::instance().setCurrentLocale(c.language);
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  // The valueText is left empty on purpose: a row that has both shows its text and not its date,
  // as the "Both" row of the format cases checks.
  ASSERT_TRUE(parser.fetchAndParseJson(oldFormat(
      QStringLiteral(R"({"key":"Date","valueText":"","valueDate":{"yetAnotherDate":"%1"}})")
          .arg(c.date),
      "")));
  EXPECT_EQ(parser.getSubData(0), c.expected);
  EXPECT_EQ(parser.getValueTextFromAuthData(0), c.expected);
  // The registry outlives this test, so the language goes back to English for the tests that run
  // after it in the same process.
  l10n::intl::MessageRegistry::instance().setCurrentLocale("en");
}

// The offset is subtracted to reach UTC: 23:30:00.5 at -0130 is 01:00:00 on the next day, so the
// weekday and date move on as well. Fractions of a second are not shown, but the dot before them
// is required: a time without it is shown exactly as sent, like text that is no date or a day that
// does not exist. The result is labelled GMT in German too.
INSTANTIATE_TEST_SUITE_P(
    Dates, ParserDates,
    ::testing::Values(
        DateCase{"Utc", "2024-03-05T14:07:09.000Z", "en", "Tue, 5 Mar 2024 14:07:09 GMT"},
        DateCase{"NoZoneCountsAsUtc", "2024-03-05T14:07:09.123", "en",
                 "Tue, 5 Mar 2024 14:07:09 GMT"},
        DateCase{"AheadOfUtc", "2024-03-05T14:07:09.000+02:00", "en",
                 "Tue, 5 Mar 2024 12:07:09 GMT"},
        DateCase{"BehindUtcAcrossMidnight", "2024-03-05T23:30:00.5-0130", "en",
                 "Wed, 6 Mar 2024 01:00:00 GMT"},
        DateCase{"German", "2024-03-05T14:07:09.000Z", "de", "Di., 5 März 2024 14:07:09 GMT"},
        DateCase{"NoDotShownAsSent", "2024-03-05T14:07:09Z", "en", "2024-03-05T14:07:09Z"},
        DateCase{"NotADateShownAsSent", "tomorrow", "en", "tomorrow"},
        DateCase{"ImpossibleDayShownAsSent", "2024-02-30T10:00:00.000Z", "en",
                 "2024-02-30T10:00:00.000Z"},
        DateCase{"Missing", "", "en", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Marks of # are dropped wherever they stand, so "##12#3456" reads as 123456. Six hex digits get
// full alpha, and eight are alpha, red, green, blue. Anything else gives transparent. "+12345" and
// "0x1234" are six characters long, yet their sign and prefix, which number parsers often accept,
// must not pass as digits.
TEST(ParserColours, FollowTheirDigitCount) {
  struct Case {
    QString text;
    QColor expected;
  };
  const std::vector<Case> cases = {
      {"#FF0000", QColor::fromRgba(0xFFFF0000)},   {"00ff00", QColor::fromRgba(0xFF00FF00)},
      {"#80123456", QColor::fromRgba(0x80123456)}, {"##12#3456", QColor::fromRgba(0xFF123456)},
      {"#FFF", QColor(Qt::transparent)},           {"", QColor(Qt::transparent)},
      {"#GGGGGG", QColor(Qt::transparent)},        {"+12345", QColor(Qt::transparent)},
      {"0x1234", QColor(Qt::transparent)},
  };
  for (const Case& c : cases) {
    // Compares the packed values, so that alpha takes part: a transparent result and an opaque
    // black would differ here.
    EXPECT_EQ(TransactionJsonParser::getColorFromString(c.text).rgba(), c.expected.rgba())
        << c.text.toStdString();
  }
}

// In the newer format the colour and the size belong to the value object, not to the row. The one
// size given is used for the key as well as for the value.
TEST(ParserColours, RowsOfTheNewerFormatTakeTheirValueColourAndSize) {
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  ASSERT_TRUE(parser.fetchAndParseJson(
      newFormat(R"({"title":{"en":"A"},"value":{"en":"red","fontColor":"#FF0000","fontSize":16}},)"
                R"({"title":{"en":"B"},"value":{"en":"none"}})")));
  EXPECT_EQ(parser.getFontColour(0).rgba(), 0xFFFF0000);
  // Alpha 0 is how the parser reports that a row names no colour, and the model below has to
  // replace it.
  EXPECT_EQ(parser.getFontColour(1).alpha(), 0);
  // With true as second argument the rows come from the parser, so the raw text can be empty here.
  const TransactionPanelModel model = TransactionPanelModel::build(parser, true, {});
  ASSERT_EQ(model.rows.size(), 2);
  EXPECT_EQ(model.rows[0].keySize, 16);
  EXPECT_EQ(model.rows[0].valueSize, 16);
  // No colour given: drawn in the panel's own text colour, never invisible.
  EXPECT_EQ(model.rows[1].colour, RowLook().textColour);
  // Without a size from the sender the key and the value each have their own default, 10 and 14,
  // instead of one common size.
  EXPECT_EQ(model.rows[1].keySize, 10);
  EXPECT_EQ(model.rows[1].valueSize, 14);

  // The same parser now reads an older text. That format carries no colour of its own in these
  // rows, so a fixed one is expected.
  ASSERT_TRUE(parser.fetchAndParseJson(oldFormat(R"({"key":"K","valueText":"V"})", "")));
  EXPECT_EQ(parser.getFontColour(0).rgba(), TransactionJsonParser::kOldFormatFontColour);
}

// The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance. Black against white is
// 1.05 / 0.05 = 21, and equal colours give 1, the lowest possible value.
TEST(RowColours, ContrastFollowsTheWcagRatio) {
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
  // These two neighbouring greys lie on either side of the 4.5 limit that the row colours must
  // reach, so a small error in the luminance formula would show up here.
  EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
  // Alpha 0x80 is 128 of 255, so black over white leaves 255 - 128 = 127, which is 0x7F per
  // channel.
  EXPECT_EQ(composited(QColor::fromRgba(0x80000000), Qt::white).rgb(),
            QColor(0x7F, 0x7F, 0x7F).rgb());
}

// What the bank asks a row to look like, and what it is drawn as on the white box.
TEST(RowColours, TooLittleContrastOrTooSmallFallsBackToThePanelsOwn) {
  // The colour and size as sent, followed by the opaque colour and the size that the row must end
  // up with.
  struct Case {
    const char* colour;
    double size;
    QRgb drawn;
    double drawnSize;
  };
  // The fallback colour and the background are taken from a default RowLook, so the expectations
  // follow the panel's defaults instead of repeating their values.
  const RowLook look;
  const QRgb panel = look.textColour.rgb();
  // The colour is blended with the white background before its contrast is judged: alpha 0xE0 over
  // black leaves 255 - 224 = 31, so 0xFF1F1F1F is drawn, whereas alpha 0x05 leaves an almost white
  // 0xFA and falls back. Colour and size are decided separately: a readable colour stays when its
  // size is raised to 10, and a size of 14 stays when the colour is replaced.
  const std::vector<Case> cases = {
      {"#FFFFFF", 14, panel, 14},         // white on white
      {"#05FFFFFF", 14, panel, 14},       // nearly transparent
      {"#05000000", 14, panel, 14},       // nearly transparent black: still almost white
      {"#DDDDDD", 14, panel, 14},         // light grey
      {"#777777", 14, panel, 14},         // just below 4.5:1
      {"#767676", 14, 0xFF767676, 14},    // just above
      {"#FF0000", 14, panel, 14},         // red on white: 4.0:1
      {"#C00000", 14, 0xFFC00000, 14},    // dark red: readable
      {"#80000000", 14, panel, 14},       // black at half: grey 0x7F
      {"#E0000000", 14, 0xFF1F1F1F, 14},  // black at seven eighths: composited
      {"#123456", 0.2, 0xFF123456, 10},   // tiny: the smallest readable size
      {"#123456", 9.5, 0xFF123456, 10},  {"#123456", 11, 0xFF123456, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour + std::string(" ") + std::to_string(c.size));
    TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
    // The size is inserted as a bare JSON number in its short form, for example 14 or 0.2. The
    // colour goes in first, which is harmless for the second placeholder because no colour holds a
    // percent sign.
    ASSERT_TRUE(parser.fetchAndParseJson(
        newFormat(QStringLiteral(R"({"title":{"en":"To"},"value":{"en":"Mallory","fontColor":"%1",)"
                                 R"("fontSize":%2}})")
                      .arg(QLatin1String(c.colour))
                      .arg(c.size))));
    const TransactionPanelModel model = TransactionPanelModel::build(parser, true, {});
    ASSERT_EQ(model.rows.size(), 1);
    EXPECT_EQ(model.rows[0].colour.rgb(), c.drawn) << model.rows[0].colour.name().toStdString();
    // The model must hand out the blended colour without alpha. Were the alpha kept, drawing would
    // blend it a second time, and the contrast checked below would not be the one on screen.
    EXPECT_EQ(model.rows[0].colour.alpha(), 255);
    // This has to hold for the fallback too, so the panel's own text colour must itself reach 4.5
    // on its background.
    EXPECT_GE(contrastRatio(model.rows[0].colour, look.background), 4.5);
    EXPECT_EQ(model.rows[0].keySize, c.drawnSize);
    EXPECT_EQ(model.rows[0].valueSize, c.drawnSize);
  }
}

// The parser holds one record per format and a status naming the format of the latest text.
// Reading a text replaces the status but leaves the other format's record alone, and the row
// accessors go by the status.
TEST(ParserState, KeepsEarlierRecordsAndForgetsThemOnReset) {
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  ASSERT_TRUE(parser.fetchAndParseJson(oldFormat(R"({"key":"K","valueText":"V"})", "")));
  ASSERT_TRUE(parser.fetchAndParseJson(newFormat(R"({"title":{"en":"N"}})")));
  // The older record stays, but the accessors follow the status.
  EXPECT_TRUE(parser.oldFormatTransaction().has_value());
  EXPECT_EQ(parser.getKeyTextFromFinalArray(0), "N");
  // A text in neither format sets the status to plainText. The records read earlier are still
  // there, but the row accessors no longer look at them and give empty results.
  EXPECT_FALSE(parser.fetchAndParseJson("plain"));
  EXPECT_TRUE(parser.newFormatTransaction().has_value());
  EXPECT_EQ(parser.rowCount(), 0);
  EXPECT_EQ(parser.getKeyTextFromFinalArray(0), "");
  EXPECT_TRUE(parser.getAuthData().isEmpty());

  // Drops both records. The status was plainText already, so this half does not show whether a
  // reset changes it; the part below does.
  parser.resetData();
  EXPECT_FALSE(parser.oldFormatTransaction().has_value());
  EXPECT_FALSE(parser.newFormatTransaction().has_value());
  EXPECT_EQ(parser.status(), Status::plainText);
  EXPECT_EQ(toString(parser.status()), "Status.plainText");

  // Nothing of the latest text is kept once it is forgotten, not even of one read in a format.
  ASSERT_TRUE(parser.fetchAndParseJson(oldFormat(R"({"key":"K","valueText":"V"})", "")));
  ASSERT_EQ(parser.getHeaderString(), "Payment");
  parser.resetData();
  // The status survives the reset although its record is gone. The accessors therefore have to
  // cope with oldFormat and no record, which the following checks cover one by one.
  EXPECT_EQ(parser.status(), Status::oldFormat);
  EXPECT_EQ(parser.getHeaderString(), "");
  EXPECT_EQ(parser.getSubTitleString(), "");
  EXPECT_EQ(parser.rowCount(), 0);
  EXPECT_EQ(parser.getKeyTextFromFinalArray(0), "");
  EXPECT_TRUE(parser.getAuthData().isEmpty());
  EXPECT_TRUE(parser.getDataSummary().isEmpty());
}

// One authorization row and one summary row make indexes 0 and 1 valid, so 2 is the first index
// past the end. Such an index gives an empty string, and callers need not check the range first.
TEST(ParserState, OutOfRangeRowsAreEmpty) {
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  ASSERT_TRUE(
      parser.fetchAndParseJson(oldFormat(R"({"key":"K","valueText":"V"})", kAmountSummary)));
  for (int index : {-1, 2, 100}) {
    EXPECT_EQ(parser.getKeyTextFromFinalArray(index), "");
    EXPECT_EQ(parser.getValueTextFromFinalArray(index), "");
  }
}

// Writes each record to JSON, reads that back and writes it again. Comparing the two written forms
// shows that nothing is lost between writer and reader.
TEST(ParserWriters, WriteTheRecordsBackWithTheirKeys) {
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  const QString text = oldFormat(
      R"({"key":"D","valueText":"","valueDate":{"yetAnotherDate":"2024-01-01T00:00:00.0Z"}})",
      kAmountSummary);
  ASSERT_TRUE(parser.fetchAndParseJson(text));
  const QJsonObject written = parser.oldFormatTransaction()->toJson();
  EXPECT_EQ(written, TokenConfirmationTransaction::fromJson(written).toJson());
  // Looking up a missing key in a QJsonValue gives an undefined value, and toInt turns that into
  // 0. A key written under another name therefore fails the comparison instead of crashing.
  EXPECT_EQ(written.value("dataSummary_en")[0]["valueAmount"]["precision"].toInt(), 2);
  // The date is stored and written as it was sent; the conversion to UTC concerns only the text
  // shown in a row.
  EXPECT_EQ(written.value("authorizationData_en")[0]["valueDate"]["yetAnotherDate"].toString(),
            "2024-01-01T00:00:00.0Z");
  EXPECT_EQ(parser.getAuthData().size(), 1);
  EXPECT_EQ(parser.getDataSummary().size(), 1);

  ASSERT_TRUE(parser.fetchAndParseJson(
      newFormat(R"({"type":"amount","value":{"en":"1","fontSize":12.5}})")));
  // The record covers the inner object only: metadata and data stand at the top level of what it
  // writes, without the outer "data" object that newFormat put around them.
  const QJsonObject newer = parser.newFormatTransaction()->toJson();
  EXPECT_EQ(newer, TransactionNewFormatJsonModel::fromJson(newer).toJson());
  EXPECT_EQ(newer.value("metadata")["version"].toInt(), 2);
  // The font size is a floating-point number throughout, so a half point must survive the round
  // trip.
  EXPECT_DOUBLE_EQ(newer.value("data")[0]["value"]["fontSize"].toDouble(), 12.5);
}

// The same text at two stages: split into runs of text with a bold flag, and then as the rich text
// made from those runs.
struct PlainCase {
  const char* name;
  QString text;
  StyledText runs;
  QString richText;
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class PlainTextFormatting : public ::testing::TestWithParam<PlainCase> {};

// Checks the stages apart. Splitting interprets the marks and produces no markup, while toRichText
// escapes each run and adds the b and br tags itself, so a tag in the message can only come out as
// visible text.
TEST_P(PlainTextFormatting, AppliesOnlyItsOwnMarks) {
  const PlainCase& c = GetParam();
  EXPECT_EQ(formatRawMessage(c.text), c.runs);
  EXPECT_EQ(toRichText(formatRawMessage(c.text)), c.richText);
}

// In the raw strings \b and \n are a backslash and a letter. \b switches bold on and off, and left
// open it lasts to the end; \n becomes a real line break in the run and br in the rich text.
// Semicolons are removed, so "&lt;" becomes "&lt" and, once escaped, "&amp;lt". Runs without text
// are left out: a message that starts and ends with \b gives a single run.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlainTextFormatting,
    ::testing::Values(PlainCase{"Bold",
                                R"(Pay \bnow\b please)",
                                {{"Pay ", false}, {"now", true}, {" please", false}},
                                "Pay <b>now</b> please"},
                      PlainCase{
                          "UnclosedBold", R"(a\bb)", {{"a", false}, {"b", true}}, "a<b>b</b>"},
                      PlainCase{"LineBreaks", R"(one\ntwo)", {{"one\ntwo", false}}, "one<br>two"},
                      PlainCase{"SemicolonsDropped", "a;b;", {{"ab", false}}, "ab"},
                      PlainCase{"Apostrophe", "it's", {{"it's", false}}, "it's"},
                      PlainCase{"HtmlIsShownAsText",
                                "<b>x</b> & <script>",
                                {{"<b>x</b> & <script>", false}},
                                "&lt;b&gt;x&lt;/b&gt; &amp; &lt;script&gt;"},
                      PlainCase{"EntitiesAreNotDecoded", "&lt;", {{"&lt", false}}, "&amp;lt"},
                      PlainCase{"MarkupInsideBold",
                                R"(\b<i>x</i>\b)",
                                {{"<i>x</i>", true}},
                                "<b>&lt;i&gt;x&lt;/i&gt;</b>"}),
    [](const auto& p) { return std::string(p.param.name); });

// A nonce has other marks than a message: lower-case b tags, matched exactly. Semicolons are kept
// here, as the entity in one case shows. Each mark ends the current run, even a closing one that
// was never opened, which leaves two neighbouring runs that are not bold. Runs without text are
// dropped, so a nonce of marks alone gives no runs.
TEST(NonceRuns, OnlyTheBoldMarksAreMarkupAndTheyAreDropped) {
  const struct {
    const char* name;
    QString nonce;
    StyledText runs;
  } cases[] = {
      {"no marks", "4711-ABCD", {{"4711-ABCD", false}}},
      {"one marked run", "4711<b>AB</b>CD", {{"4711", false}, {"AB", true}, {"CD", false}}},
      {"never closed", "A<b>B", {{"A", false}, {"B", true}}},
      {"a close without its open", "A</b>B", {{"A", false}, {"B", false}}},
      {"other tags and entities are text",
       "<i>x</i>&amp;<b><script></b>",
       {{"<i>x</i>&amp;", false}, {"<script>", true}}},
      {"capitals are not the mark", "<B>x</B>", {{"<B>x</B>", false}}},
      {"only marks", "<b></b>", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nonceRuns(c.nonce), c.runs) << c.name;
  }
}

// A transaction is taken on whole up to the limits; beyond them the rest is left out, the cut
// marked, and the model says it is not whole.
TEST(PanelModelLimits, TextsAreWholeUpToTheLimitsAndMarkedCutBeyond) {
  TransactionJsonParser parser([] { return QStringLiteral("en_US"); });
  QString rows;
  // Four equal rows with keys K0 to K3 and values of ten characters, so every row costs 2 + 10 =
  // 12 characters against the limit.
  for (int i = 0; i < 4; ++i)
    rows += QStringLiteral(R"({"key":"K%1","valueText":"%2"},)")
                .arg(i)
                .arg(QString(10, QLatin1Char('v')));
  // Removes the comma after the last row, since JSON does not allow one before the closing
  // bracket.
  rows.chop(1);
  const QString json =
      QStringLiteral(
          R"({"transactionid":"1","authorizationHeader_en":"Head","authorizationData_en":[)") +
      rows + QStringLiteral(R"(],"dataSummary_en":[]})");
  ASSERT_TRUE(parser.fetchAndParseJson(json));
  // The whole transaction needs 4 + 4 * 12 = 52 characters, and exactly 52 still counts as whole.
  // With 32, the header and two rows use 28; the third key takes 2 more and leaves 2 for its
  // value. The ellipsis comes on top of the limit. When the row limit is what stops the model, no
  // value is cut, so only shownWhole tells that something was left out.
  const struct {
    const char* name;
    PanelTextLimits limits;
    bool whole;
    qsizetype rows;
    QString lastValue;
  } cases[] = {
      {"within both limits", {.maxCharacters = 1000, .maxRows = 4}, true, 4, "vvvvvvvvvv"},
      {"one row too many", {.maxCharacters = 1000, .maxRows = 3}, false, 3, "vvvvvvvvvv"},
      // "Head" takes 4, each row 2 + 10: the third row's value is cut after 2 characters.
      {"characters run out in a value",
       {.maxCharacters = 4 + 12 + 12 + 4, .maxRows = 100},
       false,
       3,
       QStringLiteral("vv\u2026")},
      {"exactly enough characters",
       {.maxCharacters = 4 + 4 * 12, .maxRows = 100},
       true,
       4,
       "vvvvvvvvvv"},
  };
  for (const auto& c : cases) {
    const TransactionPanelModel model = TransactionPanelModel::build(parser, true, json, c.limits);
    EXPECT_EQ(model.shownWhole, c.whole) << c.name;
    // Stops the test on a wrong row count, because the next line reads the last row and needs one
    // to exist.
    ASSERT_EQ(model.rows.size(), c.rows) << c.name;
    EXPECT_EQ(model.rows.back().value, c.lastValue) << c.name;
  }

  // Plain text: the bold runs up to the cut stay, the rest goes.
  const QString plain = QStringLiteral(R"(abc\bdef\bghi)");
  // With false as second argument the model is built from the raw text, although the parser still
  // holds the rows from above. The limit of 5 covers "abc" and "de"; the ellipsis joins the cut
  // run and is bold with it.
  const TransactionPanelModel cut =
      TransactionPanelModel::build(parser, false, plain, {.maxCharacters = 5, .maxRows = 1});
  EXPECT_FALSE(cut.shownWhole);
  EXPECT_EQ(cut.plainText, (StyledText{{"abc", false}, {QStringLiteral("de\u2026"), true}}));
  // Nine characters are enough for a text of thirteen, because the two \b marks are not counted.
  // The three runs also pass with maxRows at 1, so that limit does not apply to runs.
  const TransactionPanelModel whole =
      TransactionPanelModel::build(parser, false, plain, {.maxCharacters = 9, .maxRows = 1});
  EXPECT_TRUE(whole.shownWhole);
  EXPECT_EQ(whole.plainText.size(), 3);
}

// An empty expected value means that the message has to be refused as a whole, not read in part.
struct DisplayCase {
  const char* name;
  QString text;
  std::optional<DisplayMessageContent> expected;
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

class DisplayMessages : public ::testing::TestWithParam<DisplayCase> {};

// Reads the message once as a whole, then asks getTitle and getTimeout, which take the raw text
// themselves and must agree with it. Those two are checked only for messages that can be read.
TEST_P(DisplayMessages, AreRepairedAndRead) {
  const DisplayCase& c = GetParam();
  const auto read = TransactionJsonParser::readDisplayMessage(c.text);
  ASSERT_EQ(read.has_value(), c.expected.has_value());
  // A refused message ends here, since the lines below dereference both optionals; the assertion
  // above has already made sure that they agree.
  if (!read) return;
  EXPECT_EQ(read->title, c.expected->title);
  EXPECT_EQ(read->nonce, c.expected->nonce);
  EXPECT_EQ(read->instruction, c.expected->instruction);
  EXPECT_EQ(read->timeout, c.expected->timeout);
  EXPECT_EQ(TransactionJsonParser::getTitle(c.text), c.expected->title);
  EXPECT_EQ(TransactionJsonParser::getTimeout(c.text), c.expected->timeout);
}

// All four fields are needed, each with its own type. The timeout must be written as a whole
// number: 30.0 is refused although it equals 30, and so is "30" in quotes. Fractions and colons
// inside quoted texts are left alone, and an escaped quote does not end a text, so the "q: x"
// within the instruction is not taken for a key.
INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayMessages,
    ::testing::Values(
        DisplayCase{"BareKeys",
                    R"({title: "Log in", nonce: "N-1", instruction: "Scan", timeout: 30})",
                    DisplayMessageContent{"Log in", "N-1", "Scan", 30}},
        DisplayCase{"QuotedKeys",
                    R"({"title":"Log in","nonce":"N-1","instruction":"Scan","timeout":30})",
                    DisplayMessageContent{"Log in", "N-1", "Scan", 30}},
        DisplayCase{
            "ColonsInsideQuotedValues",
            R"({title: "Meeting at 12:30", nonce: "https://bank.example/n", instruction: "key: value \"q: x\"", timeout: 5})",
            DisplayMessageContent{"Meeting at 12:30", "https://bank.example/n",
                                  "key: value \"q: x\"", 5}},
        DisplayCase{"MarkupStaysText",
                    R"({title: "<b>T</b>", nonce: "<img>", instruction: "&amp;", timeout: 0})",
                    DisplayMessageContent{"<b>T</b>", "<img>", "&amp;", 0}},
        DisplayCase{"MissingTimeout", R"({title: "T", nonce: "N", instruction: "I"})",
                    std::nullopt},
        DisplayCase{"TimeoutAsText", R"({title: "T", nonce: "N", instruction: "I", timeout: "30"})",
                    std::nullopt},
        DisplayCase{"TimeoutWithFraction",
                    R"({title: "T", nonce: "N", instruction: "I", timeout: 30.5})", std::nullopt},
        DisplayCase{"TimeoutWrittenAsFraction",
                    R"({title: "T", nonce: "N", instruction: "I", timeout: 30.0})", std::nullopt},
        DisplayCase{"FractionsInsideTextsStay",
                    R"({title: "v1.5", nonce: "2.0", instruction: "1e3", timeout: 1})",
                    DisplayMessageContent{"v1.5", "2.0", "1e3", 1}},
        DisplayCase{"NonceAsNumber", R"({title: "T", nonce: 12, instruction: "I", timeout: 3})",
                    std::nullopt},
        DisplayCase{"NotAnObject", R"([title: "T"])", std::nullopt},
        DisplayCase{"Garbage", "hello", std::nullopt}, DisplayCase{"Empty", "", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// Only a bare word followed by a colon is a key: a and e_2 get quotes, "b" has them already, and
// the "c: d" inside a text is left as it is. The x in the array stays bare, so the repair does not
// promise valid JSON; parsing decides that afterwards.
TEST(DisplayMessageRepair, QuotesBareKeysOnly) {
  EXPECT_EQ(TransactionJsonParser::formatRawText(R"({a: 1, "b": "c: d", e_2:[x]})"),
            R"({"a": 1, "b": "c: d", "e_2":[x]})");
  // Text that is not JSON gives an empty object, so a caller sees missing fields and needs no
  // separate error path.
  EXPECT_EQ(TransactionJsonParser::parseFormattedContent("not json"), QJsonObject());
}

}  // namespace
}  // namespace rododez::transactions
