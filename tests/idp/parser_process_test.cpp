// The page parser's process: what the program starts it with, what it leaves of its starter's
// signals, and what it can still do once it has confined itself. A page may take the parser over;
// then it must find nothing of the program's and be able to reach nothing outside its pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "html/compact_tree.h"
#include "html/parser_confinement.h"
#include "html/parser_process.h"
#include "platform/native_library.h"

extern char** environ;

// A namespace of its own: its file-local names share a unit with other tests of its program.
namespace rododez::testing::parser_process {
namespace {

// A proxy with its password, as a program may be started with; no parser may see it.
constexpr const char* kProxyVariable = "https_proxy";
constexpr const char* kProxy = "http://rododez:secret@proxy.invalid:3128";

class ProxyInEnvironment {
 public:
  ProxyInEnvironment() { qputenv(kProxyVariable, kProxy); }
  ~ProxyInEnvironment() { qunsetenv(kProxyVariable); }
  ProxyInEnvironment(const ProxyInEnvironment&) = delete;
  ProxyInEnvironment& operator=(const ProxyInEnvironment&) = delete;
};

// SIGXCPU and SIGTERM blocked on this thread, SIGXCPU and SIGHUP ignored in this process (as under
// nohup), while it lives: what a program starting the parser may hold.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGXCPU);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &mask_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXCPU, &ignore, &xcpu_);
    sigaction(SIGHUP, &ignore, &hangUp_);
  }
  ~HeldSignals() {
    sigaction(SIGHUP, &hangUp_, nullptr);
    sigaction(SIGXCPU, &xcpu_, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t mask_{};
  struct sigaction xcpu_ {};
  struct sigaction hangUp_ {};
};

// This process's standard error goes to a file while it lives.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    if (!file_.open()) return;
    saved_ = dup(STDERR_FILENO);
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~CapturedStandardError() { restore(); }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  [[nodiscard]] bool capturing() const { return saved_ >= 0; }
  // What was written there; standard error is the program's own again.
  QByteArray take() {
    restore();
    QFile written(file_.fileName());
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

// A pipe whose ends close on their own.
struct Pipe {
  Pipe() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) == 0) {
      reading = ends[0];
      writing = ends[1];
    }
  }
  ~Pipe() {
    closeReading();
    closeWriting();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void closeReading() {
    if (reading >= 0) close(reading);
    reading = -1;
  }
  void closeWriting() {
    if (writing >= 0) close(writing);
    writing = -1;
  }
  // Everything until the other end is closed.
  std::string readAll() const {
    std::string all;
    char chunk[65536];
    for (ssize_t got = 0; (got = read(reading, chunk, sizeof chunk)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) continue;
        break;
      }
      all.append(chunk, static_cast<std::size_t>(got));
    }
    return all;
  }
  int reading = -1;
  int writing = -1;
};

// A field of a process's status text as the system shows it ("Seccomp", "SigBlk", ...).
std::string fieldOf(const std::string& status, std::string_view name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == ':') {
      const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  return {};
}

// The signals of a status mask ("SigBlk", "SigIgn") that anyone may send or block: the C library's
// own two (32 and 33, below SIGRTMIN) are left out, since its posix_spawn starts every program with
// them ignored.
std::uint64_t signalsOfMask(const std::string& hex) {
  std::uint64_t mask = std::stoull(hex, nullptr, 16);
  for (int signal = 32; signal < SIGRTMIN; ++signal) mask &= ~(std::uint64_t(1) << (signal - 1));
  return mask;
}

TEST(ParserProcess, TheParserSeesNoVariableNoHeldSignalAndNotTheProgramsStandardError) {
  const ProxyInEnvironment proxy;
  std::expected<QByteArray, const char*> probed = std::unexpected("not run");
  QByteArray programErrors;
  {
    const HeldSignals held;
    CapturedStandardError captured;
    ASSERT_TRUE(captured.capturing());
    // The probe writes a megabyte on its standard error before it answers: more than a pipe
    // holds, so a parser whose errors were not read would wait until its deadline.
    probed = html::runParserProgram(RODODEZ_PARSER_PROBE, "<p>a page</p>", std::chrono::minutes(2));
    programErrors = captured.take();
  }
  ASSERT_TRUE(probed.has_value()) << probed.error();
  const std::string report = probed->toStdString();
  EXPECT_TRUE(report.starts_with("environment:\n")) << report;
  EXPECT_EQ(signalsOfMask(fieldOf(report, "SigBlk")), 0u) << report;
  EXPECT_EQ(signalsOfMask(fieldOf(report, "SigIgn")), 0u) << report;
  EXPECT_FALSE(programErrors.contains("!!!!")) << "the parser wrote on the program's own output";
}

// How a process ended, as the tests show it.
std::string endingOf(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (!WIFSIGNALED(status)) return "did not end";
  const char* const name = sigabbrev_np(WTERMSIG(status));
  return "killed by SIG" + std::string(name == nullptr ? "?" : name);
}

constexpr const char* kExits = "exited with 0";
constexpr const char* kKilledForTheCall = "killed by SIGSYS";

struct Attempt {
  const char* what;
  std::function<void(const Pipe& other)> act;
  const char* ending;
};

// What the parser does, and what code that took it over might try.
std::vector<Attempt> attempts() {
  return {
      {"read the page, take memory, write the tree and an error",
       [](const Pipe&) {
         char page[16];
         if (read(STDIN_FILENO, page, sizeof page) != 4) _exit(10);
         auto* const taken = static_cast<char*>(std::malloc(std::size_t(64) << 20));
         if (taken == nullptr) _exit(11);
         for (std::size_t i = 0; i < (std::size_t(64) << 20); i += 4096) taken[i] = 1;
         std::free(taken);
         if (write(STDOUT_FILENO, "tree", 4) != 4 || write(STDERR_FILENO, "said", 4) != 4) {
           _exit(12);
         }
       },
       kExits},
      {"fail an assertion", [](const Pipe&) { std::abort(); }, "killed by SIGABRT"},
      {"open a file", [](const Pipe&) { (void)open("/etc/passwd", O_RDONLY); }, kKilledForTheCall},
      {"open a file from a folder",
       [](const Pipe&) { (void)openat(AT_FDCWD, "/etc/passwd", O_RDONLY); }, kKilledForTheCall},
      {"create a file",
       [](const Pipe&) { (void)open("/tmp/rododez-parser-escape", O_WRONLY | O_CREAT, 0600); },
       kKilledForTheCall},
      {"open a network socket", [](const Pipe&) { (void)socket(AF_INET, SOCK_STREAM, 0); },
       kKilledForTheCall},
      {"open a local socket", [](const Pipe&) { (void)socket(AF_UNIX, SOCK_STREAM, 0); },
       kKilledForTheCall},
      {"read another descriptor",
       [](const Pipe& other) {
         char byte = 0;
         (void)read(other.reading, &byte, 1);
       },
       kKilledForTheCall},
      {"write another descriptor", [](const Pipe& other) { (void)write(other.writing, "x", 1); },
       kKilledForTheCall},
      {"map memory that runs code",
       [](const Pipe&) {
         (void)mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
       },
       kKilledForTheCall},
      {"let memory run code",
       [](const Pipe&) {
         void* const page =
             mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (page == MAP_FAILED) _exit(10);
         (void)mprotect(page, 4096, PROT_READ | PROT_EXEC);
       },
       kKilledForTheCall},
      {"start a program",
       [](const Pipe&) {
         char* const argv[] = {const_cast<char*>("true"), nullptr};
         (void)execve("/bin/true", argv, environ);
       },
       kKilledForTheCall},
      {"start a process", [](const Pipe&) { (void)fork(); }, kKilledForTheCall},
      {"signal the program", [](const Pipe&) { (void)kill(getppid(), 0); }, kKilledForTheCall},
      {"raise its limits",
       [](const Pipe&) {
         const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
         (void)setrlimit(RLIMIT_CPU, &unlimited);
       },
       kKilledForTheCall},
  };
}

TEST(ParserConfinement, LeavesTheParserOnlyItsPipesAndMemory) {
  for (const Attempt& attempt : attempts()) {
    SCOPED_TRACE(attempt.what);
    Pipe page;
    Pipe tree;
    Pipe errors;
    Pipe other;
    ASSERT_GE(other.writing, 0);
    ASSERT_EQ(write(other.writing, "x", 1), 1);  // a read of it would not wait
    ASSERT_EQ(write(page.writing, "page", 4), 4);
    page.closeWriting();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (dup2(page.reading, STDIN_FILENO) < 0 || dup2(tree.writing, STDOUT_FILENO) < 0 ||
          dup2(errors.writing, STDERR_FILENO) < 0) {
        _exit(20);
      }
      if (!html::confineParser()) _exit(21);
      attempt.act(other);
      _exit(0);
    }
    tree.closeWriting();
    errors.closeWriting();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(endingOf(status), attempt.ending);
    if (attempt.ending == kExits) {
      EXPECT_EQ(tree.readAll(), "tree");
      EXPECT_EQ(errors.readAll(), "said");
    }
  }
}

// The parser program beside this test program.
std::string parserBesideThisProgram() {
  const auto folder = platform::executableDirectory();
  return folder ? (*folder / html::compact::kParserProgram).string() : std::string();
}

// Starts the parser as a careless starter would, on `input` and `output`: with this thread's
// blocked signals, this process's ignored ones and its whole environment.
pid_t startCarelessly(Pipe& input, Pipe& output) {
  const std::string program = parserBesideThisProgram();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.reading, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.writing, STDOUT_FILENO);
  std::string name = program;
  char* const argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  input.closeReading();
  output.closeWriting();
  return pid;
}

// Starts the parser carelessly while this thread holds and ignores the signals a starter might.
pid_t startHoldingSignals(Pipe& input, Pipe& output) {
  const HeldSignals held;
  return startCarelessly(input, output);
}

std::string statusOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::ostringstream status;
  status << file.rdbuf();
  return status.str();
}

TEST(ParserProgram, ConfinesItselfAndDropsItsStartersSignalsBeforeItReadsThePage) {
  Pipe input;
  Pipe output;
  const pid_t pid = startHoldingSignals(input, output);
  ASSERT_GT(pid, 0);
  // It waits for the page now, or soon: its status shows the filter once it has set it (a parser
  // that never sets one is looked at for half a minute).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string status = statusOf(pid);
  while (fieldOf(status, "Seccomp") != "2" && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    status = statusOf(pid);
  }
  input.closeWriting();  // an empty page, which ends it
  (void)output.readAll();
  int ending = 0;
  ASSERT_EQ(waitpid(pid, &ending, 0), pid);
  EXPECT_EQ(fieldOf(status, "Seccomp"), "2");
  EXPECT_EQ(fieldOf(status, "NoNewPrivs"), "1");
  EXPECT_EQ(signalsOfMask(fieldOf(status, "SigBlk")), 0u) << status;
  EXPECT_EQ(signalsOfMask(fieldOf(status, "SigIgn")), 0u) << status;
}

TEST(ParserProgram, EndsAtTheSoftProcessorLimitThoughItsStarterHeldTheSignal) {
  // Runs past any processor limit: every paragraph closed by a rule and opened again.
  QByteArray page;
  while (page.size() + 10 <= static_cast<qsizetype>(html::compact::kMaxInputBytes)) {
    page += "<p><hr><q>";
  }
  struct sigaction ignorePipe {};
  ignorePipe.sa_handler = SIG_IGN;
  struct sigaction previousPipe {};
  sigaction(SIGPIPE, &ignorePipe, &previousPipe);  // a parser that ended early fails the write
  Pipe input;
  Pipe output;
  const pid_t pid = startHoldingSignals(input, output);
  ASSERT_GT(pid, 0);
  for (qsizetype written = 0; written < page.size();) {
    const ssize_t put = write(input.writing, page.constData() + written,
                              static_cast<std::size_t>(page.size() - written));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += put;
  }
  input.closeWriting();
  (void)output.readAll();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  // SIGKILL would be the hard limit, a second of processor time later: the held signal reached it.
  EXPECT_EQ(endingOf(status), "killed by SIGXCPU");
}

// The Qt messages of this process while it lives.
class CapturedMessages {
 public:
  CapturedMessages() { previous_ = qInstallMessageHandler(&keep); }
  ~CapturedMessages() { qInstallMessageHandler(previous_); }
  CapturedMessages(const CapturedMessages&) = delete;
  CapturedMessages& operator=(const CapturedMessages&) = delete;

  static std::vector<std::pair<QtMsgType, QString>>& messages() {
    static std::vector<std::pair<QtMsgType, QString>> kept;
    return kept;
  }

 private:
  static void keep(QtMsgType type, const QMessageLogContext&, const QString& text) {
    messages().emplace_back(type, text);
  }
  QtMessageHandler previous_ = nullptr;
};

// A parser that a signal ends is refused as a page that cannot be parsed, and the signal is
// logged as a warning, so that one killed by its own filter (a call missing from its list) is not
// taken for a bad page; nothing of the page is logged. A parser that exits with an error says
// nothing: that is a page it could not read.
TEST(ParserProcess, ASignalThatEndsTheParserIsLoggedAsAWarningWithoutThePage) {
  const struct {
    const char* script;
    const char* logged;  // nullptr: nothing
  } rows[] = {
      {"kill -SYS $$", "signal 31 (SIGSYS)"},
      {"kill -SEGV $$", "signal 11 (SIGSEGV)"},
      {"kill -ABRT $$", "signal 6 (SIGABRT)"},
      {"exit 1", nullptr},
  };
  const QByteArray page = "<p>account 12-3456-7 of Anna</p>";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    // A parser of its own that reads the page and then ends as the row says.
    const QString program = folder.filePath(QStringLiteral("parser"));
    QFile::remove(program);
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("#!/bin/sh\n/bin/cat >/dev/null\n") + row.script + '\n');
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    CapturedMessages::messages().clear();
    std::expected<QByteArray, const char*> parsed = std::unexpected("not run");
    {
      const CapturedMessages captured;
      parsed = html::runParserProgram(QFile::encodeName(program).toStdString(), page,
                                      std::chrono::minutes(2));
    }
    ASSERT_FALSE(parsed.has_value());
    EXPECT_STREQ(parsed.error(), html::kRefusedUnparsed);
    const auto& messages = CapturedMessages::messages();
    if (row.logged == nullptr) {
      EXPECT_TRUE(messages.empty()) << messages.front().second.toStdString();
      continue;
    }
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages.front().first, QtWarningMsg);
    EXPECT_TRUE(messages.front().second.contains(QLatin1String(row.logged)))
        << messages.front().second.toStdString();
    EXPECT_FALSE(messages.front().second.contains(QLatin1String("12-3456-7")));
  }
}

}  // namespace
}  // namespace rododez::testing::parser_process
