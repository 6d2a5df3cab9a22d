#pragma once
// The page parser's wall-clock deadline in the test programs that read pages.

#include <chrono>

#include "fakes/event_loop.h"
#include "html/html_tree.h"
#include "html/parser_process.h"

namespace rododez::testing {

// The deadline tests of ordinary pages read under: the program's own, times the tree's factor. A
// sanitized parser needs several times the processor time for the same page, and on a busy machine
// the program's deadline then ended the reading of an ordinary page ("The page takes too long to
// read") before its parser had had its time; the tests of the deadline itself set the program's.
inline std::chrono::milliseconds testParseDeadline() { return scaledWait(html::kParseDeadline); }

// Called once by the main() of every test program that reads pages, before any test runs.
inline void scaleParseDeadline() { html::setParseDeadlineForTesting(testParseDeadline()); }

// Sets the deadline while it lives and gives back the tests' own (testParseDeadline) after.
class ParseDeadlineFor {
 public:
  explicit ParseDeadlineFor(std::chrono::milliseconds deadline) {
    html::setParseDeadlineForTesting(deadline);
  }
  ~ParseDeadlineFor() { scaleParseDeadline(); }
  ParseDeadlineFor(const ParseDeadlineFor&) = delete;
  ParseDeadlineFor& operator=(const ParseDeadlineFor&) = delete;
};

}  // namespace rododez::testing
