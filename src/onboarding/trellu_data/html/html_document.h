#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "html/html_tree.h"

namespace rododez::onboarding {

// A required part of an answer is missing or the answer cannot be read.
class HtmlReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One element of a parsed document; valid while its document lives.
class HtmlElement {
 public:
  explicit HtmlElement(html::HtmlNode node, const QByteArray* source)
      : node_(node), source_(source) {}

  // The tag name in lower case, also for elements HTML does not know.
  [[nodiscard]] QString tagName() const;
  [[nodiscard]] std::optional<QString> attribute(const char* name) const;
  [[nodiscard]] bool hasClass(const QString& name) const;
  [[nodiscard]] QList<HtmlElement> children() const;
  // The text of every text node below the element, in document order.
  [[nodiscard]] QString text() const;
  // The source between the start and the end tag (the text when the end tag is implied).
  [[nodiscard]] QString innerHtml() const;

  // Every element below this one (not itself), in document order, that satisfies `test`.
  template <typename Test>
  [[nodiscard]] QList<HtmlElement> descendants(Test test) const {
    QList<HtmlElement> found;
    collect(found, [&](const HtmlElement& element) { return test(element); });
    return found;
  }
  // The first of them; the walk stops there.
  template <typename Test>
  [[nodiscard]] std::optional<HtmlElement> firstDescendant(Test test) const {
    return first([&](const HtmlElement& element) { return test(element); });
  }

 private:
  void collect(QList<HtmlElement>& found,
               const std::function<bool(const HtmlElement&)>& test) const;
  [[nodiscard]] std::optional<HtmlElement> first(
      const std::function<bool(const HtmlElement&)>& test) const;

  html::HtmlNode node_;
  const QByteArray* source_;
};

// A whole HTML document parsed from an answer's body, once.
class HtmlDocument {
 public:
  // Parses the bytes, waiting for the parser (tests and tools; the flow reads with read()).
  // Throws HtmlReadError when the bytes are not UTF-8, too many, too deeply nested or too costly
  // to parse.
  explicit HtmlDocument(QByteArray utf8);
  // The same, with the parsing in the background (html::parseHtml); the error is thrown where the
  // task is awaited.
  static QCoro::Task<std::shared_ptr<const HtmlDocument>> read(QByteArray utf8);
  HtmlDocument(QByteArray source, std::shared_ptr<const html::HtmlTree> tree);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  // The html element.
  [[nodiscard]] HtmlElement root() const;
  [[nodiscard]] std::optional<HtmlElement> body() const;

 private:
  // Throws HtmlReadError unless the bytes are UTF-8 within the size a page may have.
  static void check(const QByteArray& utf8);

  QByteArray source_;
  std::shared_ptr<const html::HtmlTree> tree_;
};

}  // namespace rododez::onboarding
