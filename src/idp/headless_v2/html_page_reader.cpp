/*
 * Walks the elements below the body in one pass and collects the few values the form flow needs.
 * The collector keeps the page being filled together with flags that settle which element came
 * first.
 */
#include "idp/headless_v2/html_page_reader.h"

namespace rododez::idp {

namespace {

// Looks only at the direct children of the root; without a body the page is returned with every
// member none.
std::optional<html::HtmlNode> findBody(html::HtmlNode root) {
  for (const html::HtmlNode& child : root.childElements()) {
    if (child.name() == "body") return child;
  }
  return std::nullopt;
}

QString fromUtf8(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

struct Collector {
  HtmlPage page;

  void visit(html::HtmlNode node) {
    const QByteArrayView tag = node.name();
    if (tag == "p") {
      // An empty message still sets errorText, so a later match cannot replace it.
      if (!page.errorText && node.attribute("id") == QByteArrayView("error-msg")) {
        page.errorText = fromUtf8(html::textBelow(node));
      }
    } else if (tag == "form") {
      // Only the first form counts; a later form's action never replaces it.
      if (!seenForm) {
        seenForm = true;
        if (const auto action = node.attribute("action")) page.postUrl = fromUtf8(*action);
      }
    } else if (tag == "input") {
      const auto value = node.attribute("value");
      if (!seenJson && node.attribute("id") == QByteArrayView("jsonInput")) {
        seenJson = true;
        if (value) page.formJson = value->toByteArray();
      }
      if (const auto name = node.attribute("name")) {
        if (!seenToken && *name == "access_token") {
          seenToken = true;
          if (value) page.accessToken = fromUtf8(*value);
        } else if (!seenCode && *name == "code") {
          seenCode = true;
          if (value) page.code = fromUtf8(*value);
        }
      }
    }
  }

  // These flags record that an element was met, not that it had a value. If the first "code" input
  // has no value and a second one has "42", code stays none.
  bool seenForm = false;
  bool seenToken = false;
  bool seenCode = false;
  bool seenJson = false;
};

}  // namespace

HtmlPage readHtmlPage(const html::HtmlTree& tree) {
  Collector collector;
  if (const auto body = findBody(tree.root())) {
    html::forEachElementBelow(*body, [&collector](html::HtmlNode node) {
      collector.visit(node);
      return true;
    });
  }
  return collector.page;
}

HtmlPage readHtmlPage(const QByteArray& utf8) { return readHtmlPage(html::HtmlTree(utf8)); }

}  // namespace rododez::idp
