// Server pages are parsed only within bounds of size and nesting, and read without recursion.

#include "html/html_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>

#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/models/ordered_json.h"

namespace rododez::idp {
namespace {

QByteArray repeated(const char* piece, int times) { return QByteArray(piece).repeated(times); }

QByteArray page(const QByteArray& body) {
  return "<!DOCTYPE html><html><body>" + body + "</body></html>";
}

int estimate(const QByteArray& html) {
  return html::estimateHtmlNesting(
      std::string_view(html.constData(), static_cast<std::size_t>(html.size())), INT_MAX);
}

TEST(HtmlTree, RefusesPagesTooLargeOrTooDeepBeforeReadingThem) {
  struct Case {
    const char* what;
    QByteArray html;
  };
  const Case cases[] = {
      // These crashed the readers, or gumbo's own clean-up, by recursing once per level.
      {"100 000 nested spans", repeated("<span>", 100000)},
      {"300 000 nested spans", repeated("<span>", 300000)},
      // Stray end tags under a deep stack made the parser walk the whole stack for each of them.
      {"deep spans under stray end tags", repeated("<span>", 80000) + repeated("</x>", 120000)},
      {"one level too many", repeated("<div>", html::kMaxHtmlDepth)},
      {"a byte too many", QByteArray(html::kMaxHtmlBytes + 1, 'x')},
      {"formatting opened again in every division",
       repeated("<div><b class=a></div>x<div><i class=b></div>y", 400)},
      {"tables in cells of tables", repeated("<table><td>", 100)},
  };
  for (const Case& c : cases) {
    EXPECT_THROW((void)readHtmlPage(c.html), html::HtmlRefused) << c.what;
  }
}

TEST(HtmlTree, ReadsPagesUpToTheBounds) {
  const QByteArray input = "<input id='jsonInput' value='{\"formId\":\"deep\"}'>";
  // The limit counts html and body too.
  const QByteArray deep = page(repeated("<div>", html::kMaxHtmlDepth - 3) + input);
  const HtmlPage read = readHtmlPage(deep);
  ASSERT_TRUE(read.formJson);
  EXPECT_EQ(*read.formJson, QByteArray("{\"formId\":\"deep\"}"));
  EXPECT_EQ(html::HtmlTree(deep).depth(), html::kMaxHtmlDepth);

  QByteArray large = page("<form action='/next'></form>");
  large.append(QByteArray(html::kMaxHtmlBytes - large.size(), ' '));
  EXPECT_EQ(readHtmlPage(large).postUrl, QStringLiteral("/next"));
}

TEST(HtmlTree, WalksInDocumentOrderAtAnyDepth) {
  // The first form and the first error element count, however deep the earlier one sits.
  const QByteArray html =
      page(repeated("<div>", 200) + "<form action='/deep'><p id='error-msg'>a<b>b</b></p>" +
           repeated("</div>", 200) + "<form action='/late'></form><p id='error-msg'>late</p>");
  const HtmlPage read = readHtmlPage(html);
  EXPECT_EQ(read.postUrl, QStringLiteral("/deep"));
  EXPECT_EQ(read.errorText, QStringLiteral("ab"));
}

// The scan must count at least as deep as the parser builds, also for pages that close elements
// the parser keeps open, and must not count ordinary pages much deeper than they are.
TEST(HtmlTree, NestingScanCountsAtLeastTheParsedDepth) {
  struct Case {
    const char* what;
    QByteArray html;
  };
  const Case cases[] = {
      {"nested spans", repeated("<span>", 100)},
      {"stray end tags", repeated("<span></x></div></p>", 100)},
      {"formatting closed by a division", repeated("<div><b class=a></div>x", 100)},
      {"formatting ended inside a cell", repeated("<b class=a><table><td></b></table>", 40)},
      {"form ended inside a division", repeated("<form><div></form>", 100)},
      {"division ended past a cell", repeated("<div><table><tr><td></div>", 40)},
      {"end tag inside a select", repeated("<div><select></div>", 100)},
      {"implied table rows", repeated("<table><td>", 40)},
      {"svg left by a paragraph", "<svg>" + repeated("<p><path/>", 100)},
      {"svg ended inside its description", repeated("<svg><desc></svg><path/>", 100)},
      {"svg ended past a division", "<div><svg></div>" + repeated("<path/>", 100)},
      {"comment ended by a bang", repeated("<span><!----!></span>-->", 100)},
      {"end tags inside a script", repeated("<span><script></span></script>", 100)},
      {"end tags inside a comment", repeated("<span><!-- </span> -->", 100)},
      {"quoted greater-than in attributes", repeated("<span title='>'></span x='>'>", 100)},
      {"headings inside headings", repeated("<h1><h2>x", 100)},
  };
  for (const Case& c : cases) {
    const QByteArray html = page(c.html);
    const int counted = estimate(html);
    if (counted > html::kMaxHtmlDepth) continue;  // refused before parsing; nothing more to compare
    EXPECT_GE(counted, html::HtmlTree(html).depth()) << c.what;
  }
}

// Tag soup from the pieces that make tree builders differ, in fixed random order: the scan may
// count too deep, never too shallow. (Frame sets are left out: whether the parser takes one
// depends on every character before it.)
TEST(HtmlTree, NestingScanCountsAtLeastTheParsedDepthOfTagSoup) {
  const char* const pieces[] = {
      "<div>",
      "</div>",
      "<span>",
      "</span>",
      "<b>",
      "</b>",
      "<b class=x>",
      "<i>",
      "</i>",
      "<a href=y>",
      "</a>",
      "<p>",
      "</p>",
      "<li>",
      "</li>",
      "<ul>",
      "</ul>",
      "<table>",
      "</table>",
      "<tr>",
      "</tr>",
      "<td>",
      "</td>",
      "<th>",
      "<tbody>",
      "<caption>",
      "<form>",
      "</form>",
      "<select>",
      "</select>",
      "<option>",
      "<optgroup>",
      "<svg>",
      "</svg>",
      "<math>",
      "<desc>",
      "<foreignObject>",
      "<path/>",
      "<g>",
      "</g>",
      "<mi>",
      "<script>",
      "</script>",
      "<style>",
      "<textarea>",
      "</textarea>",
      "<title>",
      "<!--",
      "-->",
      "--!>",
      "<![CDATA[",
      "]]>",
      "<br>",
      "</br>",
      "<img>",
      "<input>",
      "<h1>",
      "</h1>",
      "<h2>",
      "<dd>",
      "<dt>",
      "<button>",
      "</button>",
      "<template>",
      "</template>",
      "<font color=red>",
      "</font>",
      "<nobr>",
      "<object>",
      "<marquee>",
      "</x>",
      "<x>",
      "<x/>",
      "<div/>",
      "text",
      " ",
      "<",
      "<!doctype html>",
      "<html>",
      "<body>",
      "</body>",
      "<plaintext>",
      "<noscript>",
      "</noscript>",
      "<iframe>",
      "</iframe>",
      "<head>",
      "</head>",
      "<pre>",
      "<listing>",
  };
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int soup = 0; soup < 3000; ++soup) {
    QByteArray html;
    const std::uint32_t length = 20 + next() % 400;
    for (std::uint32_t i = 0; i < length; ++i) html += pieces[next() % std::size(pieces)];
    const int counted = estimate(html);
    if (counted > html::kMaxHtmlDepth) continue;
    const int parsed = html::HtmlTree(html).depth();
    ASSERT_GE(counted, parsed) << html.toStdString();
  }
}

TEST(HtmlTree, NestingScanAcceptsOrdinaryPages) {
  struct Case {
    const char* what;
    QByteArray html;
  };
  const Case cases[] = {
      {"list items left open", "<ul>" + repeated("<li>item", 500) + "</ul>"},
      {"paragraphs left open", repeated("<p>text", 500)},
      {"paragraphs before divisions", repeated("<p>text<div>box</div>", 500)},
      {"table cells and rows left open", "<table>" + repeated("<tr><td>a<td>b", 300) + "</table>"},
      {"tables left open in cells", repeated("<table><tr><td>x</table>", 300)},
      {"options left open", "<select>" + repeated("<option>o", 500) + "</select>"},
      {"links", repeated("<a href='/x'>x</a> ", 500)},
      {"inline icons", repeated("<svg viewBox='0 0 1 1'><path d='M0'/><g/></svg>", 300)},
      {"scripts and styles",
       repeated("<script>if (a<b) { x('<div>'); }</script><style>p>a{}</style>", 300)},
      {"comments", repeated("<!-- <div> --><div></div>", 300)},
  };
  for (const Case& c : cases) {
    const QByteArray html = page(c.html);
    const html::HtmlTree tree(html);
    EXPECT_LE(estimate(html), tree.depth() + 4) << c.what;
  }
}

TEST(OrderedJson, ObjectsOfManyMembersKeepOrderAndTheFirstPlaceOfARepeatedName) {
  // 80 000 members took the reader 20 s when each new member was compared with all before it.
  QByteArray text = "{";
  for (int i = 0; i < 80000; ++i)
    text += "\"m" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
  text += "\"m3\":\"again\",\"m79999\":null}";
  const JsonValue value = parseJson(text);
  const JsonObject& object = value.toObject();
  ASSERT_EQ(object.size(), 80000u);
  EXPECT_EQ(object.members()[3].first, QStringLiteral("m3"));
  EXPECT_EQ(object.find(QStringLiteral("m3"))->toString(), QStringLiteral("again"));
  EXPECT_TRUE(object.find(QStringLiteral("m79999"))->isNull());
  EXPECT_EQ(object.find(QStringLiteral("m40000"))->toInteger(), 40000);
  EXPECT_EQ(object.find(QStringLiteral("m80000")), nullptr);
  EXPECT_EQ(writeJson(parseJson(writeJson(value))), writeJson(value));

  // An object that grows past the size where it gets an index still finds every member once.
  JsonObject grown;
  for (int i = 0; i < 20; ++i) grown.set(QString::number(i % 12), JsonValue(i));
  ASSERT_EQ(grown.size(), 12u);
  EXPECT_EQ(grown.members()[0].first, QStringLiteral("0"));
  EXPECT_EQ(grown.find(QStringLiteral("0"))->toInteger(), 12);
  EXPECT_EQ(grown.find(QStringLiteral("11"))->toInteger(), 11);
}

}  // namespace
}  // namespace rododez::idp
