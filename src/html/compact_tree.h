#pragma once

// The form in which the page parser (rododez_html_parser, a program of its own) hands a parsed
// page back: plain C++ on both sides, since the parser links nothing but gumbo.
//
// All numbers are 32-bit unsigned in the machine's own byte order (both ends run on the same
// machine). After the magic and the node count come the nodes in document order, each its kind
// first:
//   element: one past the index of its last descendant, the lower-case tag name (length, bytes),
//            the attribute count, each attribute's name and value (length, bytes each), and the
//            source offsets between its start tag and its end tag (both kNoOffset when it has no
//            end tag in the source);
//   text:    its characters (length, bytes).
// The root is the html element. Comments and the doctype are left out: no reader looks at them.

#include <cstddef>
#include <cstdint>

namespace rododez::html::compact {

inline constexpr std::uint32_t kMagic = 0x48'5A'44'52u;  // "RDZH" read as little-endian bytes
inline constexpr std::uint8_t kElement = 1;
inline constexpr std::uint8_t kText = 2;
inline constexpr std::uint32_t kNoOffset = 0xFFFF'FFFFu;

// Pages from a server are parsed only within these bounds. Real pages stay far below them (a form
// page is tens of kilobytes and a few dozen levels deep).
inline constexpr std::size_t kMaxInputBytes = std::size_t(1) << 20;
inline constexpr int kMaxDepth = 256;
// What a page may grow into: the tree handed back, its number of nodes, and the memory the parser
// takes for it. The parser copies formatting elements again and again for some markup, so a small
// page can ask for far more than its size.
inline constexpr std::size_t kMaxOutputBytes = std::size_t(16) << 20;
inline constexpr std::uint32_t kMaxNodes = std::uint32_t(1) << 19;
inline constexpr std::size_t kMaxParserMemory = std::size_t(96) << 20;

// How the parser program ends, besides 0 (the tree is on its output).
inline constexpr int kExitTooLarge = 3;
inline constexpr int kExitTooDeep = 4;

// Limits the parser program runs under: processor time (seconds) and address space.
inline constexpr unsigned kCpuSeconds = 2;
inline constexpr std::size_t kAddressSpaceBytes = std::size_t(256) << 20;
// The parser program's name, beside the executable.
inline constexpr const char* kParserProgram = "rododez_html_parser";

}  // namespace rododez::html::compact
