#include "onboarding/trellu_data/html/html_document.h"

#include <gumbo.h>

#include <QStringDecoder>
#include <functional>

#include "html/html_tree.h"

namespace rododez::onboarding {
namespace {

QString fromPiece(const GumboStringPiece& piece) {
  return QString::fromUtf8(piece.data, static_cast<qsizetype>(piece.length));
}

}  // namespace

QString HtmlElement::tagName() const {
  const GumboElement& element = node_->v.element;
  if (element.tag != GUMBO_TAG_UNKNOWN)
    return QString::fromUtf8(gumbo_normalized_tagname(element.tag));
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return fromPiece(piece).toLower();
}

std::optional<QString> HtmlElement::attribute(const char* name) const {
  const GumboAttribute* found = gumbo_get_attribute(&node_->v.element.attributes, name);
  if (found == nullptr) return std::nullopt;
  return QString::fromUtf8(found->value);
}

bool HtmlElement::hasClass(const QString& name) const {
  const auto classes = attribute("class");
  if (!classes) return false;
  return classes->simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(name);
}

QList<HtmlElement> HtmlElement::children() const {
  QList<HtmlElement> found;
  const GumboVector& children = node_->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
      found.append(HtmlElement(child, source_));
    }
  }
  return found;
}

QString HtmlElement::text() const { return QString::fromUtf8(html::textBelow(node_)); }

QString HtmlElement::innerHtml() const {
  const GumboElement& element = node_->v.element;
  if (element.original_tag.data != nullptr && element.original_end_tag.data != nullptr &&
      element.original_end_tag.length > 0) {
    const char* begin = element.original_tag.data + element.original_tag.length;
    const char* end = element.original_end_tag.data;
    if (begin <= end) return QString::fromUtf8(begin, static_cast<qsizetype>(end - begin));
  }
  return text();
}

void HtmlElement::collect(QList<HtmlElement>& found,
                          const std::function<bool(const HtmlElement&)>& test) const {
  html::forEachElementBelow(node_, [&](const GumboNode* node) {
    HtmlElement element(node, source_);
    if (test(element)) found.append(element);
    return true;
  });
}

std::optional<HtmlElement> HtmlElement::first(
    const std::function<bool(const HtmlElement&)>& test) const {
  std::optional<HtmlElement> found;
  html::forEachElementBelow(node_, [&](const GumboNode* node) {
    HtmlElement element(node, source_);
    if (!test(element)) return true;
    found = element;
    return false;
  });
  return found;
}

HtmlDocument::HtmlDocument(QByteArray utf8) : source_(std::move(utf8)) {
  // The size is judged before anything else looks at the bytes.
  if (source_.size() > html::kMaxHtmlBytes) throw HtmlReadError("The answer is too large to read");
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding runs when its result is taken.
  [[maybe_unused]] const QString decoded = decoder.decode(source_);
  if (decoder.hasError()) throw HtmlReadError("The answer is not UTF-8");
  try {
    tree_ = std::make_unique<html::HtmlTree>(source_);
  } catch (const html::HtmlRefused& refused) {
    throw HtmlReadError(refused.what());
  }
}

HtmlDocument::~HtmlDocument() = default;

HtmlElement HtmlDocument::root() const { return HtmlElement(tree_->root(), &source_); }

std::optional<HtmlElement> HtmlDocument::body() const {
  for (const HtmlElement& child : root().children()) {
    if (child.tagName() == QLatin1String("body")) return child;
  }
  return std::nullopt;
}

}  // namespace rododez::onboarding
