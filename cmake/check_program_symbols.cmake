# SPDX-License-Identifier: MIT
# Run before a program links (cmake -P): fails when the program's objects
# and libraries (INPUTS) need a symbol that neither they nor the C library
# and libgcc.a (PROVIDERS) define. Such a symbol would have to come from
# libstdc++ or libgcc_s, which the programs do not link: the message names
# each one, demangled, with the input that needs it.
cmake_minimum_required(VERSION 3.25)
set(defined)
foreach(file IN LISTS INPUTS PROVIDERS)
  execute_process(COMMAND ${NM} -P --defined-only ${file} OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z] " symbols "${listing}")
  foreach(line IN LISTS symbols)
    string(REGEX REPLACE "^\n?([^ ]+) .*" "\\1" symbol "${line}")
    list(APPEND defined ${symbol})
  endforeach()
endforeach()
# What the linker itself defines, and the compiler's start files.
list(APPEND defined _GLOBAL_OFFSET_TABLE_ _DYNAMIC __ehdr_start __executable_start __dso_handle _etext etext
  _edata edata _end end __bss_start __init_array_start __init_array_end __fini_array_start __fini_array_end
  __preinit_array_start __preinit_array_end)
list(REMOVE_DUPLICATES defined)

set(needed)
foreach(file IN LISTS INPUTS)
  execute_process(COMMAND ${NM} -P -u ${file} OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)[^ \n]+ U" symbols "${listing}")
  foreach(line IN LISTS symbols)
    string(REGEX REPLACE "^\n?([^ ]+) U$" "\\1" symbol "${line}")
    if(NOT symbol IN_LIST defined AND NOT symbol MATCHES "^__(start|stop)_")
      get_filename_component(input ${file} NAME)
      list(APPEND needed "${symbol} (${input})")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES needed)

if(needed)
  set(lines)
  foreach(entry IN LISTS needed)
    string(REGEX REPLACE " \\(.*" "" symbol "${entry}")
    string(REGEX REPLACE ".* \\(" "(" input "${entry}")
    execute_process(COMMAND ${CXXFILT} ${symbol} OUTPUT_VARIABLE readable OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(NOT readable)
      set(readable ${symbol})
    endif()
    string(APPEND lines "\n  ${readable} ${input}")
  endforeach()
  message(FATAL_ERROR "${PROGRAM} needs symbols that only libstdc++ or libgcc_s define; the system's code "
    "must use header-only C++ and the C library alone:${lines}")
endif()
