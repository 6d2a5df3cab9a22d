# Fails when ./scripts/run does not carry into the demo's folder a file the program loads from its
# own folder: the program finds its engine, its network library and its page parser only beside
# itself, so one left behind breaks the demo (the identity-provider login cannot read a page).
#
#   cmake -DSOURCE_DIR=<checkout> -DENGINE_LIBRARY=<file name> -P demo_folder_check.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT ENGINE_LIBRARY)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<checkout> -DENGINE_LIBRARY=<name> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

# The names as the program spells them.
function(constant_value file name out)
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${name} = \"[^\"]+\"")
  if(NOT lines)
    message(FATAL_ERROR "${file} no longer defines ${name}")
  endif()
  string(REGEX REPLACE ".*${name} = \"([^\"]+)\".*" "\\1" value "${lines}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
constant_value(src/platform/http_client.h kNetworkLibraryName network_library)
constant_value(src/html/compact_tree.h kParserProgram parser_program)

# The names of the loop's line, "for file in …; do".
file(STRINGS "${SOURCE_DIR}/scripts/run" loop REGEX "^for file in [^;]*; do$")
string(REGEX MATCH "^for file in [A-Za-z0-9_. ]+" names "${loop}")
if(NOT names)
  message(FATAL_ERROR "scripts/run no longer lists the files it carries into the demo's folder")
endif()
string(REGEX REPLACE "^for file in " "" names "${names}")
string(STRIP "${names}" names)
string(REPLACE " " ";" carried "${names}")

set(missing 0)
foreach(needed rododez ${ENGINE_LIBRARY} ${network_library} ${parser_program})
  if(NOT needed IN_LIST carried)
    message(SEND_ERROR "scripts/run does not carry ${needed} into the demo's folder")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
if(missing GREATER 0)
  message(FATAL_ERROR "the demo's folder would lack ${missing} file(s) the program loads beside itself")
endif()
message(STATUS "the demo's folder gets: ${carried}")
