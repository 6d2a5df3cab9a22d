#pragma once

// Running the page parser program (rododez_html_parser) over one page: parseHtml and HtmlTree run
// the one beside the executable; the tests run this with programs of their own to see what a
// parser is started with.

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace rododez::html {

// Why a page is refused (the text of HtmlRefused).
inline constexpr const char* kRefusedTooLarge = "The page is too large to read";
inline constexpr const char* kRefusedTooDeep = "The page nests its elements too deeply to read";
inline constexpr const char* kRefusedTooLong = "The page takes too long to read";
inline constexpr const char* kRefusedUnparsed = "The page cannot be parsed";

// How long a parse may take in all, waiting included: the parser's processor time is bounded by its
// own limit; this ends one that waits on something instead.
inline constexpr std::chrono::seconds kParseDeadline(5);

// How much of what the parser writes on its standard error is kept; the rest is read and dropped.
inline constexpr std::size_t kMaxParserDiagnosticBytes = 4096;

// Runs `program` with `input` on its standard input and gives what it wrote on its standard
// output once it ended well, or why the page is refused. The program starts with no environment,
// no signal blocked or ignored, and nothing open but its input, its output and an error pipe of its
// own, which is read as it runs so that it never fills, and kept only up to
// kMaxParserDiagnosticBytes. It is killed at `deadline` (or when its output grows past the
// largest tree), and waited for: no process outlives the call.
std::expected<QByteArray, const char*> runParserProgram(const std::string& program,
                                                        QByteArrayView input,
                                                        std::chrono::milliseconds deadline);

}  // namespace rododez::html
