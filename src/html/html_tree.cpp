#include "html/html_tree.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <expected>
#include <thread>

#include "platform/native_library.h"

namespace rododez::html {

namespace {

const char* const kTooLarge = "The page is too large to read";
const char* const kTooDeep = "The page nests its elements too deeply to read";
const char* const kTooLong = "The page takes too long to read";
const char* const kUnparsed = "The page cannot be parsed";

// How long the parser may take in all, waiting included: its processor time is bounded by its own
// limit; this ends one that waits on something instead.
constexpr std::chrono::seconds kDeadline(5);

[[noreturn]] void refuse(const char* why) { throw HtmlRefused(why); }

}  // namespace

class HtmlTree::Reader {
 public:
  explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}
  std::uint8_t byte() {
    need(1);
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  std::uint32_t number() {
    need(4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes_.constData() + at_, 4);
    at_ += 4;
    return value;
  }
  // Skips a length and its bytes; gives where the bytes began.
  std::uint32_t text(std::uint32_t& length) {
    length = number();
    need(length);
    const auto begin = static_cast<std::uint32_t>(at_);
    at_ += length;
    return begin;
  }
  [[nodiscard]] qsizetype at() const { return at_; }
  [[nodiscard]] bool atEnd() const { return at_ == bytes_.size(); }

 private:
  void need(std::uint64_t count) const {
    if (count > static_cast<std::uint64_t>(bytes_.size() - at_)) refuse(kUnparsed);
  }
  const QByteArray& bytes_;
  qsizetype at_ = 0;
};

namespace {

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

// Closes a descriptor, once.
void closeOnce(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A write to the parser after it has ended must fail with an error, not end this process with
// SIGPIPE: the signal is held on this thread while the parser runs, and one it raised is taken
// back before the thread's mask is restored.
class HeldBrokenPipe {
 public:
  HeldBrokenPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~HeldBrokenPipe() {
    const timespec none{};
    while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldBrokenPipe(const HeldBrokenPipe&) = delete;
  HeldBrokenPipe& operator=(const HeldBrokenPipe&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
};

// Runs the parser program over `input` and gives its output, or why the page is refused.
std::expected<QByteArray, const char*> runParser(QByteArrayView input) {
  if (input.size() > kMaxHtmlBytes) return std::unexpected(kTooLarge);
  // Beside the executable, as the engine library is: never from the working folder or the path.
  const auto folder = platform::executableDirectory();
  if (!folder) return std::unexpected(kUnparsed);  // no folder of our own: no parser to trust
  std::string program = (*folder / compact::kParserProgram).string();
  int toParser[2] = {-1, -1};
  int fromParser[2] = {-1, -1};
  if (pipe2(toParser, O_CLOEXEC) != 0) return std::unexpected(kUnparsed);
  if (pipe2(fromParser, O_CLOEXEC) != 0) {
    closeOnce(toParser[0]);
    closeOnce(toParser[1]);
    return std::unexpected(kUnparsed);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toParser[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromParser[1], STDOUT_FILENO);
  // None of the program's other descriptors reach the parser.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  char* const argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  closeOnce(toParser[0]);
  closeOnce(fromParser[1]);
  if (spawned != 0) {
    closeOnce(toParser[1]);
    closeOnce(fromParser[0]);
    return std::unexpected(kUnparsed);
  }

  const HeldBrokenPipe held;
  fcntl(toParser[1], F_SETFL, O_NONBLOCK);
  fcntl(fromParser[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  const auto left = [&deadline] {
    const auto now = std::chrono::steady_clock::now();
    return now >= deadline
               ? 0
               : static_cast<int>(
                     std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
  };
  QByteArray output;
  qsizetype written = 0;
  bool late = false;
  bool tooLarge = false;
  if (input.isEmpty()) closeOnce(toParser[1]);
  for (;;) {
    const int wait = left();
    if (wait == 0) {
      late = true;
      break;
    }
    pollfd watched[2];
    nfds_t count = 0;
    watched[count++] = {fromParser[0], POLLIN, 0};
    if (toParser[1] >= 0) watched[count++] = {toParser[1], POLLOUT, 0};
    if (poll(watched, count, wait) < 0) {
      if (errno == EINTR) continue;
      late = true;
      break;
    }
    if (count > 1 && watched[1].revents != 0) {
      const ssize_t put = write(toParser[1], input.data() + written,
                                static_cast<std::size_t>(input.size() - written));
      if (put > 0) written += put;
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        closeOnce(toParser[1]);
      }
    }
    if (watched[0].revents != 0) {
      char chunk[65536];
      const ssize_t got = read(fromParser[0], chunk, sizeof chunk);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        break;
      }
      output.append(chunk, got);
      if (static_cast<std::size_t>(output.size()) > compact::kMaxOutputBytes) {
        tooLarge = true;
        break;
      }
    }
  }
  closeOnce(toParser[1]);
  closeOnce(fromParser[0]);
  if (late || tooLarge) kill(pid, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return std::unexpected(kUnparsed);
    if (ended == 0) {
      // Its output has ended, so it is on its way out; one that lingers is ended.
      if (left() == 0) {
        late = true;
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (tooLarge) return std::unexpected(kTooLarge);
  if (late) return std::unexpected(kTooLong);
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return std::unexpected(signal == SIGXCPU || signal == SIGKILL ? kTooLong : kUnparsed);
  }
  if (!WIFEXITED(status)) return std::unexpected(kUnparsed);
  switch (WEXITSTATUS(status)) {
    case EXIT_SUCCESS: return output;
    case compact::kExitTooLarge: return std::unexpected(kTooLarge);
    case compact::kExitTooDeep: return std::unexpected(kTooDeep);
    default: return std::unexpected(kUnparsed);
  }
}

HtmlTree parseNow(QByteArrayView html) {
  auto output = runParser(html);
  if (!output) refuse(output.error());
  return HtmlTree::fromCompact(std::move(*output));
}

// The threads that wait on parsers: a few pages at once at most, each waiting for its parser.
QThreadPool& waitingThreads() {
  static QThreadPool* const pool = [] {
    auto* threads = new QThreadPool;
    threads->setMaxThreadCount(4);
    return threads;
  }();
  return *pool;
}

}  // namespace

HtmlTree::HtmlTree(QByteArrayView html) : HtmlTree(parseNow(html)) {}

HtmlTree HtmlTree::fromCompact(QByteArray compact) {
  HtmlTree tree;
  tree.compact_ = std::move(compact);
  Reader read(tree.compact_);
  if (read.number() != compact::kMagic) refuse(kUnparsed);
  const std::uint32_t count = read.number();
  if (count == 0 || count > compact::kMaxNodes) refuse(kUnparsed);
  tree.readNodes(read, count);
  if (!read.atEnd() || tree.nodes_.front().kind != compact::kElement) refuse(kUnparsed);
  return tree;
}

void HtmlTree::readNodes(Reader& read, std::uint32_t count) {
  nodes_.reserve(count);
  // The ends of the elements open at the current node, innermost last.
  std::vector<std::uint32_t> open;
  for (std::uint32_t i = 0; i < count; ++i) {
    while (!open.empty() && open.back() <= i) open.pop_back();
    if (i > 0 && open.empty()) refuse(kUnparsed);  // everything lies below the root
    Node node;
    node.kind = read.byte();
    if (node.kind == compact::kText) {
      node.end = i + 1;
      node.name = read.text(node.nameLength);
    } else if (node.kind == compact::kElement) {
      readElement(read, node, i, open.empty() ? count : open.back());
      open.push_back(node.end);
      if (open.size() > static_cast<std::size_t>(kMaxHtmlDepth)) refuse(kTooDeep);
      depth_ = std::max(depth_, static_cast<int>(open.size()));
    } else {
      refuse(kUnparsed);
    }
    nodes_.push_back(node);
  }
}

void HtmlTree::readElement(Reader& read, Node& node, std::uint32_t index, std::uint32_t limit) {
  node.end = read.number();
  if (node.end <= index || node.end > limit) refuse(kUnparsed);
  node.name = read.text(node.nameLength);
  node.attributeCount = read.number();
  node.attributes = static_cast<std::uint32_t>(read.at());
  for (std::uint32_t a = 0; a < node.attributeCount; ++a) {
    std::uint32_t length = 0;
    (void)read.text(length);
    (void)read.text(length);
  }
  node.innerBegin = read.number();
  node.innerEnd = read.number();
  const bool none = node.innerBegin == compact::kNoOffset;
  if (none != (node.innerEnd == compact::kNoOffset) || (!none && node.innerBegin > node.innerEnd)) {
    refuse(kUnparsed);
  }
}

QCoro::Task<HtmlParse> parseHtml(QByteArray html) {
  auto promise = std::make_shared<QPromise<HtmlParse>>();
  QFuture<HtmlParse> parsed = promise->future();
  promise->start();
  waitingThreads().start([promise, html = std::move(html)] {
    HtmlParse result;
    try {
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

std::optional<QByteArrayView> HtmlNode::attribute(std::string_view name) const {
  const HtmlTree::Node& node = tree_->nodes_[index_];
  if (node.kind != compact::kElement) return std::nullopt;
  const QByteArrayView bytes(tree_->compact_);
  // The attributes were checked when the tree was read; this walks them again.
  qsizetype at = node.attributes;
  const auto take = [&bytes, &at] {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    const QByteArrayView piece = bytes.sliced(at + 4, length);
    at += 4 + static_cast<qsizetype>(length);
    return piece;
  };
  for (std::uint32_t a = 0; a < node.attributeCount; ++a) {
    const QByteArrayView attributeName = take();
    const QByteArrayView value = take();
    if (sameName(attributeName, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::pair<qsizetype, qsizetype>> HtmlNode::innerSource() const {
  const HtmlTree::Node& node = tree_->nodes_[index_];
  if (node.kind != compact::kElement || node.innerBegin == compact::kNoOffset) return std::nullopt;
  return std::pair<qsizetype, qsizetype>(node.innerBegin, node.innerEnd);
}

std::vector<HtmlNode> HtmlNode::childElements() const {
  std::vector<HtmlNode> children;
  const auto& nodes = tree_->nodes_;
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
  for (std::uint32_t i = node.index_; i < nodes[node.index_].end; ++i) {
    const HtmlNode each(node.tree_, i);
    if (nodes[i].kind == compact::kText) out.append(each.text());
  }
  return out;
}

}  // namespace rododez::html
