#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/compact_tree.h"

namespace rododez::html {

// Pages from a server are parsed only within these bounds (compact_tree.h has the rest).
inline constexpr qsizetype kMaxHtmlBytes = static_cast<qsizetype>(compact::kMaxInputBytes);
inline constexpr int kMaxHtmlDepth = compact::kMaxDepth;

// A page refused: too large, nested too deeply, or one the parser could not finish within its
// limits.
class HtmlRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HtmlTree;

// One node of a parsed page (an element or a text); valid while its tree lives.
class HtmlNode {
 public:
  HtmlNode(const HtmlTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  [[nodiscard]] bool isElement() const;
  // An element's tag name in lower case, also for elements HTML does not know.
  [[nodiscard]] QByteArrayView name() const;
  // An element's first attribute of that name (names compare without regard to case).
  [[nodiscard]] std::optional<QByteArrayView> attribute(std::string_view name) const;
  // A text node's characters (UTF-8).
  [[nodiscard]] QByteArrayView text() const;
  // Where in the page's source an element's content lies: from the end of its start tag to the
  // start of its end tag; nothing when the source has no end tag for it.
  [[nodiscard]] std::optional<std::pair<qsizetype, qsizetype>> innerSource() const;
  // An element's child elements, in order.
  [[nodiscard]] std::vector<HtmlNode> childElements() const;

  [[nodiscard]] std::uint32_t index() const { return index_; }

 private:
  friend void forEachElementBelow(HtmlNode, const std::function<bool(HtmlNode)>&);
  friend QByteArray textBelow(HtmlNode);
  const HtmlTree* tree_;
  std::uint32_t index_;
};

// An HTML5 document parsed by gumbo, in a process of its own (rododez_html_parser, beside the
// executable) with limits on processor time, memory and wall-clock time, and handed back in a
// compact form: whatever a page does to the parser costs at most that page. Parse errors are not
// recorded (the readers need the tree alone).
class HtmlTree {
 public:
  // Parses `html`, waiting for the parser: for tests and tools, never the user interface's thread
  // (the flows use parseHtml). Throws HtmlRefused for a page above kMaxHtmlBytes, nested deeper
  // than kMaxHtmlDepth, or that the parser could not finish within its limits.
  explicit HtmlTree(QByteArrayView html);
  // Reads a tree in the compact form; throws HtmlRefused when it is not one within the bounds.
  static HtmlTree fromCompact(QByteArray compact);

  // The html element.
  [[nodiscard]] HtmlNode root() const { return {this, 0}; }
  // How many levels of elements the tree has, the html element being the first.
  [[nodiscard]] int depth() const { return depth_; }

 private:
  friend class HtmlNode;
  friend void forEachElementBelow(HtmlNode, const std::function<bool(HtmlNode)>&);
  friend QByteArray textBelow(HtmlNode);
  HtmlTree() = default;

  struct Node {
    std::uint8_t kind = 0;
    std::uint32_t end = 0;   // one past its last descendant
    std::uint32_t name = 0;  // offset of the name (or the text) in compact_
    std::uint32_t nameLength = 0;
    std::uint32_t attributes = 0;  // offset of the first attribute's name length
    std::uint32_t attributeCount = 0;
    std::uint32_t innerBegin = compact::kNoOffset;
    std::uint32_t innerEnd = compact::kNoOffset;
  };

  // Reads the compact form, every number checked against what is left.
  class Reader;
  // The `count` nodes in document order, each checked to lie inside the elements around it.
  void readNodes(Reader& read, std::uint32_t count);
  // An element's fields after its kind; `limit` is where the element around it ends.
  static void readElement(Reader& read, Node& node, std::uint32_t index, std::uint32_t limit);

  QByteArray compact_;
  std::vector<Node> nodes_;
  int depth_ = 0;
};

// How a parse in the background ended: the tree, or why the page is refused.
struct HtmlParse {
  std::shared_ptr<const HtmlTree> tree;
  std::string refusal;
  explicit operator bool() const { return tree != nullptr; }
};

// Sets the wall-clock deadline of every parse from now on (kParseDeadline until then), for tests
// that must not depend on how busy the machine is: with it lifted, a page is refused only by the
// parser's own limits on processor time and memory. Never called by the program.
void setParseDeadlineForTesting(std::chrono::milliseconds deadline);

// Parses `html` as the constructor does, with the waiting on a thread of its own: the calling
// coroutine resumes on its own thread once the parser has answered, ended or been stopped.
QCoro::Task<HtmlParse> parseHtml(QByteArray html);

// Visits the elements below `node` (not itself) in document order; stops when `visit` gives false.
void forEachElementBelow(HtmlNode node, const std::function<bool(HtmlNode)>& visit);

// The text of every text node below `node`, in document order (UTF-8).
QByteArray textBelow(HtmlNode node);

}  // namespace rododez::html
