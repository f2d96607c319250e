# SPDX-License-Identifier: MIT
# The layer rule: which folder's files may include which headers.
#
#   platform  <-  textio  <-  lifetime  <-  console, lookup  <-  counter
#
# A layer includes its own headers, and of the layers beneath it the public
# ones only: a header named *_internal.h belongs to its own folder. Of the
# platform a layer sees the contract, the headers at platform/'s root, and never an
# implementation's headers. An implementation (a folder of platform/)
# includes the headers at platform/'s root and its own folder's, never a
# layer. Every include names its folder. The folders above the runtime
# (tests, benchmarks, fuzzers) may look into any of it.
#
# Both the configuration (cmake/layers.cmake) and the suite
# (cmake/check_layers.cmake) apply this rule, to every file of the folders.

set(COUNTL_LAYERS textio lifetime console lookup counter)
set(COUNTL_LAYER_MAY_USE_textio platform)
set(COUNTL_LAYER_MAY_USE_lifetime textio platform)
set(COUNTL_LAYER_MAY_USE_console textio platform)
set(COUNTL_LAYER_MAY_USE_lookup lifetime textio platform)
set(COUNTL_LAYER_MAY_USE_counter console lookup lifetime textio platform)

# The folders a project include may start with; an angle include of any
# other first folder is the system's.
set(COUNTL_PROJECT_FOLDERS platform ${COUNTL_LAYERS} tests bench fuzz)
set(COUNTL_RULED_SOURCE "\\.(h|hpp|c|cc|cpp|inc|S|s)$")

# countl_include_fault(FILE header OUT var): sets var to why the file (a
# path relative to the source root) may not include header, or to "".
function(countl_include_fault)
  cmake_parse_arguments(arg "" "FILE;HEADER;OUT" "" ${ARGN})
  set(fault "")
  string(REPLACE "/" ";" parts "${arg_FILE}")
  list(GET parts 0 folder)
  string(FIND "${arg_HEADER}" "/" slash)
  if(slash EQUAL -1)
    set(fault "names no folder (write \"${folder}/...\" for the folder's own headers)")
  else()
    string(SUBSTRING "${arg_HEADER}" 0 ${slash} used)
    math(EXPR rest "${slash} + 1")
    string(SUBSTRING "${arg_HEADER}" ${rest} -1 inside)
    if(folder STREQUAL "platform")
      list(LENGTH parts depth)
      if(depth GREATER 2)
        list(GET parts 1 implementation)
        set(own "${implementation}/")
      else()
        set(own "")
      endif()
      if(NOT used STREQUAL "platform")
        set(fault "the platform includes no layer, only platform/platform.h and its own folder")
      elseif(inside MATCHES "/" AND (own STREQUAL "" OR NOT inside MATCHES "^${own}"))
        set(fault "only the platform's root headers and its own folder (platform/${own}) are open to it")
      endif()
    elseif(used STREQUAL folder)
      # Its own headers, internal ones too.
    elseif(used STREQUAL "platform")
      if(NOT inside MATCHES "^[^/]+\\.h$")
        set(fault "a layer sees only the platform's contract, the headers at platform/'s root")
      endif()
    elseif(NOT used IN_LIST COUNTL_LAYER_MAY_USE_${folder})
      string(REPLACE ";" ", " allowed "${COUNTL_LAYER_MAY_USE_${folder}}")
      set(fault "the ${folder} layer may use only ${allowed}")
    elseif(inside MATCHES "_internal\\.h$")
      set(fault "the header is internal to ${used}")
    endif()
  endif()
  set(${arg_OUT} "${fault}" PARENT_SCOPE)
endfunction()

# countl_check_file(ROOT dir FILE path OUT var): appends to the list var one
# line for every include of the file that breaks the rule. Files outside
# the runtime's folders, and files that are no source, are not ruled.
function(countl_check_file)
  cmake_parse_arguments(arg "" "ROOT;FILE;OUT" "" ${ARGN})
  set(faults ${${arg_OUT}})
  string(REPLACE "/" ";" parts "${arg_FILE}")
  list(GET parts 0 folder)
  if((folder STREQUAL "platform" OR folder IN_LIST COUNTL_LAYERS) AND arg_FILE MATCHES "${COUNTL_RULED_SOURCE}")
    file(STRINGS "${arg_ROOT}/${arg_FILE}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_1}")
      elseif(line MATCHES "include[ \t]*<([^/>]+)/([^>]*)>" AND CMAKE_MATCH_1 IN_LIST COUNTL_PROJECT_FOLDERS)
        set(header "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      else()
        continue()
      endif()
      countl_include_fault(FILE "${arg_FILE}" HEADER "${header}" OUT fault)
      if(NOT fault STREQUAL "")
        list(APPEND faults "${arg_FILE} includes \"${header}\": ${fault}")
      endif()
    endforeach()
  endif()
  set(${arg_OUT} ${faults} PARENT_SCOPE)
endfunction()

# countl_runtime_files(ROOT dir OUT var [WATCH]): every file of the
# runtime's folders (platform/ and the layers), relative to dir. WATCH has
# the build look again, and configure again when a file comes or goes.
function(countl_runtime_files)
  cmake_parse_arguments(arg "WATCH" "ROOT;OUT" "" ${ARGN})
  set(patterns platform ${COUNTL_LAYERS})
  list(TRANSFORM patterns PREPEND "${arg_ROOT}/")
  list(TRANSFORM patterns APPEND "/*")
  set(watch "")
  if(arg_WATCH)
    set(watch CONFIGURE_DEPENDS)
  endif()
  file(GLOB_RECURSE files ${watch} LIST_DIRECTORIES false RELATIVE ${arg_ROOT} ${patterns})
  set(${arg_OUT} ${files} PARENT_SCOPE)
endfunction()

# countl_stop_on_faults(faults...): stops with every fault, one a line.
function(countl_stop_on_faults)
  if(ARGN)
    list(JOIN ARGN "\n  " report)
    message(FATAL_ERROR "includes that break the layer rule:\n  ${report}")
  endif()
endfunction()
