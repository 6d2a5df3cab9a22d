// rododez_html_parser: parses one page of a server, read from its input, and writes the tree in
// the compact form (compact_tree.h) to its output. It runs as a process of its own for each page:
// the parser (gumbo, as the system ships it) may run for a long time, take a great deal of memory
// or end the process on an assertion for pages built to make it, and here any of that costs
// only the one page, which the program then refuses. The limits it sets itself first bound
// processor time and memory, and before it reads the page it confines itself to the system calls
// parsing needs (parser_confinement.h); the program waiting on it also keeps a deadline of its own.

#include <gumbo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "html/compact_tree.h"
#include "html/parser_confinement.h"

namespace rododez::html::compact {
namespace {

void limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  if (setrlimit(resource, &value) != 0) _exit(EXIT_FAILURE);
}

void setLimits() {
  // The soft limit sends SIGXCPU, which ends the process; the hard one a second later kills it.
  limit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1);
  limit(RLIMIT_CORE, 0, 0);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers reserve terabytes of address space for their shadow memory; in their builds the
  // parser's own count below is the bound.
  limit(RLIMIT_AS, kAddressSpaceBytes, kAddressSpaceBytes);
#endif
}

// Every block gumbo takes is counted; past the bound the page is too large. Nothing is freed at
// the end (gumbo's own clean-up recurses once per level): the process ends instead.
std::size_t taken = 0;

void* allocate(void*, std::size_t size) {
  taken += size;
  if (taken > kMaxParserMemory) _exit(kExitTooLarge);
  void* block = std::malloc(size);
  if (block == nullptr) _exit(kExitTooLarge);
  return block;
}

void release(void*, void* block) { std::free(block); }

bool readAll(int fd, std::string& into) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    into.append(chunk, static_cast<std::size_t>(got));
    if (into.size() > kMaxInputBytes) _exit(kExitTooLarge);
  }
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

class Writer {
 public:
  void number(std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    append(std::string_view(bytes, sizeof bytes));
  }
  void byte(std::uint8_t value) { append(std::string_view(reinterpret_cast<char*>(&value), 1)); }
  void text(std::string_view value) {
    number(static_cast<std::uint32_t>(value.size()));
    append(value);
  }
  void patch(std::size_t at, std::uint32_t value) { std::memcpy(out_.data() + at, &value, 4); }
  [[nodiscard]] std::size_t size() const { return out_.size(); }
  [[nodiscard]] const std::string& bytes() const { return out_; }

 private:
  void append(std::string_view value) {
    if (out_.size() + value.size() > kMaxOutputBytes) _exit(kExitTooLarge);
    out_.append(value);
  }
  std::string out_;
};

std::string_view cString(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string tagName(const GumboElement& element) {
  if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
  GumboStringPiece piece = element.original_tag;
  if (piece.data == nullptr) return {};
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

const GumboVector* childrenOf(const GumboNode* node) {
  if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
    return &node->v.element.children;
  }
  return nullptr;
}

bool isText(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

// Writes the tree below `root` in document order, without recursion.
void writeTree(const GumboNode* root, const std::string& source, Writer& out) {
  out.number(kMagic);
  const std::size_t countAt = out.size();
  out.number(0);
  std::uint32_t count = 0;
  struct Open {
    const GumboNode* node;
    unsigned next;      // the next child to write
    std::size_t endAt;  // where its subtree's end goes
  };
  std::vector<Open> open;
  const auto offset = [&source](const char* at) -> std::uint32_t {
    if (at < source.data() || at > source.data() + source.size()) return kNoOffset;
    return static_cast<std::uint32_t>(at - source.data());
  };
  const auto startNode = [&](const GumboNode* node) {
    if (++count > kMaxNodes) _exit(kExitTooLarge);
    if (isText(node)) {
      out.byte(kText);
      out.text(cString(node->v.text.text));
      return;
    }
    if (open.size() >= static_cast<std::size_t>(kMaxDepth)) _exit(kExitTooDeep);
    const GumboElement& element = node->v.element;
    out.byte(kElement);
    const std::size_t endAt = out.size();
    out.number(0);
    out.text(tagName(element));
    out.number(element.attributes.length);
    for (unsigned i = 0; i < element.attributes.length; ++i) {
      const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
      out.text(cString(attribute->name));
      out.text(cString(attribute->value));
    }
    std::uint32_t begin = kNoOffset;
    std::uint32_t end = kNoOffset;
    if (element.original_tag.data != nullptr && element.original_end_tag.data != nullptr &&
        element.original_end_tag.length > 0) {
      begin = offset(element.original_tag.data + element.original_tag.length);
      end = offset(element.original_end_tag.data);
      if (begin == kNoOffset || end == kNoOffset || begin > end) begin = end = kNoOffset;
    }
    out.number(begin);
    out.number(end);
    open.push_back(Open{node, 0, endAt});
  };
  startNode(root);
  while (!open.empty()) {
    Open& top = open.back();
    const GumboVector* children = childrenOf(top.node);
    if (top.next >= children->length) {
      out.patch(top.endAt, count);
      open.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
    if (childrenOf(child) != nullptr || isText(child)) startNode(child);
  }
  out.patch(countAt, count);
}

}  // namespace

// Reads a page on standard input and writes its tree, or ends with the reason it could not.
[[noreturn]] void run() {
  // The program starting it clears these too; a signal held here would outlast the soft limit.
  releaseInheritedSignals();
  setLimits();
  if (!confineParser()) _exit(EXIT_FAILURE);
  std::string source;
  if (!readAll(STDIN_FILENO, source)) _exit(EXIT_FAILURE);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &allocate;
  options.deallocator = &release;
  options.max_errors = 0;
  const GumboOutput* output = gumbo_parse_with_options(&options, source.data(), source.size());
  if (output == nullptr || output->root == nullptr || output->root->type != GUMBO_NODE_ELEMENT) {
    _exit(EXIT_FAILURE);
  }
  Writer out;
  writeTree(output->root, source, out);
  // The tree is left to the end of the process.
  _exit(writeAll(STDOUT_FILENO, out.bytes()) ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace rododez::html::compact

int main() { rododez::html::compact::run(); }
