# One switch for a sanitized build of everything (program, stand-in engine, tests):
#   -DRODODEZ_SANITIZE=address,undefined   AddressSanitizer with leak checking, and
#                                          UndefinedBehaviorSanitizer stopping at the first error
#   -DRODODEZ_SANITIZE=thread              ThreadSanitizer
# Sanitized code is built with light optimisation and light debug information, which keeps the
# build and the run short while reports still name functions and lines. Use a build folder of its
# own for each variant.
set(RODODEZ_SANITIZE "" CACHE STRING "Sanitizers for the whole build: empty, address,undefined or thread")
set_property(CACHE RODODEZ_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(RODODEZ_SANITIZE STREQUAL "")
  return()
elseif(RODODEZ_SANITIZE STREQUAL "address,undefined")
  set(rododez_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  set(rododez_sanitize_warnings)
elseif(RODODEZ_SANITIZE STREQUAL "thread")
  set(rododez_sanitize_flags -fsanitize=thread)
  # GCC warns that it cannot see standalone fences; the code we own uses none.
  set(rododez_sanitize_warnings -Wno-tsan)
else()
  message(FATAL_ERROR "RODODEZ_SANITIZE must be empty, \"address,undefined\" or \"thread\", not "
                      "\"${RODODEZ_SANITIZE}\"")
endif()

# Every target, since a report is only as good as the code that was instrumented. The options come
# after the build type's own flags, so -O1 -g1 win over them.
# The instrumentation hides initialisations from GCC's flow analysis, which then reports
# uninitialised values in the standard library that the unsanitized build does not see.
add_compile_options(${rododez_sanitize_flags} -fno-omit-frame-pointer -O1 -g1
                    -Wno-maybe-uninitialized ${rododez_sanitize_warnings})
add_link_options(${rododez_sanitize_flags})
