# SPDX-License-Identifier: MIT
# The musl variant (cmake/variants.cmake): the programs over musl's C
# headers, linked statically against its libc.a, when it is installed
# (Debian's musl-dev and musl-tools). A static program on musl starts in a
# fraction of glibc's time and memory, and musl's licence is this project's
# own.
#
# The system's code uses header-only C++ and nothing else of libstdc++ or
# libgcc_s. Programs are therefore linked by the C driver, with no C++
# library on the line, and countl_check_program_symbols fails the build,
# naming the symbols, when a program needs anything the C library and
# libgcc.a do not define.

set(COUNTL_MUSL_LIB_DIR /usr/lib/x86_64-linux-musl CACHE PATH "musl's start files and libc.a")
set(COUNTL_MUSL_INCLUDE_DIR /usr/include/x86_64-linux-musl CACHE PATH "musl's C headers")
option(COUNTL_MUSL "Link the programs statically against musl when it is installed" ON)

# countl_probe_musl(var): var gets why the musl variant cannot be built
# here, or "" with COUNTL_MUSL_COMPILE_OPTIONS and COUNTL_MUSL_LINK_OPTIONS set.
function(countl_probe_musl var)
  set(why_not "")
  set(musl_files ${COUNTL_MUSL_LIB_DIR}/libc.a ${COUNTL_MUSL_LIB_DIR}/rcrt1.o ${COUNTL_MUSL_LIB_DIR}/crti.o
    ${COUNTL_MUSL_LIB_DIR}/crtn.o ${COUNTL_MUSL_INCLUDE_DIR}/stdlib.h)
  set(musl_missing)
  foreach(file IN LISTS musl_files)
    if(NOT EXISTS ${file})
      list(APPEND musl_missing ${file})
    endif()
  endforeach()
  string(REPLACE ";" ", " musl_missing "${musl_missing}")
  if(COUNTL_SUB_BUILD)
    set(why_not "this tree builds ${COUNTL_SUB_BUILD} alone")
  elseif(NOT COUNTL_MUSL)
    set(why_not "not asked for (COUNTL_MUSL=OFF): the programs link against glibc")
  elseif(COUNTL_SANITIZE)
    set(why_not "the sanitizers' runtime needs glibc: the programs link against glibc")
  elseif(NOT COUNTL_STATIC)
    set(why_not "only for static programs (COUNTL_STATIC=OFF): the programs link against glibc")
  elseif(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set(why_not "not set up for ${CMAKE_SYSTEM_PROCESSOR}: the programs link against glibc")
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(why_not "built over musl with g++ only: the programs link against glibc")
  elseif(musl_missing)
    set(why_not "musl not found (${musl_missing}; Debian: musl-dev musl-tools): the programs link against glibc")
  endif()
  set(${var} "${why_not}" PARENT_SCOPE)
  if(why_not)
    return()
  endif()
  # The compiler's own C++ headers and its freestanding C headers, then
  # musl's C headers in place of glibc's, then the kernel's headers alone
  # (linux/, asm/, asm-generic/), without the rest of /usr/include.
  set(cxx_dirs)
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(dir MATCHES "/c\\+\\+")
      list(APPEND cxx_dirs ${dir})
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include OUTPUT_VARIABLE compiler_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(kernel_dir ${PROJECT_BINARY_DIR}/musl-kernel-headers)
  file(MAKE_DIRECTORY ${kernel_dir})
  foreach(pair "linux;/usr/include/linux" "asm-generic;/usr/include/asm-generic"
          "asm;/usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/asm")
    list(GET pair 0 name)
    list(GET pair 1 target)
    file(CREATE_LINK ${target} ${kernel_dir}/${name} SYMBOLIC)
  endforeach()
  set(musl_compile -nostdinc)
  foreach(dir IN LISTS cxx_dirs compiler_dir COUNTL_MUSL_INCLUDE_DIR kernel_dir)
    list(APPEND musl_compile "SHELL:-isystem ${dir}")
  endforeach()
  list(APPEND musl_compile "SHELL:-include ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/musl_compat.h")
  # Each variable in a section of its own, which the link sorts by
  # alignment, and the buffers of 4 KiB and more in the large-data sections
  # the link places after all others: the small variables a run touches
  # come together on few pages instead of lying between the buffers.
  list(APPEND musl_compile -fdata-sections -mcmodel=medium -mlarge-data-threshold=4095)
  set(COUNTL_MUSL_COMPILE_OPTIONS ${musl_compile} PARENT_SCOPE)

  # The driver's start files, libraries and search path for a static PIE
  # on musl: musl's self-relocating start, its libc.a, and libgcc.a for the
  # few helpers the compiler calls (no unwinder: nothing throws).
  set(lib ${COUNTL_MUSL_LIB_DIR})
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/musl.specs CONTENT
"*startfile:
${lib}/rcrt1.o ${lib}/crti.o crtbeginS.o%s

*endfile:
crtendS.o%s ${lib}/crtn.o

*link_libgcc:
-L${lib}

*libgcc:
libgcc.a%s

*lib:
${lib}/libc.a
")
  set(COUNTL_MUSL_LINK_OPTIONS -specs=${PROJECT_BINARY_DIR}/musl.specs -static-pie -Wl,--sort-section=alignment
    PARENT_SCOPE)
endfunction()

# CMake would add the C++ driver's own libraries (libstdc++ among them) to a
# C-driver link of C++ objects; a target linked by the C++ driver gets them
# from the driver itself, so only the programs see this.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE COUNTL_LIBGCC
  OUTPUT_STRIP_TRAILING_WHITESPACE)

# countl_check_program_symbols(name C_LIBRARY glibc|musl OBJECTS objects...
#                              LIBRARIES libraries...):
# before `name` links, fails the build when its objects and the libraries
# of the runtime need a symbol that none of them, the C library and
# libgcc.a define: such a symbol would come from libstdc++ or libgcc_s.
function(countl_check_program_symbols name)
  cmake_parse_arguments(arg "" "C_LIBRARY" "OBJECTS;LIBRARIES" ${ARGN})
  if(arg_C_LIBRARY STREQUAL "musl")
    set(c_library ${COUNTL_MUSL_LIB_DIR}/libc.a)
  else()
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libc.a OUTPUT_VARIABLE c_library
      OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  add_custom_command(TARGET ${name} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=${name} -DNM=${CMAKE_NM} -DCXXFILT=c++filt
      "-DINPUTS=${arg_OBJECTS};${arg_LIBRARIES}" "-DPROVIDERS=${c_library};${COUNTL_LIBGCC}"
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_program_symbols.cmake
    VERBATIM)
endfunction()
