// The tree the HTML parser program hands back, read by the program: any bytes in its place are
// refused or read into a tree every query can walk. The first byte chooses the input: "0" the
// bytes are the compact tree itself, "1" they are a page, parsed by the parser program, whose tree
// is then walked the same way.

#include <QByteArray>

#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "html/html_tree.h"

namespace {

using namespace rododez::html;

void walk(const HtmlTree& tree) {
  if (tree.depth() < 1 || tree.depth() > kMaxHtmlDepth) std::abort();
  qsizetype text = textBelow(tree.root()).size();
  forEachElementBelow(tree.root(), [&text](HtmlNode node) {
    if (!node.isElement()) std::abort();
    (void)node.name();
    (void)node.attribute("id");
    (void)node.attribute("value");
    if (const auto inner = node.innerSource(); inner && inner->first > inner->second) std::abort();
    for (const HtmlNode& child : node.childElements()) {
      if (child.index() <= node.index()) std::abort();
    }
    text -= textBelow(node).size();
    return true;
  });
  (void)text;
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  try {
    if (data[0] % 2 == 0) {
      walk(HtmlTree::fromCompact(std::move(bytes)));
    } else {
      walk(HtmlTree(bytes));
    }
  } catch (const HtmlRefused&) {
  }
  return 0;
}
