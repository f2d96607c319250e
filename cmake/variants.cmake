# SPDX-License-Identifier: MIT
# The builds of the system's code, its variants, declared in this one place.
# A variant is a machine and a compiler for the same sources: every layer,
# every platform implementation that runs on it and every program of it is
# compiled for it, in the folder that declares the part (cmake/layers.cmake,
# cmake/program.cmake), so that the folder's source properties, definitions
# and options hold in every variant.
#
#   glibc     hosted on the build's own compiler and C library; the tests,
#             benchmarks and fuzzers link it
#   musl      hosted, g++ over musl's C headers, linked statically against
#             its libc.a: the shipped programs, where musl is installed
#   realmode  DOS on a 386 in 16-bit real mode, one 64 KB segment, no C
#             library: COUNTL.COM
#   dos32     DOS on a 386 in 32-bit protected mode, flat, under the
#             program's own loader or a DPMI host, no C library: COUNTL32.COM
#   clang     hosted on glibc, compiled by clang: a variant with a compiler
#             of its own, declared by its toolchain file
#             (cmake/toolchains/clang.cmake) and built in a sub-build from
#             these same declarations; its layers, test double and unit tests
#             prove that such a variant works
#
# What a variant is (countl_declare_variant, read back by countl_variant):
#   TOOLCHAIN        a toolchain file: a compiler other than this tree's, so
#                    the variant is built in build/variants/<name>/
#   COMPILE_OPTIONS  for the system's code of the variant
#   LINK_OPTIONS     for its programs
#   PIC              ON: position-independent code
#   HARDENED         ON: the hardening of cmake/hardening.cmake
#   C_LIBRARY        glibc, musl or none
#   LIBRARY_TYPE     STATIC: parts are archives and a program takes what it
#                    needs; OBJECT: a program takes every object of a part
#   CHECK_SYMBOLS    ON: a program may need nothing of libstdc++ or libgcc_s
#   UNIT_TESTS       ON: a sub-build of the variant runs the layers' unit
#                    tests itself (they run on this machine)
#   IMPLEMENTATIONS  the parts of platform/ that run on it: implementations,
#                    the emulation they share, the test double
# A variant this machine cannot build says why at configure time, and is
# left out: its parts and programs are not made.

# countl_declare_variant(name [AVAILABLE] [WHY_NOT text] fields...): records
# a variant. Without AVAILABLE, WHY_NOT says why it is not built here.
function(countl_declare_variant name)
  set(single TOOLCHAIN PIC HARDENED C_LIBRARY LIBRARY_TYPE CHECK_SYMBOLS UNIT_TESTS WHY_NOT DESCRIPTION)
  set(multiple COMPILE_OPTIONS LINK_OPTIONS IMPLEMENTATIONS)
  cmake_parse_arguments(arg "AVAILABLE" "${single}" "${multiple}" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY COUNTL_VARIANTS ${name})
  foreach(field IN LISTS single multiple)
    set_property(GLOBAL PROPERTY COUNTL_VARIANT_${name}_${field} "${arg_${field}}")
  endforeach()
  if(NOT arg_AVAILABLE)
    message(STATUS "variant ${name} (${arg_DESCRIPTION}): not built: ${arg_WHY_NOT}")
    return()
  endif()
  if(COUNTL_SUB_BUILD AND NOT name STREQUAL COUNTL_SUB_BUILD)
    return()
  endif()
  if(arg_TOOLCHAIN AND NOT COUNTL_SUB_BUILD)
    set_property(GLOBAL APPEND PROPERTY COUNTL_SUB_BUILT_VARIANTS ${name})
    message(STATUS "variant ${name} (${arg_DESCRIPTION}): built in variants/${name}/")
  else()
    set_property(GLOBAL APPEND PROPERTY COUNTL_BUILT_VARIANTS ${name})
    message(STATUS "variant ${name} (${arg_DESCRIPTION}): built")
  endif()
endfunction()

# countl_variant(name FIELD var): var gets the field of the variant.
function(countl_variant name field var)
  get_property(value GLOBAL PROPERTY COUNTL_VARIANT_${name}_${field})
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# countl_variant_built(name var): var is ON when this tree builds the variant.
function(countl_variant_built name var)
  get_property(built GLOBAL PROPERTY COUNTL_BUILT_VARIANTS)
  if(name IN_LIST built)
    set(${var} ON PARENT_SCOPE)
  else()
    set(${var} OFF PARENT_SCOPE)
  endif()
endfunction()

# COUNTL_SUB_BUILD: set by the tree that builds this one for a variant with
# a compiler of its own; only that variant is built here.
set(COUNTL_SUB_BUILD "" CACHE STRING "the one variant this tree builds, as a sub-build of another tree")

include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/realmode.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# -- glibc ------------------------------------------------------------------
set(glibc_link)
if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  set(glibc_link -static-pie)
endif()
if(COUNTL_SUB_BUILD)
  countl_declare_variant(glibc DESCRIPTION "hosted, glibc" WHY_NOT "this tree builds ${COUNTL_SUB_BUILD} alone")
else()
  countl_declare_variant(glibc AVAILABLE DESCRIPTION "hosted, glibc, ${CMAKE_CXX_COMPILER_ID}"
    PIC ON HARDENED ON C_LIBRARY glibc LIBRARY_TYPE STATIC CHECK_SYMBOLS ON
    COMPILE_OPTIONS ${COUNTL_HARDENING_glibc} LINK_OPTIONS ${glibc_link} ${COUNTL_HARDENED_LINK_OPTIONS}
    IMPLEMENTATIONS linux emulation testing)
endif()

# -- musl -------------------------------------------------------------------
countl_probe_musl(musl_why_not)
if(musl_why_not)
  countl_declare_variant(musl DESCRIPTION "hosted, musl, static" WHY_NOT "${musl_why_not}")
else()
  countl_declare_variant(musl AVAILABLE DESCRIPTION "hosted, musl, static"
    PIC ON HARDENED ON C_LIBRARY musl LIBRARY_TYPE STATIC CHECK_SYMBOLS ON
    COMPILE_OPTIONS ${COUNTL_MUSL_COMPILE_OPTIONS} ${COUNTL_HARDENING_musl}
    LINK_OPTIONS ${COUNTL_MUSL_LINK_OPTIONS}
    IMPLEMENTATIONS linux emulation)
endif()

# -- realmode ---------------------------------------------------------------
countl_probe_realmode(realmode_why_not)
if(realmode_why_not)
  countl_declare_variant(realmode DESCRIPTION "DOS, 16-bit real mode" WHY_NOT "${realmode_why_not}")
else()
  countl_declare_variant(realmode AVAILABLE DESCRIPTION "DOS, 16-bit real mode"
    PIC OFF HARDENED OFF C_LIBRARY none LIBRARY_TYPE OBJECT CHECK_SYMBOLS OFF
    COMPILE_OPTIONS ${COUNTL_REALMODE_FLAGS} LINK_OPTIONS ${COUNTL_REALMODE_LINK_OPTIONS}
    IMPLEMENTATIONS realmode dosbase)
endif()

# -- dos32 ------------------------------------------------------------------
include(${CMAKE_CURRENT_LIST_DIR}/dos32.cmake)
countl_probe_dos32(dos32_why_not)
if(dos32_why_not)
  countl_declare_variant(dos32 DESCRIPTION "DOS, 32-bit protected mode" WHY_NOT "${dos32_why_not}")
else()
  countl_declare_variant(dos32 AVAILABLE DESCRIPTION "DOS, 32-bit protected mode"
    PIC OFF HARDENED OFF C_LIBRARY none LIBRARY_TYPE OBJECT CHECK_SYMBOLS OFF
    COMPILE_OPTIONS ${COUNTL_DOS32_FLAGS} LINK_OPTIONS ${COUNTL_DOS32_LINK_OPTIONS}
    IMPLEMENTATIONS dos32 dosbase)
endif()

# -- variants with a compiler of their own ---------------------------------
# Each is a toolchain file in cmake/toolchains/ that declares its variant
# when read here, and sets the variant's compilers when a sub-build is
# configured with it.
set(COUNTL_DECLARING_VARIANTS ON)
file(GLOB countl_toolchains ${CMAKE_CURRENT_LIST_DIR}/toolchains/*.cmake)
list(SORT countl_toolchains)
foreach(toolchain IN LISTS countl_toolchains)
  include(${toolchain})
endforeach()
unset(COUNTL_DECLARING_VARIANTS)

# The variants the rest of the build names, in one place: the shipped
# programs' and the one tests, benchmarks and fuzzers link.
get_property(COUNTL_BUILT_VARIANTS GLOBAL PROPERTY COUNTL_BUILT_VARIANTS)
get_property(COUNTL_SUB_BUILT_VARIANTS GLOBAL PROPERTY COUNTL_SUB_BUILT_VARIANTS)
if(COUNTL_SUB_BUILD)
  # A sub-build makes only the programs that name its variant.
  set(COUNTL_PROGRAM_VARIANT none)
  set(COUNTL_TEST_VARIANT ${COUNTL_SUB_BUILD})
elseif("musl" IN_LIST COUNTL_BUILT_VARIANTS)
  set(COUNTL_PROGRAM_VARIANT musl)
  set(COUNTL_TEST_VARIANT glibc)
else()
  set(COUNTL_PROGRAM_VARIANT glibc)
  set(COUNTL_TEST_VARIANT glibc)
endif()
# Tests, benchmarks and fuzzers run on the Linux implementation in its
# first mode, Os2, with the test double in front where they ask for it.
set(COUNTL_TEST_IMPLEMENTATION linux)
set(COUNTL_TEST_MODE os2)
# The C library of the shipped programs, for the packages (cmake/release.cmake).
countl_variant(${COUNTL_PROGRAM_VARIANT} C_LIBRARY COUNTL_C_LIBRARY)
if(NOT COUNTL_SUB_BUILD)
  message(STATUS "the programs are built in the ${COUNTL_PROGRAM_VARIANT} variant; the tests run on ${COUNTL_TEST_VARIANT}")
endif()

# Each built variant's flags, as one interface target the variant's parts
# link privately: countl_variant_<name>.
foreach(variant IN LISTS COUNTL_BUILT_VARIANTS)
  countl_variant(${variant} COMPILE_OPTIONS compile)
  add_library(countl_variant_${variant} INTERFACE)
  target_compile_options(countl_variant_${variant} INTERFACE ${compile})
endforeach()
