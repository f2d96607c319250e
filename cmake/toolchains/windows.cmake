# SPDX-License-Identifier: MIT
# The windows variant: the layers, the emulation and the Windows
# implementation (platform/windows/) cross-compiled by mingw-w64 for 64-bit
# Windows into countl.exe, a console program that needs no C library and
# imports from KERNEL32.dll alone. Read by cmake/variants.cmake, it declares
# the variant; as the toolchain file of the variant's sub-build, it names
# the cross compilers.
set(COUNTL_WINDOWS_PREFIX x86_64-w64-mingw32)
if(COUNTL_DECLARING_VARIANTS)
  option(COUNTL_VARIANT_WINDOWS "Build countl.exe for Windows where mingw-w64 is installed" ON)
  find_program(COUNTL_MINGW_CXX ${COUNTL_WINDOWS_PREFIX}-g++)
  set(why_not "")
  if(NOT COUNTL_VARIANT_WINDOWS)
    set(why_not "not asked for (COUNTL_VARIANT_WINDOWS=OFF)")
  elseif(NOT COUNTL_MINGW_CXX OR NOT EXISTS "${COUNTL_MINGW_CXX}")
    set(why_not "${COUNTL_WINDOWS_PREFIX}-g++ not found (Debian package g++-mingw-w64-x86-64-win32)")
  elseif(COUNTL_SANITIZE OR COUNTL_FUZZERS)
    set(why_not "the sanitizer and fuzzer builds check their own compiler's build only")
  endif()
  if(why_not)
    countl_declare_variant(windows DESCRIPTION "Windows x64, mingw-w64" WHY_NOT "${why_not}")
    message(STATUS "countl.exe: not built: ${why_not}")
    return()
  endif()
  # The code generation of countl.exe. Without unwind tables GCC does not
  # lay out Windows x64 frames for SEH, which points the frame register
  # into the middle of any frame larger than 240 bytes; with them off every
  # procedure keeps the classic chain (push rbp; mov rsp, rbp) that the
  # run-time error report walks. Nothing of the system needs unwinding: no
  # exceptions, one thread. No stack protector (no C library to answer a
  # failed check), and the headers hold to the lowest Windows the program
  # runs on (0x0601: Windows 7).
  set(COUNTL_WINDOWS_FRAME_CHAIN_FLAGS -fno-asynchronous-unwind-tables -fno-unwind-tables)
  set(COUNTL_WINDOWS_COMPILE_OPTIONS ${COUNTL_WINDOWS_FRAME_CHAIN_FLAGS} -fno-stack-protector -fno-ident
    -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DWIN32_LEAN_AND_MEAN -DNOMINMAX)
  # A console program of its own entry, with no C runtime: KERNEL32.dll is
  # its one import, libgcc's archive gives the stack probe of large frames.
  # It is linked at the image base of 32-bit programs, so that every code
  # address of a report fits the report's 32 bits; the loader may still
  # move it anywhere (ASLR), and the report subtracts the move.
  set(COUNTL_WINDOWS_IMAGE_BASE 0x400000)
  set(COUNTL_WINDOWS_LINK_OPTIONS -nostdlib -static -Wl,-e,WindowsEntry -Wl,--subsystem,console:6.1
    -Wl,--image-base=${COUNTL_WINDOWS_IMAGE_BASE} -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va
    -Wl,--no-insert-timestamp -Wl,--build-id=none)
  countl_declare_variant(windows AVAILABLE DESCRIPTION "Windows x64, mingw-w64" TOOLCHAIN ${CMAKE_CURRENT_LIST_FILE}
    PIC OFF HARDENED OFF C_LIBRARY none LIBRARY_TYPE STATIC CHECK_SYMBOLS OFF
    COMPILE_OPTIONS ${COUNTL_WINDOWS_COMPILE_OPTIONS} LINK_OPTIONS ${COUNTL_WINDOWS_LINK_OPTIONS}
    IMPLEMENTATIONS windows emulation)
  return()
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER ${COUNTL_WINDOWS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${COUNTL_WINDOWS_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${COUNTL_WINDOWS_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${COUNTL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The unit tests need GoogleTest, which is not built for Windows: the
# sub-build makes countl.exe alone, and its tests run from the tree that
# builds it (tests/windows/), under wine.
set(COUNTL_TESTS OFF CACHE BOOL "Build the tests (needs GoogleTest)" FORCE)
