/*
 * Turns a page into a read-only tree by running the parser program on it and checking the compact
 * bytes it answers with. fromCompact does all the checking: it walks those bytes once through
 * Reader and records for each node a kind, a subtree end and offsets into the bytes, which the
 * tree keeps. HtmlNode's methods and the free functions below then read through these offsets
 * without checking again. A page comes in through the constructor, which blocks, or through
 * parseHtml, which does the same work on a pool thread and turns a thrown refusal into a reason
 * text.
 */
#include "html/html_tree.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "html/parser_process.h"
#include "platform/native_library.h"

namespace rododez::html {

namespace {

[[noreturn]] void refuse(const char* why) { throw HtmlRefused(why); }

}  // namespace

class HtmlTree::Reader {
 public:
  // Holds a reference only, so the bytes must outlive the reader; the positions it gives out are
  // offsets into these same bytes.
  explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
  std::uint8_t byte() {
    need(1);
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t number() {
    need(4);
    std::uint32_t value = 0;
    // Copied rather than read through a pointer: names and texts of any length come before a
    // number, so it may lie unaligned.
    std::memcpy(&value, bytes_.constData() + at_, 4);
    at_ += 4;
    return value;
  }
  // Skips a length and its bytes; gives where the bytes began.
  std::uint32_t text(std::uint32_t& length) {
    length = number();
    need(length);
    // With at_ at 20 and a length of 4, number() moves at_ to 24, which is returned, and at_ ends
    // at 28.
    const auto begin = static_cast<std::uint32_t>(at_);
    at_ += length;
    return begin;
  }
  [[nodiscard]] qsizetype at() const { return at_; }
  [[nodiscard]] bool atEnd() const { return at_ == bytes_.size(); }

 private:
  void need(std::uint64_t count) const {
    // Compares with what is left instead of adding to at_, so a length near the 32-bit maximum
    // cannot wrap; at_ never passes the size, so the difference is not negative.
    if (count > static_cast<std::uint64_t>(bytes_.size() - at_)) refuse(kRefusedUnparsed);
  }
  const QByteArray& bytes_;
  qsizetype at_ = 0;
};

namespace {

// Folds ASCII letters only, independent of the locale; other bytes must match exactly.
bool sameName(QByteArrayView a, std::string_view b) {
  if (static_cast<std::size_t>(a.size()) != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[static_cast<qsizetype>(i)]) != lower(b[i])) return false;
  }
  return true;
}

// The deadline of every parse; tests on a busy machine lift it (setParseDeadlineForTesting).
std::atomic<std::chrono::milliseconds::rep> parseDeadline{
    std::chrono::milliseconds(kParseDeadline).count()};

HtmlTree parseNow(QByteArrayView html) {
  // Beside the executable, as the engine library is: never from the working folder or the path.
  const auto folder = platform::executableDirectory();
  if (!folder) refuse(kRefusedUnparsed);  // no folder of our own: no parser to trust
  // The deadline is loaded here, so a page queued for a thread gets the value in force when its
  // parse starts.
  auto output = runParserProgram((*folder / compact::kParserProgram).string(), html,
                                 std::chrono::milliseconds(parseDeadline.load()));
  if (!output) refuse(output.error());
  return HtmlTree::fromCompact(std::move(*output));
}

// The threads that wait on parsers: a few pages at once at most, each waiting for its parser.
QThreadPool& waitingThreads() {
  // Never deleted, so no destructor waits for running parses when the program ends.
  static QThreadPool* const pool = [] {
    auto* threads = new QThreadPool;
    threads->setMaxThreadCount(4);
    return threads;
  }();
  return *pool;
}

}  // namespace

HtmlTree::HtmlTree(QByteArrayView html) : HtmlTree(parseNow(html)) {}

void setParseDeadlineForTesting(std::chrono::milliseconds deadline) {
  parseDeadline.store(deadline.count());
}

HtmlTree HtmlTree::fromCompact(QByteArray compact) {
  HtmlTree tree;
  // The bytes move into the tree before the reader is made, so it refers to the copy that the node
  // offsets will index.
  tree.compact_ = std::move(compact);
  Reader read(tree.compact_);
  if (read.number() != compact::kMagic) refuse(kRefusedUnparsed);
  const std::uint32_t count = read.number();
  // Checked before readNodes reserves room for that many nodes; zero would also leave no front()
  // to look at below.
  if (count == 0 || count > compact::kMaxNodes) refuse(kRefusedUnparsed);
  tree.readNodes(read, count);
  // Bytes left over refuse the page too. A lone text node gets through readNodes, so the root's
  // kind is tested here.
  if (!read.atEnd() || tree.nodes_.front().kind != compact::kElement) refuse(kRefusedUnparsed);
  return tree;
}

void HtmlTree::readNodes(Reader& read, std::uint32_t count) {
  nodes_.reserve(count);
  // The ends of the elements open at the current node, innermost last.
  std::vector<std::uint32_t> open;
  // An element is closed once the index reaches its end. With html ending at 4, head at 2 and body
  // at 4, node 2 first pops head, so body is read with html's end as its limit.
  for (std::uint32_t i = 0; i < count; ++i) {
    while (!open.empty() && open.back() <= i) open.pop_back();
    if (i > 0 && open.empty()) refuse(kRefusedUnparsed);  // everything lies below the root
    Node node;
    node.kind = read.byte();
    if (node.kind == compact::kText) {
      node.end = i + 1;
      node.name = read.text(node.nameLength);
    } else if (node.kind == compact::kElement) {
      // The innermost open end is the limit, so ends never grow towards the back of the stack and
      // popping from the back is enough.
      readElement(read, node, i, open.empty() ? count : open.back());
      open.push_back(node.end);
      if (open.size() > static_cast<std::size_t>(kMaxHtmlDepth)) refuse(kRefusedTooDeep);
      depth_ = std::max(depth_, static_cast<int>(open.size()));
    } else {
      refuse(kRefusedUnparsed);
    }
    nodes_.push_back(node);
  }
}

void HtmlTree::readElement(Reader& read, Node& node, std::uint32_t index, std::uint32_t limit) {
  node.end = read.number();
  // An end past the element's own index also guarantees that childElements, which jumps from end
  // to end, moves forward.
  if (node.end <= index || node.end > limit) refuse(kRefusedUnparsed);
  node.name = read.text(node.nameLength);
  node.attributeCount = read.number();
  node.attributes = static_cast<std::uint32_t>(read.at());
  // The count needs no bound of its own: each attribute takes at least its two lengths, 8 bytes,
  // so a count too large runs out of input and is refused.
  for (std::uint32_t a = 0; a < node.attributeCount; ++a) {
    std::uint32_t length = 0;
    (void)read.text(length);
    (void)read.text(length);
  }
  node.innerBegin = read.number();
  node.innerEnd = read.number();
  // The two offsets are both present or both absent, which lets innerSource test only the first.
  const bool none = node.innerBegin == compact::kNoOffset;
  if (none != (node.innerEnd == compact::kNoOffset) || (!none && node.innerBegin > node.innerEnd)) {
    refuse(kRefusedUnparsed);
  }
}

QCoro::Task<HtmlParse> parseHtml(QByteArray html) {
  auto promise = std::make_shared<QPromise<HtmlParse>>();
  QFuture<HtmlParse> parsed = promise->future();
  promise->start();
  // The closure owns the page's bytes, which parseNow only views.
  waitingThreads().start([promise, html = std::move(html)] {
    HtmlParse result;
    try {
      // Any standard exception ends here as a refusal, with the tree left null, so the promise
      // still finishes and the waiting coroutine resumes.
      result.tree = std::make_shared<const HtmlTree>(parseNow(html));
    } catch (const std::exception& refused) {
      result.refusal = refused.what();
    }
    promise->addResult(std::move(result));
    promise->finish();
  });
  HtmlParse result = co_await parsed;
  co_return result;
}

bool HtmlNode::isElement() const { return tree_->nodes_[index_].kind == compact::kElement; }

QByteArrayView HtmlNode::name() const {
  const HtmlTree::Node& node = tree_->nodes_[index_];
  if (node.kind != compact::kElement) return {};
  return QByteArrayView(tree_->compact_).sliced(node.name, node.nameLength);
}

QByteArrayView HtmlNode::text() const {
  const HtmlTree::Node& node = tree_->nodes_[index_];
  if (node.kind != compact::kText) return {};
  return QByteArrayView(tree_->compact_).sliced(node.name, node.nameLength);
}

// An attribute with an empty value gives an empty view; nullopt means that it is absent or the
// node is a text. The view points into the tree's bytes.
std::optional<QByteArrayView> HtmlNode::attribute(std::string_view name) const {
  const HtmlTree::Node& node = tree_->nodes_[index_];
  if (node.kind != compact::kElement) return std::nullopt;
  const QByteArrayView bytes(tree_->compact_);
  // The attributes were checked when the tree was read; this walks them again.
  qsizetype at = node.attributes;
  const auto take = [&bytes, &at] {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    // With at at 40 and a length of 5, the piece covers 44 to 48 and at becomes 49.
    const QByteArrayView piece = bytes.sliced(at + 4, length);
    at += 4 + static_cast<qsizetype>(length);
    return piece;
  };
  for (std::uint32_t a = 0; a < node.attributeCount; ++a) {
    const QByteArrayView attributeName = take();
    // Taken even when the name does not match; otherwise the next round would read this value as a
    // name.
    const QByteArrayView value = take();
    if (sameName(attributeName, name)) return value;
  }
  return std::nullopt;
}

// These offsets count in the page as it was given to the parser, not in compact_; the tree does
// not keep that page, so the caller needs it to use them.
std::optional<std::pair<qsizetype, qsizetype>> HtmlNode::innerSource() const {
  const HtmlTree::Node& node = tree_->nodes_[index_];
  if (node.kind != compact::kElement || node.innerBegin == compact::kNoOffset) return std::nullopt;
  return std::pair<qsizetype, qsizetype>(node.innerBegin, node.innerEnd);
}

std::vector<HtmlNode> HtmlNode::childElements() const {
  std::vector<HtmlNode> children;
  const auto& nodes = tree_->nodes_;
  // Jumps over each child's subtree: a child at 3 that ends at 7 is followed by its sibling at 7.
  // A text node ends right after itself, so it has no children here.
  for (std::uint32_t i = index_ + 1; i < nodes[index_].end; i = nodes[i].end) {
    if (nodes[i].kind == compact::kElement) children.emplace_back(tree_, i);
  }
  return children;
}

void forEachElementBelow(HtmlNode node, const std::function<bool(HtmlNode)>& visit) {
  // The nodes are kept in document order, each followed by everything below it.
  const auto& nodes = node.tree_->nodes_;
  for (std::uint32_t i = node.index_ + 1; i < nodes[node.index_].end; ++i) {
    if (nodes[i].kind == compact::kElement && !visit(HtmlNode(node.tree_, i))) return;
  }
}

QByteArray textBelow(HtmlNode node) {
  const auto& nodes = node.tree_->nodes_;
  QByteArray out;
  // Starts at the node itself, so a text node gives its own characters; an element adds nothing of
  // its own.
  for (std::uint32_t i = node.index_; i < nodes[node.index_].end; ++i) {
    const HtmlNode each(node.tree_, i);
    if (nodes[i].kind == compact::kText) out.append(each.text());
  }
  return out;
}

}  // namespace rododez::html
