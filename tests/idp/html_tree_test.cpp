// Server pages are parsed only within bounds of size and nesting, and read without recursion.

#include "html/html_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "idp/headless_v2/html_page_reader.h"
#include "idp/headless_v2/models/ordered_json.h"

namespace rododez::idp {
namespace {

// Exercises the bounds and reading rules of the HTML tree, the page reader built on it, and the
// ordered JSON model. Source text goes in through readHtmlPage or the HtmlTree constructor, while
// byte strings built by Compact go in through HtmlTree::fromCompact, so damaged trees can be tried
// that HTML source would not yield. Input that breaks a rule has to end in html::HtmlRefused;
// accepted input is then checked through the node walk, textBelow and the fields of HtmlPage. The
// tests share no state.
QByteArray repeated(const char* piece, int times) { return QByteArray(piece).repeated(times); }

// Both wrappers count as levels, so a body nested n deep makes a page n + 2 deep.
QByteArray page(const QByteArray& body) {
  return "<!DOCTYPE html><html><body>" + body + "</body></html>";
}

// A tree in the compact form the parser hands back, written number by number.
class Compact {
 public:
  // Copies the four bytes as they lie in memory, so the result is in the byte order of the machine
  // running the test.
  Compact& number(std::uint32_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Compact& byte(std::uint8_t value) {
    bytes_.append(static_cast<char>(value));
    return *this;
  }
  // The length goes first and no terminator follows: "x" takes five bytes, four for the length and
  // one for the letter.
  Compact& text(const QByteArray& value) {
    number(static_cast<std::uint32_t>(value.size()));
    bytes_.append(value);
    return *this;
  }
  // `end` is the index just past the element's last descendant, with nodes numbered from 0 in
  // document order. In html > (body > "x"), "y" the html element ends at 4 and body at 3. The last
  // two numbers are the content range in the source, here absent.
  Compact& element(std::uint32_t end, const QByteArray& name) {
    return byte(html::compact::kElement)
        .number(end)
        .text(name)
        .number(0)
        .number(html::compact::kNoOffset)
        .number(html::compact::kNoOffset);
  }
  [[nodiscard]] QByteArray bytes() const { return bytes_; }

 private:
  QByteArray bytes_;
};

TEST(HtmlTree, RefusesPagesTooLargeOrTooDeepBeforeReadingThem) {
  struct Case {
    const char* what;
    QByteArray html;
  };
  // The last two cases nest deeper than their tags suggest. HTML reopens an unclosed b or i in the
  // text after its division, so these pile up although every div is closed. A td directly in a
  // table gets an implied tbody and tr, so 100 repeats make 400 levels.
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
  // Single quotes round the value let the JSON keep its double quotes unescaped.
  const QByteArray input = "<input id='jsonInput' value='{\"formId\":\"deep\"}'>";
  // The limit counts html and body too.
  const QByteArray deep = page(repeated("<div>", html::kMaxHtmlDepth - 3) + input);
  const HtmlPage read = readHtmlPage(deep);
  ASSERT_TRUE(read.formJson);
  EXPECT_EQ(*read.formJson, QByteArray("{\"formId\":\"deep\"}"));
  // html, body, kMaxHtmlDepth - 3 divisions and the input add up to exactly the limit; the input
  // counts as a level though it can hold nothing.
  EXPECT_EQ(html::HtmlTree(deep).depth(), html::kMaxHtmlDepth);

  QByteArray large = page("<form action='/next'></form>");
  // Pads with spaces to exactly kMaxHtmlBytes, which is still accepted; one byte more is refused
  // in the test above.
  large.append(QByteArray(html::kMaxHtmlBytes - large.size(), ' '));
  EXPECT_EQ(readHtmlPage(large).postUrl, QStringLiteral("/next"));
}

TEST(HtmlTree, ReadsTheCompactFormOnlyWhenItHoldsTogether) {
  using html::compact::kMagic;
  // html > (body > "x"), "y"
  const QByteArray good = Compact()
                              .number(kMagic)
                              .number(4)
                              .element(4, "html")
                              .element(3, "body")
                              .byte(html::compact::kText)
                              .text("x")
                              .byte(html::compact::kText)
                              .text("y")
                              .bytes();
  const html::HtmlTree tree = html::HtmlTree::fromCompact(good);
  // Only elements add depth: counting the text "x" inside body would give 3.
  EXPECT_EQ(tree.depth(), 2);
  EXPECT_EQ(html::textBelow(tree.root()), QByteArray("xy"));
  // The root has two child nodes, body and the text "y", but only body is an element.
  ASSERT_EQ(tree.root().childElements().size(), 1u);
  EXPECT_EQ(tree.root().childElements()[0].name(), QByteArrayView("body"));

  struct Case {
    const char* what;
    QByteArray compact;
  };
  // The form must be used up exactly, so both a missing and a surplus byte are refused. Node
  // ranges must nest: with two nodes, a root ending at 1 leaves the second one outside it.
  const Case cases[] = {
      {"empty", {}},
      {"cut off", good.left(good.size() - 1)},
      {"a byte too many", good + 'x'},
      {"another magic", Compact().number(kMagic + 1).number(1).element(1, "html").bytes()},
      {"no nodes", Compact().number(kMagic).number(0).bytes()},
      {"too many nodes", Compact().number(kMagic).number(html::compact::kMaxNodes + 1).bytes()},
      {"a text for a root", Compact().number(kMagic).number(1).byte(2).text("x").bytes()},
      {"an unknown kind", Compact().number(kMagic).number(1).byte(9).bytes()},
      {"a child reaching past its parent", Compact()
                                               .number(kMagic)
                                               .number(3)
                                               .element(2, "html")
                                               .element(3, "body")
                                               .byte(2)
                                               .text("x")
                                               .bytes()},
      {"a second root",
       Compact().number(kMagic).number(2).element(1, "html").element(2, "body").bytes()},
      {"a name longer than the rest",
       Compact().number(kMagic).number(1).byte(1).number(1).number(1000).bytes()},
      {"a content range backwards", Compact()
                                        .number(kMagic)
                                        .number(1)
                                        .byte(1)
                                        .number(1)
                                        .text("a")
                                        .number(0)
                                        .number(9)
                                        .number(3)
                                        .bytes()},
  };
  for (const Case& c : cases) {
    EXPECT_THROW((void)html::HtmlTree::fromCompact(c.compact), html::HtmlRefused) << c.what;
  }
  // One level too many.
  Compact deep;
  deep.number(kMagic).number(html::kMaxHtmlDepth + 1);
  // Runs kMaxHtmlDepth + 1 times, matching the node count written above. Every element ends at
  // that same count, so each one encloses all that follow and the ranges agree; the depth is what
  // is left to refuse.
  for (int level = 0; level <= html::kMaxHtmlDepth; ++level) {
    deep.element(static_cast<std::uint32_t>(html::kMaxHtmlDepth + 1), "div");
  }
  EXPECT_THROW((void)html::HtmlTree::fromCompact(deep.bytes()), html::HtmlRefused);
}

TEST(HtmlTree, KeepsWhatTheReadersAskForOfEachElement) {
  const QByteArray source =
      "<!DOCTYPE html><html><body><!-- gone --><DIV Class='a' ID=x>one<refId>r<b>1</b></refId>"
      "<svg viewBox='0 0 1 1'><foreignObject>t</foreignObject></svg><my-tag>u</my-tag></DIV>";
  const html::HtmlTree tree(source);
  std::vector<QByteArray> names;
  // The walk starts below the root, so "html" is not among the names, while the head the parser
  // implies is.
  html::forEachElementBelow(tree.root(), [&names](html::HtmlNode node) {
    names.push_back(node.name().toByteArray());
    return true;
  });
  EXPECT_EQ(names, (std::vector<QByteArray>{"head", "body", "div", "refid", "b", "svg",
                                            "foreignobject", "my-tag"}));
  std::optional<html::HtmlNode> division;
  html::forEachElementBelow(tree.root(), [&division](html::HtmlNode node) {
    if (node.name() != "div") return true;
    division = node;
    return false;
  });
  ASSERT_TRUE(division);
  EXPECT_EQ(division->attribute("class"), QByteArrayView("a"));
  // Case is ignored on both sides: the source's "Class" is found as "class", and "ID" works as a
  // lookup name.
  EXPECT_EQ(division->attribute("ID"), QByteArrayView("x"));
  EXPECT_EQ(division->attribute("style"), std::nullopt);
  // Joins the text of all descendants in document order, "one", "r", "1", "t" and "u"; the comment
  // adds nothing.
  EXPECT_EQ(html::textBelow(*division), QByteArray("oner1tu"));
  // The text "one" comes earlier but is no element, so index 0 is refid.
  const html::HtmlNode reference = division->childElements().at(0);
  const auto inner = reference.innerSource();
  ASSERT_TRUE(inner);
  // The pair holds start and end offsets into the source, the end exclusive, whereas sliced wants
  // a length.
  EXPECT_EQ(source.sliced(inner->first, inner->second - inner->first), QByteArray("r<b>1</b>"));
  EXPECT_FALSE(tree.root().innerSource());  // the html element's tags are implied
}

TEST(HtmlTree, WalksInDocumentOrderAtAnyDepth) {
  // The first form and the first error element count, however deep the earlier one sits.
  const QByteArray html =
      page(repeated("<div>", 200) + "<form action='/deep'><p id='error-msg'>a<b>b</b></p>" +
           repeated("</div>", 200) + "<form action='/late'></form><p id='error-msg'>late</p>");
  const HtmlPage read = readHtmlPage(html);
  EXPECT_EQ(read.postUrl, QStringLiteral("/deep"));
  // A level-by-level walk would meet the shallow paragraph first and give "late". The text of the
  // nested b belongs to the message too.
  EXPECT_EQ(read.errorText, QStringLiteral("ab"));
}

TEST(OrderedJson, ObjectsOfManyMembersKeepOrderAndTheFirstPlaceOfARepeatedName) {
  // 80 000 members took the reader 20 s when each new member was compared with all before it.
  QByteArray text = "{";
  for (int i = 0; i < 80000; ++i)
    text += "\"m" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
  // The loop leaves a trailing comma, so the two repeated names can follow directly.
  text += "\"m3\":\"again\",\"m79999\":null}";
  const JsonValue value = parseJson(text);
  const JsonObject& object = value.toObject();
  ASSERT_EQ(object.size(), 80000u);
  // The repeat replaced the value of m3 but left the member in its first place, index 3.
  EXPECT_EQ(object.members()[3].first, QStringLiteral("m3"));
  EXPECT_EQ(object.find(QStringLiteral("m3"))->toString(), QStringLiteral("again"));
  EXPECT_TRUE(object.find(QStringLiteral("m79999"))->isNull());
  EXPECT_EQ(object.find(QStringLiteral("m40000"))->toInteger(), 40000);
  EXPECT_EQ(object.find(QStringLiteral("m80000")), nullptr);
  // The first writing already holds each name once, so reading and writing it again must give the
  // same text.
  EXPECT_EQ(writeJson(parseJson(writeJson(value))), writeJson(value));

  // An object that grows past the size where it gets an index still finds every member once.
  JsonObject grown;
  // The names run from 0 to 11, then i = 12 to 19 set "0" to "7" again. So "0" ends with 12, while
  // "11" keeps 11.
  for (int i = 0; i < 20; ++i) grown.set(QString::number(i % 12), JsonValue(i));
  ASSERT_EQ(grown.size(), 12u);
  EXPECT_EQ(grown.members()[0].first, QStringLiteral("0"));
  EXPECT_EQ(grown.find(QStringLiteral("0"))->toInteger(), 12);
  EXPECT_EQ(grown.find(QStringLiteral("11"))->toInteger(), 11);
}

}  // namespace
}  // namespace rododez::idp
