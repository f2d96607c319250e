# SPDX-License-Identifier: MIT
# The realmode variant (cmake/variants.cmake): DOS on a 386 or later, a
# program of the tiny model (one 64 KB segment) in 16-bit real mode, without
# any C library.
include(CheckCXXSourceCompiles)

# The C++ library's headers reach the C library's header of 32-bit stubs,
# which only a 32-bit C library package provides; the program uses none of
# them, so an empty one stands in.
set(COUNTL_REALMODE_INCLUDE ${PROJECT_BINARY_DIR}/realmode-include)

# The code generation of a .COM program: 32-bit code with operand-size
# prefixes that runs in real mode, no position independence, nothing that
# needs a runtime (exceptions, unwind tables, stack protector, CET notes).
# For size (-O2 does not fit 16 KiB), with its debugging information.
set(COUNTL_REALMODE_FLAGS -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables -fno-threadsafe-statics -Os -g
  -isystem${COUNTL_REALMODE_INCLUDE})
set(COUNTL_REALMODE_LINK_OPTIONS -m16 -nostdlib -static -no-pie)

# countl_probe_realmode(var): var gets why the variant cannot be built
# here, or "".
function(countl_probe_realmode var)
  set(why_not "")
  if(COUNTL_SUB_BUILD)
    set(why_not "this tree builds ${COUNTL_SUB_BUILD} alone")
  elseif(COUNTL_SANITIZE)
    set(why_not "not in a sanitizer build (the sanitizers need a C library)")
  elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(why_not "its real-mode code generation is checked with GCC only (Debian package g++)")
  else()
    file(WRITE ${COUNTL_REALMODE_INCLUDE}/gnu/stubs-32.h "/* No C library: nothing to stub. */\n")
    list(JOIN COUNTL_REALMODE_FLAGS " " flags)
    set(CMAKE_REQUIRED_FLAGS "${flags}")
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    check_cxx_source_compiles("#include <cstdint>\nstd::uint32_t Probe(std::uint32_t x) { return x + 1; }\n"
      COUNTL_REALMODE_COMPILER_WORKS)
    if(NOT COUNTL_REALMODE_COMPILER_WORKS)
      set(why_not "${CMAKE_CXX_COMPILER} cannot compile for 16-bit real mode (-m16; Debian package g++)")
    endif()
  endif()
  set(${var} "${why_not}" PARENT_SCOPE)
endfunction()
