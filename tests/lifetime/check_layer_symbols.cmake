# SPDX-License-Identifier: MIT
# Every part of the runtime links downwards only: each symbol a layer's
# library leaves undefined is defined by the library itself, by a layer the
# layer rule lets it use (cmake/layer_rule.cmake), by the platform
# implementation or by the C and C++ libraries. The program's composition
# is held to the counter's list, the implementation to the C library. A call upward (lifetime naming a table only
# the composition defines) would link in a program and still be wrong.
#
#   cmake -DNM=nm -DCXX=c++ -DPLATFORM=libplatform.a -Dtextio=libtextio.a
#         -Dlifetime=... -Dconsole=... -Dlookup=... -Dcomposition=a.o|b.o
#         -P check_layer_symbols.cmake
#
# A part is given as its files, separated by "|".
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/layer_rule.cmake)

foreach(needed NM CXX PLATFORM textio lifetime console lookup composition)
  if(NOT ${needed})
    message(FATAL_ERROR "give -D${needed}=...")
  endif()
endforeach()

# symbols_of(var files... [UNDEFINED] [DYNAMIC]): the names nm lists for the
# files, defined ones unless UNDEFINED. Weak references count as undefined.
function(symbols_of out)
  cmake_parse_arguments(arg "UNDEFINED;DYNAMIC" "" "FILES" ${ARGN})
  set(options --defined-only)
  if(arg_UNDEFINED)
    set(options --undefined-only)
  endif()
  if(arg_DYNAMIC)
    list(APPEND options -D)
  endif()
  execute_process(COMMAND ${NM} ${options} --format=posix ${arg_FILES}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "nm ${arg_FILES}: ${why}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n:]+ [A-Za-z]" entries "${listing}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n?([^ ]+) .*$" "\\1" name "${entry}")
    # Versioned names of the shared C library (memcpy@@GLIBC_2.14) count
    # by their plain name.
    string(REGEX REPLACE "@.*$" "" name "${name}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The C and C++ libraries as the compiler finds them; those it does not
# know are left out (the sanitizers' libraries in a build without them).
set(toolchain_shared "")
set(toolchain_static "")
foreach(library libc.so.6 libm.so.6 libstdc++.so libgcc_s.so.1 libasan.so libubsan.so)
  execute_process(COMMAND ${CXX} -print-file-name=${library} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    list(APPEND toolchain_shared "${path}")
  endif()
endforeach()
foreach(library libc_nonshared.a libgcc.a)
  execute_process(COMMAND ${CXX} -print-file-name=${library} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    list(APPEND toolchain_static "${path}")
  endif()
endforeach()
if(NOT toolchain_shared)
  message(FATAL_ERROR "${CXX} names no C library")
endif()
symbols_of(toolchain DYNAMIC FILES ${toolchain_shared})
if(toolchain_static)
  symbols_of(toolchain_archives FILES ${toolchain_static})
  list(APPEND toolchain ${toolchain_archives})
endif()
# What the static linker itself provides.
list(APPEND toolchain _GLOBAL_OFFSET_TABLE_ _DYNAMIC __dso_handle)

# The platform implementation stands on the C library alone.
set(platform "${PLATFORM}")
set(parts platform textio lifetime console lookup composition)
set(COUNTL_LAYER_MAY_USE_platform "")
set(COUNTL_LAYER_MAY_USE_composition ${COUNTL_LAYER_MAY_USE_counter})
foreach(part IN LISTS parts)
  string(REPLACE "|" ";" files_${part} "${${part}}")
  symbols_of(defined_${part} FILES ${files_${part}})
endforeach()

set(faults "")
foreach(part IN LISTS parts)
  set(allowed ${part} ${COUNTL_LAYER_MAY_USE_${part}})
  symbols_of(undefined UNDEFINED FILES ${files_${part}})
  foreach(name IN LISTS undefined)
    set(found "")
    set(above "")
    foreach(candidate IN LISTS parts)
      if(name IN_LIST defined_${candidate})
        if(candidate IN_LIST allowed)
          set(found ${candidate})
          break()
        endif()
        set(above ${candidate})
      endif()
    endforeach()
    if(NOT found STREQUAL "")
      continue()
    elseif(NOT above STREQUAL "")
      list(APPEND faults "${part} needs ${name}, which only ${above} defines")
    elseif(NOT name IN_LIST toolchain)
      list(APPEND faults "${part} needs ${name}, which nothing beneath it defines")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "symbols taken from above or from nowhere:\n  ${report}")
endif()
list(JOIN parts ", " listed)
message(STATUS "every part links downwards only: ${listed}")
