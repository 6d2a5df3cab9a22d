#include "html/parser_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "html/compact_tree.h"

namespace rododez::html {

namespace {

// One end of a pipe, closed once.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor reading;
  Descriptor writing;
};

// Both ends close when another program is started: each reaches the parser only as the
// descriptor it is given.
std::optional<Pipe> makePipe() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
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

// Starts `program` on the three pipes' far ends. It gets no environment: the program's own may
// hold what a page must never reach (a proxy's address with its password, a session's keys). It
// gets no signal blocked and the default action for every one: a SIGXCPU held or ignored here
// would let it run from the soft processor-time limit to the hard one. Its standard error is its
// own pipe: what a parser writes there is whatever a page made it write, and it never reaches the
// program's own output.
std::optional<pid_t> start(const std::string& program, const Descriptor& input,
                           const Descriptor& output, const Descriptor& errors) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors.get(), STDERR_FILENO);
  // None of the program's other descriptors reach the parser.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t every;
  sigfillset(&every);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &every);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string name = program;
  char* const argv[] = {name.data(), nullptr};
  char* const noEnvironment[] = {nullptr};
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, noEnvironment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  return pid;
}

// Reads what is there on the parser's standard error, keeping the first
// kMaxParserDiagnosticBytes; gives false once that has ended.
bool readDiagnostics(const Descriptor& errors, std::string& kept) {
  char chunk[4096];
  const ssize_t got = read(errors.get(), chunk, sizeof chunk);
  if (got == 0) return false;
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  const std::size_t room = kMaxParserDiagnosticBytes - kept.size();
  kept.append(chunk, std::min(room, static_cast<std::size_t>(got)));
  return true;
}

}  // namespace

std::expected<QByteArray, const char*> runParserProgram(const std::string& program,
                                                        QByteArrayView input,
                                                        std::chrono::milliseconds deadline) {
  if (static_cast<std::size_t>(input.size()) > compact::kMaxInputBytes) {
    return std::unexpected(kRefusedTooLarge);
  }
  auto toParser = makePipe();
  auto fromParser = makePipe();
  auto errorsOfParser = makePipe();
  if (!toParser || !fromParser || !errorsOfParser) return std::unexpected(kRefusedUnparsed);
  const auto started =
      start(program, toParser->reading, fromParser->writing, errorsOfParser->writing);
  toParser->reading.close();
  fromParser->writing.close();
  errorsOfParser->writing.close();
  if (!started) return std::unexpected(kRefusedUnparsed);
  const pid_t pid = *started;
  Descriptor& toInput = toParser->writing;
  Descriptor& fromOutput = fromParser->reading;
  Descriptor& fromErrors = errorsOfParser->reading;

  const HeldBrokenPipe held;
  fcntl(toInput.get(), F_SETFL, O_NONBLOCK);
  fcntl(fromOutput.get(), F_SETFL, O_NONBLOCK);
  fcntl(fromErrors.get(), F_SETFL, O_NONBLOCK);
  const auto end = std::chrono::steady_clock::now() + deadline;
  const auto left = [&end] {
    const auto now = std::chrono::steady_clock::now();
    return now >= end
               ? 0
               : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count());
  };
  QByteArray output;
  std::string diagnostics;
  qsizetype written = 0;
  bool late = false;
  bool tooLarge = false;
  if (input.isEmpty()) toInput.close();
  for (;;) {
    const int wait = left();
    if (wait == 0) {
      late = true;
      break;
    }
    pollfd watched[3];
    nfds_t count = 0;
    watched[count++] = {fromOutput.get(), POLLIN, 0};
    const nfds_t errorsAt = count;
    if (fromErrors.isOpen()) watched[count++] = {fromErrors.get(), POLLIN, 0};
    const nfds_t inputAt = count;
    if (toInput.isOpen()) watched[count++] = {toInput.get(), POLLOUT, 0};
    if (poll(watched, count, wait) < 0) {
      if (errno == EINTR) continue;
      late = true;
      break;
    }
    if (fromErrors.isOpen() && watched[errorsAt].revents != 0 &&
        !readDiagnostics(fromErrors, diagnostics)) {
      fromErrors.close();
    }
    if (toInput.isOpen() && watched[inputAt].revents != 0) {
      const ssize_t put = write(toInput.get(), input.data() + written,
                                static_cast<std::size_t>(input.size() - written));
      if (put > 0) written += put;
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        toInput.close();
      }
    }
    if (watched[0].revents != 0) {
      char chunk[65536];
      const ssize_t got = read(fromOutput.get(), chunk, sizeof chunk);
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
  toInput.close();
  fromOutput.close();
  if (late || tooLarge) kill(pid, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return std::unexpected(kRefusedUnparsed);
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
  const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // What a parser writes there comes from a page, so the program never passes it on; only the
  // sanitized builds, which read no real server's pages, show what one that did not finish said,
  // since a sanitizer's report on the parser goes there.
  if (!finished && !diagnostics.empty()) {
    std::fprintf(stderr, "%s (ended without a tree) wrote:\n%s\n", program.c_str(),
                 diagnostics.c_str());
  }
#endif
  if (tooLarge) return std::unexpected(kRefusedTooLarge);
  if (late) return std::unexpected(kRefusedTooLong);
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // The page is refused alike whatever the signal, but the signal tells a page that broke the
    // parser (SIGSEGV, SIGABRT) or ran past its processor limit (SIGXCPU) from a parser whose
    // filter lacks a call it needs (SIGSYS), which would otherwise pass for a bad page. Only the
    // signal is logged: nothing of the page.
    const char* name = sigabbrev_np(signal);
    qWarning("The page parser ended with signal %d (SIG%s)", signal, name != nullptr ? name : "?");
    return std::unexpected(signal == SIGXCPU || signal == SIGKILL ? kRefusedTooLong
                                                                  : kRefusedUnparsed);
  }
  if (finished) return output;
  if (!WIFEXITED(status)) return std::unexpected(kRefusedUnparsed);
  switch (WEXITSTATUS(status)) {
    case compact::kExitTooLarge: return std::unexpected(kRefusedTooLarge);
    case compact::kExitTooDeep: return std::unexpected(kRefusedTooDeep);
    default: return std::unexpected(kRefusedUnparsed);
  }
}

}  // namespace rododez::html
