/*
 * Scans the process's own memory, through /proc/self/maps and /proc/self/mem, for a secret known
 * only in masked form. `findInOwnMemory` lists the mappings worth reading, copies each in
 * overlapping chunks into a buffer of its own, looks for the secret's first byte and lets
 * `matches` compare the rest under the mask. Each hit is recorded with starred-out context, which
 * `describe` turns into text for a test's failure message. `containsSecret` makes the same masked
 * comparison on a Qt string.
 */
#include "fakes/memory_search.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rododez::testing {
namespace {

// 4 MiB, or 4194304 bytes, are read at a time; `kContext` is the number of bytes shown on each
// side of a hit.
constexpr std::size_t kChunk = std::size_t{4} << 20;
constexpr std::size_t kContext = 24;
// Larger mappings are reservations, not data: AddressSanitizer's shadow and its allocator's
// reserve span terabytes that are never written. No heap arena of a test comes near this.
constexpr std::uintptr_t kLargestMapping = std::uintptr_t{1} << 32;

// `end` is the first address past the mapping, as in /proc/self/maps.
struct Mapping {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  std::string line;
};

// Readable mappings without a backing file: "[heap]", "[stack]", anonymous ones.
std::vector<Mapping> searchableMappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields, path);
    // The path is padded with spaces after the inode. For an anonymous mapping nothing but padding
    // is left, and the erase then empties the string.
    path.erase(0, path.find_first_not_of(' '));
    if (permissions.empty() || permissions[0] != 'r') continue;
    const bool anonymous =
        path.empty() || path == "[heap]" || path == "[stack]" || path.starts_with("[anon");
    if (!anonymous) continue;
    const auto dash = range.find('-');
    Mapping mapping;
    mapping.begin = std::stoull(range.substr(0, dash), nullptr, 16);
    mapping.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    mapping.line = line;
    if (mapping.end - mapping.begin > kLargestMapping) continue;
    mappings.push_back(std::move(mapping));
  }
  return mappings;
}

// The caller must have checked that `size` bytes, or twice that for UTF-16, are readable at `at`.
// Memory is masked for the comparison rather than the secret unmasked, so no clear copy arises
// here. In little-endian UTF-16 an ASCII character is its byte and then a zero: "1" is 0x31 0x00.
bool matches(const unsigned char* at, const unsigned char* maskedBytes, std::size_t size,
             bool utf16) {
  const std::size_t step = utf16 ? 2 : 1;
  for (std::size_t i = 0; i < size; ++i) {
    if ((at[i * step] ^ kSecretMask) != maskedBytes[i]) return false;
    if (utf16 && at[i * step + 1] != 0) return false;
  }
  return true;
}

// `secretBytes` is the length in memory, so both bytes of a UTF-16 character are starred. The
// context is cut at the chunk's edges: a 4-byte hit at 100 shows bytes 76 to 127, one at 10 starts
// at byte 0.
std::string contextAround(const unsigned char* chunk, std::size_t length, std::size_t at,
                          std::size_t secretBytes) {
  std::string text;
  const std::size_t from = at > kContext ? at - kContext : 0;
  const std::size_t to = std::min(length, at + secretBytes + kContext);
  for (std::size_t i = from; i < to; ++i) {
    const bool inSecret = i >= at && i < at + secretBytes;
    const unsigned char c = chunk[i];
    if (inSecret) {
      text += '*';
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      text += '.';
    }
  }
  return text;
}

}  // namespace

std::vector<MemoryFinding> findInOwnMemory(const unsigned char* maskedBytes, std::size_t size) {
  std::vector<MemoryFinding> findings;
  // This also keeps the read of `maskedBytes[0]` below within bounds.
  if (size == 0) return findings;
  // The search's own buffer is a mapping of its own, left out of the search and cleared after.
  void* buffer = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (buffer == MAP_FAILED) return findings;
  auto* chunk = static_cast<unsigned char*>(buffer);
  const auto own = reinterpret_cast<std::uintptr_t>(buffer);
  const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (memory < 0) {
    munmap(buffer, kChunk);
    return findings;
  }
  // The UTF-16 form is the longer of the two, so it sets how far chunks overlap.
  const std::size_t longest = size * 2;
  for (const Mapping& mapping : searchableMappings()) {
    if (mapping.begin <= own && own < mapping.end) continue;
    std::uintptr_t from = mapping.begin;
    while (from < mapping.end) {
      const std::size_t wanted = std::min<std::size_t>(kChunk, mapping.end - from);
      const ssize_t got = pread(memory, chunk, wanted, static_cast<off_t>(from));
      // Reading through the file makes an unreadable or vanished page a failed read instead of a
      // crash; the search goes on with the next mapping.
      if (got <= 0) break;
      const auto length = static_cast<std::size_t>(got);
      // Only this one byte is unmasked. It begins both encodings, so one memchr pass finds the
      // candidates for either.
      const auto first = static_cast<unsigned char>(maskedBytes[0] ^ kSecretMask);
      for (const unsigned char* at = chunk; at < chunk + length;) {
        const auto* hit = static_cast<const unsigned char*>(
            std::memchr(at, first, static_cast<std::size_t>(chunk + length - at)));
        if (hit == nullptr) break;
        const auto offset = static_cast<std::size_t>(hit - chunk);
        for (const bool utf16 : {false, true}) {
          const std::size_t bytes = utf16 ? size * 2 : size;
          // A candidate running past the chunk is skipped here and met whole in the next chunk, if
          // the mapping goes on.
          if (offset + bytes > length) continue;
          if (!matches(hit, maskedBytes, size, utf16)) continue;
          findings.push_back({mapping.line, static_cast<std::size_t>(from - mapping.begin) + offset,
                              utf16, contextAround(chunk, length, offset, bytes)});
        }
        // Moves on by one byte, not by the secret's length, so that overlapping candidates are
        // tried too.
        at = hit + 1;
      }
      if (length < wanted) break;
      // Chunks overlap so that a copy across their border is found too.
      from += length > longest ? length - longest : length;
    }
  }
  close(memory);
  std::memset(chunk, 0, kChunk);
  munmap(buffer, kChunk);
  return findings;
}

// The bound is written as a sum because `length - size` would wrap around for a text shorter than
// the secret. A secret of size 0 counts as held by any text, even an empty one.
bool containsSecret(QStringView text, const unsigned char* maskedBytes, std::size_t size) {
  const auto length = static_cast<std::size_t>(text.size());
  for (std::size_t at = 0; at + size <= length; ++at) {
    bool same = true;
    for (std::size_t i = 0; i < size && same; ++i) {
      same = text[static_cast<qsizetype>(at + i)].unicode() == (maskedBytes[i] ^ kSecretMask);
    }
    if (same) return true;
  }
  return false;
}

// Gives two lines for each finding, the place and then the context, and an empty string for no
// findings.
std::string describe(const std::vector<MemoryFinding>& findings) {
  std::string text;
  for (const MemoryFinding& finding : findings) {
    text += (finding.utf16 ? "UTF-16 at +" : "UTF-8 at +") + std::to_string(finding.offset) +
            " of " + finding.mapping + "\n    " + finding.context + "\n";
  }
  return text;
}

}  // namespace rododez::testing
