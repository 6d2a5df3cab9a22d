#include "html/parser_confinement.h"

#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>

namespace rododez::html {

void releaseInheritedSignals() {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0) continue;  // the C library's own, or no signal
    if ((action.sa_flags & SA_SIGINFO) != 0 || action.sa_handler != SIG_IGN) continue;
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

scmp_arg_cmp argumentIs(unsigned index, std::uint64_t value) {
  return {.arg = index, .op = SCMP_CMP_EQ, .datum_a = value, .datum_b = 0};
}

scmp_arg_cmp argumentLacks(unsigned index, std::uint64_t bits) {
  return {.arg = index, .op = SCMP_CMP_MASKED_EQ, .datum_a = bits, .datum_b = 0};
}

}  // namespace

bool confineParser() {
  // Refused calls end the process rather than fail: code that has taken over the parser gets no
  // second try and learns nothing from an error, and the program sees a parser killed by SIGSYS,
  // which refuses the page, instead of one that goes on with a call it counted on failed.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (filter == nullptr) return false;
  bool set = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
  const auto allow = [&set, filter](int call, std::initializer_list<scmp_arg_cmp> arguments = {}) {
    set = set &&
          seccomp_rule_add_array(filter, SCMP_ACT_ALLOW, call,
                                 static_cast<unsigned>(arguments.size()), arguments.begin()) == 0;
  };
  // The page comes on standard input; the tree goes to standard output, and what the C library
  // says when gumbo fails an assertion to standard error. Nothing else is open.
  allow(SCMP_SYS(read), {argumentIs(0, STDIN_FILENO)});
  allow(SCMP_SYS(write), {argumentIs(0, STDOUT_FILENO)});
  allow(SCMP_SYS(write), {argumentIs(0, STDERR_FILENO)});
  // Memory for the page, gumbo's tree and the compact one; never memory that can run code.
  allow(SCMP_SYS(brk));
  allow(SCMP_SYS(mmap), {argumentLacks(2, PROT_EXEC)});
  allow(SCMP_SYS(mremap));
  allow(SCMP_SYS(munmap));
  allow(SCMP_SYS(madvise));
  // The end: the tree written or the page refused, or a failed assertion's abort, which raises
  // SIGABRT at this process only.
  allow(SCMP_SYS(exit_group));
  allow(SCMP_SYS(exit));
  allow(SCMP_SYS(rt_sigprocmask));
  allow(SCMP_SYS(getpid));
  allow(SCMP_SYS(gettid));
  allow(SCMP_SYS(tgkill), {argumentIs(0, static_cast<std::uint64_t>(getpid())),
                           argumentIs(2, static_cast<std::uint64_t>(SIGABRT))});
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' runtime asks for the thread's signal stack as the process ends or aborts. Only
  // their builds allow it; a sanitizer's report on the parser reads files and is cut short at the
  // first (the parser is killed, and the page refused, just the same).
  allow(SCMP_SYS(sigaltstack));
#endif
  set = set && seccomp_load(filter) == 0;
  seccomp_release(filter);
  return set;
}

}  // namespace rododez::html
