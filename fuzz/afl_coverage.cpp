// Edge coverage for AFL++ from GCC's own instrumentation: built with -fsanitize-coverage=trace-pc,
// the program's code calls this function at the start of every basic block. Each pair of
// consecutive blocks marks one byte of AFL++'s coverage map, as AFL++'s own instrumentation does.
// Locations are taken relative to this function, so they stay the same whatever address the
// executable is loaded at (the program's libraries are linked in statically).

#include <cstdint>

extern "C" {

extern std::uint8_t* __afl_area_ptr;

__attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  static thread_local std::uintptr_t previous = 0;
  const auto base = reinterpret_cast<std::uintptr_t>(&__sanitizer_cov_trace_pc);
  std::uintptr_t location = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - base;
  location = ((location ^ (location >> 12)) * 0x9E3779B1u) & 0xFFFFu;
  __afl_area_ptr[location ^ previous]++;
  previous = location >> 1;
}

}  // extern "C"
