// Reading the onboarding server's answers.

#include "onboarding/trellu_data/html/html_reader.h"

#include <gtest/gtest.h>

#include "onboarding/trellu_data/repositories/trellu_repo_impl.h"

namespace rododez::onboarding {
namespace {

// Wraps a fragment into a whole page and encodes it as UTF-8. Fragments may leave elements open,
// as several below do, because HTML parsing closes them at the end of the page.
Body html(const QString& body) {
  return ("<!DOCTYPE html><html><head></head><body>" + body + "</body></html>").toUtf8();
}

// Separates "nothing to read" from "not the expected page": a missing body or a form without an
// action gives no value, while a page without a form is an error.
TEST(HtmlReader, ActionUrlOfTheFirstForm) {
  EXPECT_EQ(HtmlReader::parseActionUrl(
                html("<form action='https://a/1'></form><form action='https://a/2'>")),
            QStringLiteral("https://a/1"));
  EXPECT_EQ(HtmlReader::parseActionUrl(html("<form method='post'></form>")), std::nullopt);
  EXPECT_EQ(HtmlReader::parseActionUrl(std::nullopt), std::nullopt);
  EXPECT_THROW(HtmlReader::parseActionUrl(html("<p>no form</p>")), HtmlReadError);
  // Passed as raw bytes rather than through html(), since a QString would already have replaced
  // them: 0xFF and 0xFE cannot occur in UTF-8, and such an answer is refused although its form is
  // readable.
  EXPECT_THROW(HtmlReader::parseActionUrl(QByteArray("<form action='x'>\xff\xfe</form>")),
               HtmlReadError);
}

TEST(HtmlReader, PageConfigurationTextFromTheFirstTrlDataElementOfTheBody) {
  // The class is found as one word among several, and the entities in the value are decoded, so
  // {&quot;a&quot;:1} comes back as {"a":1}. The second element's 2 is ignored.
  EXPECT_EQ(HtmlReader::parseJsonFromHttpResponse(
                html("<div class='x trlData' value='{&quot;a&quot;:1}'></div><div class='trlData' "
                     "value='2'>")),
            QStringLiteral("{\"a\":1}"));
  // An element without a value attribute gives no value; a page without the element throws.
  EXPECT_EQ(HtmlReader::parseJsonFromHttpResponse(html("<div class='trlData'></div>")),
            std::nullopt);
  EXPECT_THROW(HtmlReader::parseJsonFromHttpResponse(html("<div class='trl-data' value='{}'>")),
               HtmlReadError);
  // Unlike parseActionUrl, this reading treats a missing body as an error.
  EXPECT_THROW(HtmlReader::parseJsonFromHttpResponse(std::nullopt), HtmlReadError);
}

// The answer has to be refused both when it is parsed once into an HtmlAnswer and when a reading
// is handed the raw body, because callers can take either way in.
TEST(HtmlReader, AnswersTooLargeOrTooDeepAreRefusedByEveryReading) {
  struct Case {
    const char* what;
    QByteArray body;
  };
  // The first two bodies are deep, 200 000 levels in 1.2 MB and in 0.6 MB. The third is 4 MB but
  // stays flat, because a stray </p> makes an empty paragraph beside the last one, so a limit on
  // depth alone would let it through.
  const Case cases[] = {
      // These crashed the reader, or gumbo's own clean-up, by recursing once per level.
      {"200 000 nested spans", "<form action='x'>" + QByteArray("<span>").repeated(200000)},
      {"200 000 nested bold elements", "<form action='x'>" + QByteArray("<b>").repeated(200000)},
      // Parsed up to five times with every parse error recorded, this took 16 s.
      {"4 MB of stray end tags", "<form action='x'>" + QByteArray("</p>").repeated(1000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Body body = c.body;
    // The cast is needed: a bare HtmlAnswer(body); would declare a new variable named body instead
    // of parsing the one above.
    EXPECT_THROW((void)HtmlAnswer(body), HtmlReadError);
    EXPECT_THROW((void)HtmlReader::parseActionUrl(body), HtmlReadError);
    EXPECT_THROW((void)HtmlReader::parseErrorJson(body), HtmlReadError);
    EXPECT_THROW((void)HtmlReader::extractDeviceList(body), HtmlReadError);
    EXPECT_THROW((void)HtmlReader::isLetterFlowSuccess(body), HtmlReadError);
  }
}

// The readings accept a parsed HtmlAnswer in place of a body, so several questions about one
// answer cost a single parse.
TEST(HtmlReader, OneParsedAnswerServesEveryReading) {
  // 200 levels must still be accepted. The elements placed after these unclosed divs end up inside
  // them, so the readings also have to search that deep.
  QByteArray deep = QByteArray("<div>").repeated(200);
  const HtmlAnswer answer(html("<form action='https://a/1'></form>" + QString::fromLatin1(deep) +
                               "<div id='skelmar-letter-form'></div><refId>r1</refId>"));
  EXPECT_EQ(HtmlReader::parseActionUrl(answer), QStringLiteral("https://a/1"));
  EXPECT_TRUE(HtmlReader::isLetterFlowSuccess(answer));
  EXPECT_FALSE(HtmlReader::shouldSetLoader(answer));
  EXPECT_EQ(HtmlReader::getRefId(answer), QStringLiteral("r1"));
  EXPECT_EQ(HtmlReader::parseErrorJson(answer), std::nullopt);
  // A missing body is not an error at this point; the answer just has no document, and each
  // reading then decides as it would for a missing body.
  const HtmlAnswer none(std::nullopt);
  EXPECT_EQ(none.document(), nullptr);
  EXPECT_EQ(HtmlReader::parseActionUrl(none), std::nullopt);
}

TEST(HtmlReader, CookiesUpToTheirFirstSemicolon) {
  const Headers headers = QList<bridge::HttpResponseHeader>{
      {QStringLiteral("Set-Cookie"), QStringLiteral("A=1; Path=/")},
      {QStringLiteral("content-type"), QStringLiteral("text/html")},
      {QStringLiteral("set-cookie"), QStringLiteral("B=2; HttpOnly")},
      {QStringLiteral("set-cookie"), std::nullopt},
      {std::nullopt, QStringLiteral("C=3")}};
  // Header names match in any case. The set-cookie without a value adds an empty piece and the
  // header without a name is skipped, so "A=1", "B=2" and "" are joined with "; " and closed with
  // ";".
  EXPECT_EQ(HtmlReader::parseCookies(headers), QStringLiteral("A=1; B=2; ;"));
  // The null QString stands for the empty piece; QString compares null and empty as equal.
  EXPECT_EQ(HtmlReader::cookiePieces(headers),
            (QStringList{QStringLiteral("A=1"), QStringLiteral("B=2"), QString()}));
  EXPECT_EQ(HtmlReader::parseCookies(std::nullopt), QString());
}

TEST(CookieJar, ReplacesACookieByName) {
  CookieJar jar;
  jar.add({QStringLiteral("A=1"), QStringLiteral("B=2")});
  EXPECT_EQ(jar.header(), QStringLiteral("A=1; B=2;"));
  // A known name takes the new value at its old position and a new name goes to the end, hence A=9
  // before B=2 and C=3 last.
  jar.add({QStringLiteral("C=3"), QStringLiteral("A=9")});
  EXPECT_EQ(jar.header(), QStringLiteral("A=9; B=2; C=3;"));
  // Pieces without a cookie name are ignored, which also disposes of the empty piece that
  // cookiePieces can return.
  jar.add({QString(), QStringLiteral("=x")});
  EXPECT_EQ(jar.header(), QStringLiteral("A=9; B=2; C=3;"));
  jar.clear();
  EXPECT_EQ(jar.header(), QString());
}

// An answer that sets 80 000 cookies leaves the conversation's cookies within the jar's bounds:
// the session cookie set first stays and goes on being sent, the flood beyond the bound is dropped.
TEST(CookieJar, AFloodOfCookiesStaysWithinTheBound) {
  QStringList flood{QStringLiteral("SID=1")};
  for (int i = 0; i < 80000; ++i) flood.append(QStringLiteral("f%1=v").arg(i));
  CookieJar jar;
  jar.add(flood);
  // 80 001 cookies are offered and the jar stops exactly at its limit.
  EXPECT_EQ(jar.size(), platform::CookieJar::kMaxCookies);
  const QString header = jar.header();
  EXPECT_TRUE(header.startsWith(QStringLiteral("SID=1; f0=v;")));
  // A full jar turns newcomers away instead of pushing out the oldest, otherwise the flood would
  // displace SID.
  EXPECT_FALSE(header.contains(QStringLiteral("f79999")));
  // Replacing the value of a stored name must go on working in a full jar, or a renewed session
  // cookie would be lost.
  jar.add({QStringLiteral("SID=2")});
  EXPECT_TRUE(jar.header().startsWith(QStringLiteral("SID=2; f0=v;")));
}

TEST(HtmlReader, ServerErrorDocument) {
  const auto error = HtmlReader::parseErrorJson(
      html("<input id='errJson' value='{\"errorTitle\":{\"desktop\":{\"en\":\"Stop\"}}}'>"));
  // Has to be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(desktopText(error->errorTitle, "en"), QStringLiteral("Stop"));
  // An error element without a value, with unreadable JSON or under another id counts as "no
  // server error" and does not throw, so this check can be run on ordinary pages.
  EXPECT_FALSE(HtmlReader::parseErrorJson(html("<input id='errJson'>")));
  EXPECT_FALSE(HtmlReader::parseErrorJson(html("<input id='errJson' value='oops'>")));
  EXPECT_FALSE(HtmlReader::parseErrorJson(html("<input id='other' value='{}'>")));
  EXPECT_FALSE(HtmlReader::parseErrorJson(std::nullopt));
}

struct DeviceCase {
  const char* onclick;
  const char* id;
  TRLDeviceType type;
};

TEST(HtmlReader, DeviceEntriesByTheirOnclick) {
  // "Card" in the handler decides first and gives the fixed id debitCard, then "Letter" gives
  // letter; otherwise the id is the argument in the parentheses, 42 for select(42).
  // pickLetterOrCard(1) holds both words and shows that the card wins.
  const DeviceCase cases[] = {
      {"select(42)", "42", TRLDeviceType::device},
      {"chooseCard(7)", "debitCard", TRLDeviceType::creditCard},
      {"chooseLetter()", "letter", TRLDeviceType::letter},
      {"pickLetterOrCard(1)", "debitCard", TRLDeviceType::creditCard},
      {"card(5)", "5", TRLDeviceType::device},  // "Card" is matched with its case
  };
  for (const auto& c : cases) {
    const auto devices = HtmlReader::extractDeviceList(
        html(QStringLiteral(
                 "<div class='device-list' onclick='%1'><img src='/i.png'>"
                 "<div><p><span>  Title  </span></p><p class='dev-desc'> Desc </p></div></div>")
                 .arg(c.onclick)));
    ASSERT_EQ(devices.size(), 1) << c.onclick;
    EXPECT_EQ(devices[0].id, QString::fromLatin1(c.id)) << c.onclick;
    EXPECT_EQ(devices[0].type, c.type) << c.onclick;
    // The blanks around title and description in the markup are stripped.
    EXPECT_EQ(devices[0].title, QStringLiteral("Title"));
    EXPECT_EQ(devices[0].description, QStringLiteral("Desc"));
    EXPECT_EQ(devices[0].imageUrl, QStringLiteral("/i.png"));
  }
}

TEST(HtmlReader, DeviceEntriesInOrderAndWithTheirRequiredParts) {
  const auto devices = HtmlReader::extractDeviceList(html(
      "<div class='device-list' onclick='a(1)'><img src='1'><div><p><b>One</b></p></div></div>"
      "<div class='device-list' onclick='a(2)'><img src='2'><div><p><b>Two</b></p></div></div>"));
  ASSERT_EQ(devices.size(), 2);
  EXPECT_EQ(devices[0].title, QStringLiteral("One"));
  EXPECT_EQ(devices[1].id, QStringLiteral("2"));
  // The description is the optional part: without a dev-desc paragraph it is empty and the entry
  // stays valid.
  EXPECT_EQ(devices[0].description, QString());
  EXPECT_TRUE(HtmlReader::extractDeviceList(std::nullopt).isEmpty());
  // Each entry lacks one required part; the last has the title box but nothing in it.
  const char* broken[] = {
      "<div class='device-list'><img src='1'><div><p><b>T</b></p></div></div>",  // no onclick
      "<div class='device-list' onclick='a(1)'><img><div><p><b>T</b></p></div></div>",  // no src
      "<div class='device-list' onclick='a(1)'><img src='1'></div>",  // no title box
      "<div class='device-list' onclick='a(1)'><img src='1'><div></div></div>",
  };
  for (const char* entry : broken) {
    EXPECT_THROW(HtmlReader::extractDeviceList(html(entry)), HtmlReadError) << entry;
  }
}

TEST(HtmlReader, FormsAndTimeOutsAndReference) {
  EXPECT_TRUE(HtmlReader::isLetterFlowSuccess(html("<div id='skelmar-letter-form'></div>")));
  EXPECT_FALSE(HtmlReader::isLetterFlowSuccess(html("<div id='skelmar-loader-form'></div>")));
  EXPECT_FALSE(HtmlReader::isLetterFlowSuccess(std::nullopt));
  EXPECT_TRUE(HtmlReader::shouldSetLoader(html("<form id='skelmar-loader-form'></form>")));
  EXPECT_FALSE(HtmlReader::shouldSetLoader(std::nullopt));

  // When a name is repeated the last input wins, so deviceTimeout is 60 and not 10, the opposite
  // of the first-form rule for action addresses.
  const auto timeouts = HtmlReader::getPoolerTimeoutValue(
      html("<input name='deviceTimeout' value='10'><input name='transactionTimeout' value='20'>"
           "<input name='deviceTimeout' value='60'>"));
  EXPECT_EQ(timeouts.deviceTimeout, QStringLiteral("60"));
  EXPECT_EQ(timeouts.transactionTimeout, QStringLiteral("20"));
  // No time-out inputs at all leaves the model at its defaults, but an input that is there without
  // a value is an error.
  EXPECT_EQ(HtmlReader::getPoolerTimeoutValue(html("<p>")), PoolerTimeoutModel{});
  EXPECT_THROW(HtmlReader::getPoolerTimeoutValue(html("<input name='deviceTimeout'>")),
               HtmlReadError);
  EXPECT_THROW(HtmlReader::getPoolerTimeoutValue(std::nullopt), HtmlReadError);

  // The reference is the inner markup of the element, tags included, not its plain text.
  EXPECT_EQ(HtmlReader::getRefId(html("<refId>ab<i>c</i></refId>")), QStringLiteral("ab<i>c</i>"));
  EXPECT_EQ(HtmlReader::getRefId(std::nullopt), std::nullopt);
  EXPECT_THROW(HtmlReader::getRefId(html("<p>")), HtmlReadError);
}

struct QueryCase {
  const char* url;
  const char* expected;
};

TEST(HtmlReader, RemovesOnlyTheSessionCode) {
  // Besides dropping session_code, a repeated name is reduced to its last value: a=1&a=2 becomes
  // a=2. When no parameter is left the "?" goes too, while port, path, escapes such as %20 and the
  // fragment are kept.
  const QueryCase cases[] = {
      {"https://h/p?session_code=1&a=2&b=3", "https://h/p?a=2&b=3"},
      {"https://h/p?a=2&session_code=1", "https://h/p?a=2"},
      {"https://h/p?a=1&a=2&b=3", "https://h/p?a=2&b=3"},
      {"https://h/p?session_code=1", "https://h/p"},
      {"https://h/p", "https://h/p"},
      {"https://h:8443/p/q?x=a%20b&session_code=z#f", "https://h:8443/p/q?x=a%20b#f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HtmlReader::removeQueryParameter(c.url), QString::fromLatin1(c.expected)) << c.url;
  }
}

struct LocationCase {
  QString location;
  std::optional<QString> code;
};

// Builds a three-part token around the payload, encoded as URL-safe base64 without padding as such
// tokens require. The first part and the signature are fixed texts, so the cases differ only in
// the payload.
QString token(const QByteArray& payload) {
  return QStringLiteral("eyJhbGciOiJub25lIn0.") +
         QString::fromLatin1(
             payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         QStringLiteral(".sig");
}

TEST(ActivationCode, FromTheTokenOfTheRedirect) {
  const QString good = token(R"({"activation_code":"A-1?"})");
  // Only a fragment of exactly three parameters starting with access_token is accepted; two, four
  // or another first name give no code. A payload that is not JSON, lacks activation_code or holds
  // a number there gives none either, and nothing throws.
  const LocationCase cases[] = {
      {"app://x#access_token=" + good + "&t=b&e=1", QStringLiteral("A-1?")},
      {"app://x#access_token=" + good + "&t=b", std::nullopt},
      {"app://x#access_token=" + good + "&t=b&e=1&f=2", std::nullopt},
      {"app://x#token=" + good + "&t=b&e=1", std::nullopt},
      {"app://x#access_token=" + token(R"({"activation_code":5})") + "&t=b&e=1", std::nullopt},
      {"app://x#access_token=" + token(R"({"other":"x"})") + "&t=b&e=1", std::nullopt},
      {"app://x#access_token=" + token("not json") + "&t=b&e=1", std::nullopt},
      {QStringLiteral("app://x#access_token=garbage&t=b&e=1"), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrelluRepoImpl::activationCodeFromLocation(c.location), c.code)
        << c.location.toStdString();
  }
}

}  // namespace
}  // namespace rododez::onboarding
