// The coverage report of the fuzzing build's libraries for every program that is not fuzzed (the
// sanitized tests of the same build tree): it does nothing. The fuzz programs link
// afl_coverage.cpp directly, so the linker never takes this one from its archive for them.

extern "C" {

__attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {}

}  // extern "C"
