# SPDX-License-Identifier: MIT
# The dos32 variant (cmake/variants.cmake): DOS on a 386 or later, the
# layers as ordinary 32-bit code in a flat protected-mode segment that the
# program's own loader sets up (or a DPMI host gives it), without any C
# library. The 32-bit C++ headers come from the compiler's multilib
# packages (Debian g++-multilib), which tests/install-dependencies.sh
# installs.
include(CheckCXXSourceCompiles)

# Nothing that needs a runtime (exceptions, unwind tables, stack protector,
# CET notes), no position independence: the image runs at the offsets it is
# linked at. For size, with its debugging information.
set(COUNTL_DOS32_FLAGS -m32 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables -fno-threadsafe-statics -Os -g)
set(COUNTL_DOS32_LINK_OPTIONS -m32 -nostdlib -static -no-pie)

# countl_probe_dos32(var): var gets why the variant cannot be built here,
# or "".
function(countl_probe_dos32 var)
  set(why_not "")
  if(COUNTL_SUB_BUILD)
    set(why_not "this tree builds ${COUNTL_SUB_BUILD} alone")
  elseif(COUNTL_SANITIZE)
    set(why_not "not in a sanitizer build (the sanitizers need a C library)")
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(why_not "its code generation is checked with GCC only (Debian package g++)")
  else()
    list(JOIN COUNTL_DOS32_FLAGS " " flags)
    set(CMAKE_REQUIRED_FLAGS "${flags}")
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    check_cxx_source_compiles("#include <cstddef>\n#include <cstdint>\nstd::uint32_t Probe(std::size_t x) { return x + 1; }\n"
      COUNTL_DOS32_COMPILER_WORKS)
    if(NOT COUNTL_DOS32_COMPILER_WORKS)
      set(why_not "${CMAKE_CXX_COMPILER} cannot compile 32-bit code with its C++ headers (-m32; Debian package g++-multilib)")
    endif()
  endif()
  set(${var} "${why_not}" PARENT_SCOPE)
endfunction()
