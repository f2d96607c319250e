# SPDX-License-Identifier: MIT
# The clang variant: the layers, the Linux implementation and the test
# double built by clang on glibc, with their unit tests. Read by
# cmake/variants.cmake, it declares the variant; as the toolchain file of
# the variant's sub-build, it names the compilers.
if(COUNTL_DECLARING_VARIANTS)
  option(COUNTL_VARIANT_CLANG "Build the layers and their unit tests with clang too, where it is installed" ON)
  find_program(COUNTL_CLANGXX clang++)
  set(why_not "")
  if(NOT COUNTL_VARIANT_CLANG)
    set(why_not "not asked for (COUNTL_VARIANT_CLANG=OFF)")
  elseif(NOT COUNTL_TESTS)
    set(why_not "it makes unit tests only, in a test build (COUNTL_TESTS=ON)")
  elseif(NOT COUNTL_CLANGXX)
    set(why_not "clang++ not found (Debian package clang)")
  elseif(COUNTL_SANITIZE OR COUNTL_FUZZERS)
    set(why_not "the sanitizer and fuzzer builds check their own compiler's build only")
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT COUNTL_SUB_BUILD)
    set(why_not "this tree's own compiler is clang")
  endif()
  if(why_not)
    countl_declare_variant(clang DESCRIPTION "hosted, glibc, clang" WHY_NOT "${why_not}")
  else()
    countl_declare_variant(clang AVAILABLE DESCRIPTION "hosted, glibc, clang" TOOLCHAIN ${CMAKE_CURRENT_LIST_FILE}
      PIC ON HARDENED ON C_LIBRARY glibc LIBRARY_TYPE STATIC CHECK_SYMBOLS OFF UNIT_TESTS ON
      COMPILE_OPTIONS ${COUNTL_HARDENING_glibc} LINK_OPTIONS ${COUNTL_HARDENED_LINK_OPTIONS}
      IMPLEMENTATIONS linux emulation testing)
  endif()
  return()
endif()

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
