#include "idp/headless_v2/html_page_reader.h"

#include <gumbo.h>

#include <cstring>
#include <memory>
#include <vector>

namespace rododez::idp {

namespace {

const char* attribute(const GumboElement& element, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
  return found != nullptr ? found->value : nullptr;
}

void appendText(const GumboNode* node, QByteArray& out) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
      node->type == GUMBO_NODE_CDATA) {
    out.append(node->v.text.text);
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboVector& children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    appendText(static_cast<const GumboNode*>(children.data[i]), out);
  }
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
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
    const GumboElement& element = node->v.element;
    switch (element.tag) {
      case GUMBO_TAG_P:
        if (!page.errorText) {
          const char* id = attribute(element, "id");
          if (id != nullptr && std::strcmp(id, "error-msg") == 0) {
            QByteArray text;
            appendText(node, text);
            page.errorText = QString::fromUtf8(text);
          }
        }
        break;
      case GUMBO_TAG_FORM:
        // Only the first form counts; a later form's action never replaces it.
        if (!seenForm) {
          seenForm = true;
          if (const char* action = attribute(element, "action")) page.postUrl = QString::fromUtf8(action);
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
      default:
        break;
    }
    const GumboVector& children = element.children;
    for (unsigned i = 0; i < children.length; ++i) visit(static_cast<const GumboNode*>(children.data[i]));
  }

  bool seenForm = false;
  bool seenToken = false;
  bool seenCode = false;
  bool seenJson = false;
};

}  // namespace

HtmlPage readHtmlPage(const QByteArray& utf8) {
  struct OutputFree {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
  };
  // Parse errors are not kept: the reader needs the tree only, and recording them is costly.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  std::unique_ptr<GumboOutput, OutputFree> output(
      gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size())));
  Collector collector;
  if (output != nullptr) {
    if (const GumboNode* body = findBody(output->root)) collector.visit(body);
  }
  return collector.page;
}

}  // namespace rododez::idp
