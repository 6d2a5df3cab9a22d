# Unity builds: a target's sources are compiled a batch at a time, each batch as one unit that
# includes them. Every unit of a target parses the same headers and instantiates the same
# templates (FlatBuffers' verifier and builder, QCoro's tasks, Qt's containers) and writes their
# code and debug information again; a batch does so once. Measured cold, six units of the
# generated event code cost 58 CPU-seconds apart and 24 as one.
#
#   rododez_unity(<target> [BATCH <sources per unit>] [SKIP <source>...])
#
# BATCH (16 by default) keeps units small enough that a change recompiles no more than a batch,
# while the headers every unit parses again are parsed half as often as with eight (measured side
# by side, in CPU seconds: bridge 37 → 26, kit 31 → 16, the events 78 → 61). SKIP leaves sources
# out, each compiled on its own: a source whose file-local names (anonymous namespace, `static`,
# `using namespace`) would clash with another's in the same batch.
#
# RODODEZ_UNITY_BUILD=OFF compiles every source on its own again (to check that each one includes
# what it uses, or to find which source a compile error comes from).
option(RODODEZ_UNITY_BUILD "Compile the sources of the larger targets in batches" ON)

function(rododez_unity target)
  if(NOT RODODEZ_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(ARG "" "BATCH" "SKIP" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH 16)
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
  if(ARG_SKIP)
    list(TRANSFORM ARG_SKIP PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    set_source_files_properties(${ARG_SKIP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # Inside a batch every source is an included file, so GCC takes a type of a source's anonymous
  # namespace that a coroutine frame or a member uses for one declared in a header. It is not:
  # each source's file-local types stay its own.
  target_compile_options(${target} PRIVATE
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endfunction()
