# SPDX-License-Identifier: MIT
# The C library the programs link: musl, statically, when it is installed
# (Debian's musl-dev and musl-tools), else glibc. A static program on musl
# starts in a fraction of glibc's time and memory, and musl's licence is
# this project's own.
#
# Only the programs made by countl_add_program take musl. Tests, benchmarks
# and fuzzers link GoogleTest and Google Benchmark, which are built on glibc,
# and so do the libraries they link: for a program, every library of the
# runtime it links is compiled a second time over musl's C headers, as a
# copy named <library>_musl (countl_musl_target).
#
# The system's code uses header-only C++ and nothing else of libstdc++ or
# libgcc_s. Programs are therefore linked by the C driver, with no C++
# library on the line, and countl_check_program_symbols fails the build,
# naming the symbols, when a program needs anything the C library and
# libgcc.a do not define.

set(COUNTL_MUSL_LIB_DIR /usr/lib/x86_64-linux-musl CACHE PATH "musl's start files and libc.a")
set(COUNTL_MUSL_INCLUDE_DIR /usr/include/x86_64-linux-musl CACHE PATH "musl's C headers")
option(COUNTL_MUSL "Link the programs statically against musl when it is installed" ON)

# COUNTL_C_LIBRARY names the C library the programs link, for the
# hardening (cmake/hardening.cmake) and the packages (cmake/release.cmake).
set(COUNTL_USE_MUSL OFF)
set(COUNTL_C_LIBRARY glibc)
if(COUNTL_MUSL AND COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  set(musl_files ${COUNTL_MUSL_LIB_DIR}/libc.a ${COUNTL_MUSL_LIB_DIR}/rcrt1.o ${COUNTL_MUSL_LIB_DIR}/crti.o
    ${COUNTL_MUSL_LIB_DIR}/crtn.o ${COUNTL_MUSL_INCLUDE_DIR}/stdlib.h)
  set(musl_missing)
  foreach(file IN LISTS musl_files)
    if(NOT EXISTS ${file})
      list(APPEND musl_missing ${file})
    endif()
  endforeach()
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    message(STATUS "musl: not set up for ${CMAKE_SYSTEM_PROCESSOR}: the programs link against glibc")
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(STATUS "musl: the programs are built over musl with g++ only: they link against glibc")
  elseif(musl_missing)
    string(REPLACE ";" ", " musl_missing "${musl_missing}")
    message(STATUS "musl not found (${musl_missing}; Debian: musl-dev musl-tools): the programs link against glibc")
  else()
    set(COUNTL_USE_MUSL ON)
    set(COUNTL_C_LIBRARY musl)
    message(STATUS "musl: the programs link statically against ${COUNTL_MUSL_LIB_DIR}/libc.a")
  endif()
elseif(COUNTL_MUSL AND COUNTL_SANITIZE)
  message(STATUS "musl: the sanitizers' runtime needs glibc: the programs link against glibc")
elseif(NOT COUNTL_MUSL)
  message(STATUS "musl: not asked for (COUNTL_MUSL=OFF): the programs link against glibc")
elseif(NOT COUNTL_STATIC)
  message(STATUS "musl: only for static programs (COUNTL_STATIC=OFF): the programs link against glibc")
endif()

if(COUNTL_USE_MUSL)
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
  list(APPEND musl_compile "SHELL:-include ${CMAKE_CURRENT_LIST_DIR}/musl_compat.h")
  # Each variable in a section of its own, which the link sorts by
  # alignment, and the buffers of 4 KiB and more in the large-data sections
  # the link places after all others: the small variables a run touches
  # come together on few pages instead of lying between the buffers.
  list(APPEND musl_compile -fdata-sections -mcmodel=medium -mlarge-data-threshold=4095)
  add_library(countl_musl_flags INTERFACE)
  target_compile_options(countl_musl_flags INTERFACE ${musl_compile})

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
  set(COUNTL_PROGRAM_LINK_OPTIONS -specs=${PROJECT_BINARY_DIR}/musl.specs -static-pie -Wl,--sort-section=alignment)
endif()
# CMake would add the C++ driver's own libraries (libstdc++ among them) to a
# C-driver link of C++ objects; a target linked by the C++ driver gets them
# from the driver itself, so only the programs see this.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name OUTPUT_VARIABLE COUNTL_LIBGCC
  OUTPUT_STRIP_TRAILING_WHITESPACE)

# countl_musl_target(target OUT variable): the name of `target` as a program
# on musl links it. A static or object library becomes its copy compiled
# over musl (made on first use, with the same sources, definitions and
# options, linked with the copies of what the original links); an interface
# library is copied only when something it links has a copy.
function(countl_musl_target target)
  cmake_parse_arguments(arg "" "OUT" "" ${ARGN})
  if(NOT TARGET ${target})
    set(${arg_OUT} ${target} PARENT_SCOPE)
    return()
  endif()
  set(copy ${target}_musl)
  if(TARGET ${copy})
    set(${arg_OUT} ${copy} PARENT_SCOPE)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(STATIC|OBJECT|INTERFACE)_LIBRARY$")
    set(${arg_OUT} ${target} PARENT_SCOPE)
    return()
  endif()

  set(link_properties INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND link_properties LINK_LIBRARIES)
  endif()
  set(changed OFF)
  foreach(property IN LISTS link_properties)
    get_target_property(items ${target} ${property})
    set(mapped_${property})
    if(items)
      foreach(item IN LISTS items)
        if(item MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
          countl_musl_target(${CMAKE_MATCH_1} OUT name)
          set(item "$<LINK_ONLY:${name}>")
        else()
          countl_musl_target(${item} OUT name)
          set(item ${name})
        endif()
        if(name MATCHES "_musl$")
          set(changed ON)
        endif()
        list(APPEND mapped_${property} "${item}")
      endforeach()
    endif()
  endforeach()

  if(type STREQUAL "INTERFACE_LIBRARY")
    if(NOT changed)
      set(${arg_OUT} ${target} PARENT_SCOPE)
      return()
    endif()
    add_library(${copy} INTERFACE)
    set(copied_properties INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS)
  else()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(copied_sources)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<TARGET_OBJECTS:([^$<>]+)>$")
        countl_musl_target(${CMAKE_MATCH_1} OUT objects)
        list(APPEND copied_sources "$<TARGET_OBJECTS:${objects}>")
      elseif(IS_ABSOLUTE ${source})
        list(APPEND copied_sources ${source})
      else()
        list(APPEND copied_sources ${source_dir}/${source})
      endif()
    endforeach()
    string(REPLACE "_LIBRARY" "" kind ${type})
    add_library(${copy} ${kind} ${copied_sources})
    set(copied_properties COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    set_property(TARGET ${copy} PROPERTY LINK_LIBRARIES "${mapped_LINK_LIBRARIES};countl_musl_flags")
  endif()
  foreach(property IN LISTS copied_properties)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  set_property(TARGET ${copy} PROPERTY INTERFACE_LINK_LIBRARIES "${mapped_INTERFACE_LINK_LIBRARIES}")
  set(${arg_OUT} ${copy} PARENT_SCOPE)
endfunction()

# countl_check_program_symbols(name OBJECTS objects... LIBRARIES libraries...):
# before `name` links, fails the build when its objects and the libraries
# of the runtime need a symbol that none of them, the C library and
# libgcc.a define: such a symbol would come from libstdc++ or libgcc_s.
function(countl_check_program_symbols name)
  cmake_parse_arguments(arg "" "" "OBJECTS;LIBRARIES" ${ARGN})
  if(COUNTL_USE_MUSL)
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
