#pragma once

// What the page parser program (rododez_html_parser) does to itself before it reads a page. It
// parses pages built by whoever controls a server, with a parser written in C: should a page take
// control of it, the process must be able to do nothing but what parsing needs.

namespace rododez::html {

// Unblocks every signal and gives back the default action to every signal that arrived ignored:
// both survive the start of a program, and either would keep SIGXCPU from ending a parse at the
// soft processor-time limit.
void releaseInheritedSignals();

// Sets no-new-privileges and a system-call allow-list of what reading the page (standard input),
// parsing it (memory) and writing the tree (standard output, standard error) take; any other call
// ends the process with SIGSYS. Gives false when the filter could not be set, and the page must
// then not be read.
bool confineParser();

}  // namespace rododez::html
