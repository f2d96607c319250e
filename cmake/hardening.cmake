# SPDX-License-Identifier: MIT
# The hardening that Debian's dpkg-buildflags gives with hardening=+all:
# the stack protector, checked string and memory functions and format
# checks for the system's own code (countl_system_flags), and for every
# link a read-only relocation table bound at start (-z relro -z now).
# Position independence is already the rule.
# Checked functions need the GNU C Library (COUNTL_C_LIBRARY, set in
# cmake/release.cmake's terms: glibc unless a toolchain file says musl) and
# an optimising build. The sanitizer build brings checks of its own.
if(NOT DEFINED COUNTL_C_LIBRARY)
  set(COUNTL_C_LIBRARY glibc)
endif()
if(COUNTL_SANITIZE)
  return()
endif()
target_compile_options(countl_system_flags INTERFACE -fstack-protector-strong -Wformat -Werror=format-security)
if(COUNTL_C_LIBRARY STREQUAL glibc)
  target_compile_options(countl_system_flags INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
