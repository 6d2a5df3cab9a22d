# Fails when a module under src/ includes a header of a module it does not build on: one above it
# or beside it in the layering below. Every library puts src/ on its users' include path, so such
# an include would compile unnoticed; this check is what keeps the layers apart.
#
#   cmake -DSOURCE_DIR=<checkout>/src -P check_module_includes.cmake
#
# A module may include its own headers and those of the modules listed for it (with theirs,
# already spelt out). A new module gets a line here.
cmake_minimum_required(VERSION 3.25)

set(layers
  "platform:"
  "events:"
  "html:platform"
  "l10n:"
  "config:"
  "bridge:platform events"
  "domain:platform events bridge"
  "kit:platform l10n"
  "framework:platform l10n kit"
  "shell:platform events bridge l10n config kit framework"
  "account:platform events bridge domain l10n config kit framework shell"
  "transactions:platform events bridge l10n config kit framework shell"
  "idp:platform events bridge domain html l10n config kit framework shell"
  "onboarding:platform events bridge domain html l10n config kit framework shell"
  "app:platform events bridge domain html l10n config kit framework shell account transactions idp onboarding")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src folder> -P check_module_includes.cmake")
endif()

set(modules)
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 module)
  list(LENGTH parts count)
  set(allowed_${module})
  if(count GREATER 1)
    list(GET parts 1 allowed)
    string(REPLACE " " ";" allowed_${module} "${allowed}")
  endif()
  list(APPEND modules ${module})
endforeach()

file(GLOB module_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
foreach(folder IN LISTS module_folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/${folder}" AND NOT folder IN_LIST modules)
    message(FATAL_ERROR "src/${folder} is not in the module layering of ${CMAKE_CURRENT_LIST_FILE}")
  endif()
endforeach()

set(violations 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp"
     "${SOURCE_DIR}/*.in")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" module "${source}")
  file(STRINGS "${SOURCE_DIR}/${source}" includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_0-9]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_0-9]+)/.*" "\\1" target "${line}")
    if(target STREQUAL module OR NOT target IN_LIST modules OR target IN_LIST allowed_${module})
      continue()
    endif()
    string(STRIP "${line}" line)
    message(SEND_ERROR "src/${source}: ${line}: ${module} does not build on ${target} "
                       "(it may include: ${allowed_${module}})")
    math(EXPR violations "${violations} + 1")
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) across the module layering")
endif()
list(LENGTH sources checked)
message(STATUS "module layering holds in ${checked} sources")
