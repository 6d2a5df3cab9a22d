#pragma once
// A full disk for as long as it lives: this process may not write past `bytes` in any file, and a
// write that would is cut short or fails (EFBIG) instead of killing the process. Unlike a folder
// without write rights, this stops root too, and the limit can be raised again without privileges.

#include <sys/resource.h>

#include <csignal>

namespace rododez::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignoring_ = sigaction(SIGXFSZ, &ignore, &savedAction_) == 0;
    limited_ = ignoring_ && getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    if (!limited_) return;
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    limited_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    if (limited_) setrlimit(RLIMIT_FSIZE, &saved_);
    if (ignoring_) sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // False when the limit could not be set (the test cannot show anything then).
  [[nodiscard]] bool active() const { return limited_; }

 private:
  rlimit saved_{};
  struct sigaction savedAction_ {};
  bool ignoring_ = false;
  bool limited_ = false;
};

}  // namespace rododez::testing
