#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace rododez::html {

// Pages from a server are parsed only within these bounds. Real pages stay far below both (a form
// page is tens of kilobytes and a few dozen levels deep); a page beyond them is refused before
// the parser sees it, because the parser's work grows with size times depth.
inline constexpr qsizetype kMaxHtmlBytes = qsizetype(1) << 20;
inline constexpr int kMaxHtmlDepth = 256;

// A page refused for its size or nesting.
class HtmlRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep the elements of `html` nest once parsed, as a cheap scan of its tags tells: the open
// elements an HTML5 parser keeps (with the implied table rows and the formatting elements it may
// open again), counting an element that might stay open as open. The scan stops as soon as the
// count passes `stopAbove` and then gives that count.
int estimateHtmlNesting(std::string_view html, int stopAbove);

// An HTML5 document parsed by gumbo within the bounds above. Parse errors are not recorded (the
// readers need the tree alone), and the whole tree is freed at once: gumbo's own clean-up
// recurses once per level.
class HtmlTree {
 public:
  // Throws HtmlRefused for a page above kMaxHtmlBytes or nested deeper than kMaxHtmlDepth.
  explicit HtmlTree(QByteArrayView html);
  ~HtmlTree();
  HtmlTree(const HtmlTree&) = delete;
  HtmlTree& operator=(const HtmlTree&) = delete;

  // The html element.
  [[nodiscard]] const GumboInternalNode* root() const;
  // How many levels of elements the tree has, the html element being the first.
  [[nodiscard]] int depth() const { return depth_; }

 private:
  struct Allocations;
  std::unique_ptr<Allocations> allocations_;
  GumboInternalOutput* output_ = nullptr;
  int depth_ = 0;
};

// Visits the elements below `node` (not itself) in document order, without recursion; stops when
// `visit` gives false.
void forEachElementBelow(const GumboInternalNode* node,
                         const std::function<bool(const GumboInternalNode*)>& visit);

// The text of every text node below `node`, in document order (UTF-8), without recursion.
QByteArray textBelow(const GumboInternalNode* node);

}  // namespace rododez::html
