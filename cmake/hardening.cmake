# SPDX-License-Identifier: MIT
# The hardening that Debian's dpkg-buildflags gives with hardening=+all, for
# the variants that declare themselves HARDENED (cmake/variants.cmake): the
# stack protector and, on the GNU C Library in an optimising build, checked
# string and memory functions (COUNTL_HARDENING_<C library>); for their
# programs a read-only relocation table bound at start
# (COUNTL_HARDENED_LINK_OPTIONS). Position independence is the variant's.
# A variant without a C library or a loader (COUNTL.COM) has nothing to
# check the stack or the functions with and no relocations to protect. The
# sanitizer build brings checks of its own. Format checks hold everywhere.
target_compile_options(countl_system_flags INTERFACE -Wformat -Werror=format-security)
set(COUNTL_HARDENING_glibc)
set(COUNTL_HARDENING_musl)
set(COUNTL_HARDENED_LINK_OPTIONS)
if(NOT COUNTL_SANITIZE)
  set(countl_checked "$<NOT:$<CONFIG:Debug>>")
  set(COUNTL_HARDENING_glibc -fstack-protector-strong "$<${countl_checked}:-U_FORTIFY_SOURCE>"
    "$<${countl_checked}:-D_FORTIFY_SOURCE=2>")
  set(COUNTL_HARDENING_musl -fstack-protector-strong)
  set(COUNTL_HARDENED_LINK_OPTIONS LINKER:-z,relro LINKER:-z,now)
endif()
