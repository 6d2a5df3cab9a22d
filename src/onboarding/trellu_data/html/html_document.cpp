/*
 * Checks an answer's bytes, parses them into a tree and offers elements for searching it. Both
 * ways in, the waiting constructor and the awaited read(), run check() before the parser and turn
 * its refusals into HtmlReadError. An HtmlElement is a light pair of a tree node and a pointer to
 * the document's bytes, which innerHtml() needs to cut out the original markup.
 */
#include "onboarding/trellu_data/html/html_document.h"

#include <QStringDecoder>
#include <functional>

namespace rododez::onboarding {

QString HtmlElement::tagName() const { return QString::fromUtf8(node_.name()); }

std::optional<QString> HtmlElement::attribute(const char* name) const {
  const auto found = node_.attribute(name);
  if (!found) return std::nullopt;
  return QString::fromUtf8(*found);
}

// Matches whole class names, case included. simplified() turns tabs and line breaks into single
// spaces first, so they separate names too.
bool HtmlElement::hasClass(const QString& name) const {
  const auto classes = attribute("class");
  if (!classes) return false;
  return classes->simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(name);
}

QList<HtmlElement> HtmlElement::children() const {
  QList<HtmlElement> found;
  for (const html::HtmlNode& child : node_.childElements())
    found.append(HtmlElement(child, source_));
  return found;
}

QString HtmlElement::text() const { return QString::fromUtf8(html::textBelow(node_)); }

QString HtmlElement::innerHtml() const {
  // The offsets count bytes of the UTF-8 source, so the slice is taken before decoding.
  if (const auto inner = node_.innerSource(); inner && inner->second <= source_->size()) {
    return QString::fromUtf8(
        QByteArrayView(*source_).sliced(inner->first, inner->second - inner->first));
  }
  return text();
}

void HtmlElement::collect(QList<HtmlElement>& found,
                          const std::function<bool(const HtmlElement&)>& test) const {
  // The callback's result steers the walk: true goes on, false ends it, as first() does on a
  // match.
  html::forEachElementBelow(node_, [&](html::HtmlNode node) {
    HtmlElement element(node, source_);
    if (test(element)) found.append(element);
    return true;
  });
}

std::optional<HtmlElement> HtmlElement::first(
    const std::function<bool(const HtmlElement&)>& test) const {
  std::optional<HtmlElement> found;
  html::forEachElementBelow(node_, [&](html::HtmlNode node) {
    HtmlElement element(node, source_);
    if (!test(element)) return true;
    found = element;
    return false;
  });
  return found;
}

void HtmlDocument::check(const QByteArray& utf8) {
  // The size is judged before anything else looks at the bytes.
  if (utf8.size() > html::kMaxHtmlBytes) throw HtmlReadError("The answer is too large to read");
  // Stateless makes a character cut off at the end of the bytes count as an error instead of
  // waiting for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding runs when its result is taken.
  [[maybe_unused]] const QString decoded = decoder.decode(utf8);
  if (decoder.hasError()) throw HtmlReadError("The answer is not UTF-8");
}

namespace {

std::shared_ptr<const html::HtmlTree> parsedNow(const QByteArray& utf8) {
  try {
    return std::make_shared<const html::HtmlTree>(utf8);
  } catch (const html::HtmlRefused& refused) {
    throw HtmlReadError(refused.what());
  }
}

}  // namespace

// The order matters: the comma operator runs check() before the bytes are moved, and source_ is
// declared before tree_, so it is filled when parsedNow() reads it.
HtmlDocument::HtmlDocument(QByteArray utf8)
    : source_((check(utf8), std::move(utf8))), tree_(parsedNow(source_)) {}

HtmlDocument::HtmlDocument(QByteArray source, std::shared_ptr<const html::HtmlTree> tree)
    : source_(std::move(source)), tree_(std::move(tree)) {}

// The bytes are taken by value so that they live in the coroutine while the parsing runs. They are
// moved into the document only afterwards, through the constructor that neither checks nor parses
// again.
QCoro::Task<std::shared_ptr<const HtmlDocument>> HtmlDocument::read(QByteArray utf8) {
  check(utf8);
  auto parsing = html::parseHtml(utf8);
  html::HtmlParse parsed = co_await parsing;
  if (!parsed) throw HtmlReadError(parsed.refusal);
  co_return std::make_shared<const HtmlDocument>(std::move(utf8), std::move(parsed.tree));
}

HtmlDocument::~HtmlDocument() = default;

HtmlElement HtmlDocument::root() const { return HtmlElement(tree_->root(), &source_); }

// Looks only at the direct children of the root element.
std::optional<HtmlElement> HtmlDocument::body() const {
  for (const HtmlElement& child : root().children()) {
    if (child.tagName() == QLatin1String("body")) return child;
  }
  return std::nullopt;
}

}  // namespace rododez::onboarding
