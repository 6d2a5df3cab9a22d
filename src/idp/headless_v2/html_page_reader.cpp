#include "idp/headless_v2/html_page_reader.h"

#include <gumbo.h>

#include <cstring>

#include "html/html_tree.h"

namespace rododez::idp {

namespace {

const char* attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found != nullptr ? found->value : nullptr;
}

const GumboNode* findBody(const GumboNode* root) {
  if (root->type != GUMBO_NODE_ELEMENT) return nullptr;
  const GumboVector& children = root->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
  }
  return nullptr;
}

struct Collector {
  HtmlPage page;

  void visit(const GumboNode* node) {
    const GumboElement& element = node->v.element;
    switch (element.tag) {
      case GUMBO_TAG_P:
        if (!page.errorText) {
          const char* id = attribute(element, "id");
          if (id != nullptr && std::strcmp(id, "error-msg") == 0) {
            page.errorText = QString::fromUtf8(html::textBelow(node));
          }
        }
        break;
      case GUMBO_TAG_FORM:
        // Only the first form counts; a later form's action never replaces it.
        if (!seenForm) {
          seenForm = true;
          if (const char* action = attribute(element, "action"))
            page.postUrl = QString::fromUtf8(action);
        }
        break;
      case GUMBO_TAG_INPUT: {
        const char* id = attribute(element, "id");
        const char* value = attribute(element, "value");
        if (!seenJson && id != nullptr && std::strcmp(id, "jsonInput") == 0) {
          seenJson = true;
          if (value != nullptr) page.formJson = QByteArray(value);
        }
        const char* name = attribute(element, "name");
        if (name != nullptr) {
          if (!seenToken && std::strcmp(name, "access_token") == 0) {
            seenToken = true;
            if (value != nullptr) page.accessToken = QString::fromUtf8(value);
          } else if (!seenCode && std::strcmp(name, "code") == 0) {
            seenCode = true;
            if (value != nullptr) page.code = QString::fromUtf8(value);
          }
        }
        break;
      }
      default: break;
    }
  }

  bool seenForm = false;
  bool seenToken = false;
  bool seenCode = false;
  bool seenJson = false;
};

}  // namespace

HtmlPage readHtmlPage(const QByteArray& utf8) {
  const html::HtmlTree tree(utf8);
  Collector collector;
  if (const GumboNode* body = findBody(tree.root())) {
    html::forEachElementBelow(body, [&collector](const GumboNode* node) {
      collector.visit(node);
      return true;
    });
  }
  return collector.page;
}

}  // namespace rododez::idp
