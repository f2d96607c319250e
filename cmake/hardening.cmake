# SPDX-License-Identifier: MIT
# The hardening that Debian's dpkg-buildflags gives with hardening=+all:
# the stack protector, checked string and memory functions and format
# checks for the system's own code (countl_system_flags), and for every
# link a read-only relocation table bound at start (-z relro -z now).
# Position independence is already the rule.
# Checked functions need the GNU C Library (COUNTL_C_LIBRARY, chosen in
# cmake/musl.cmake) and an optimising build. The sanitizer build brings
# checks of its own.
if(COUNTL_SANITIZE)
  return()
endif()
# A program of an implementation for a machine of its own (COUNTL.COM) has
# no C library to check the stack or the functions with, and no loader to
# protect relocations: its targets carry COUNTL_OWN_MACHINE and get none of it.
set(countl_hosted "$<NOT:$<BOOL:$<TARGET_PROPERTY:COUNTL_OWN_MACHINE>>>")
target_compile_options(countl_system_flags INTERFACE
  "$<${countl_hosted}:-fstack-protector-strong>" -Wformat -Werror=format-security)
if(COUNTL_C_LIBRARY STREQUAL glibc)
  set(countl_checked "$<AND:${countl_hosted},$<NOT:$<CONFIG:Debug>>>")
  target_compile_options(countl_system_flags INTERFACE
    "$<${countl_checked}:-U_FORTIFY_SOURCE>" "$<${countl_checked}:-D_FORTIFY_SOURCE=2>")
endif()
add_link_options("$<${countl_hosted}:LINKER:-z,relro>" "$<${countl_hosted}:LINKER:-z,now>")
