# SPDX-License-Identifier: MIT
# Installing and packaging: `cmake --install` puts the counter in bin/ and
# its manual page, gzipped, in share/man/man1/; `cpack -G DEB` makes the
# Debian package countl, with the program stripped, and the debug package
# countl-dbgsym holding its debugging information under
# /usr/lib/debug/.build-id/. The version comes from project() alone.
include(GNUInstallDirs)

# Directories made by installing or packaging get the usual modes whatever
# the umask of whoever runs it; files get theirs from the install rules.
set(countl_directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${countl_directory_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${countl_directory_permissions})

# The C library a static program carries, by the Debian source package
# that provides its static library and that package's version, for two
# fields of the package (COUNTL_C_LIBRARY, chosen in cmake/musl.cmake):
# - Static-Built-Using, which Debian Policy has for every package that
#   incorporates another package's code by linking it statically, so that
#   it is rebuilt when that library is updated: both C libraries.
# - Built-Using, which Debian Policy keeps for code whose licence requires
#   its source to be available with the program, so that the archive keeps
#   exactly that source: glibc only. Its LGPL-2.1+ (section 6) lets a
#   program linked statically with it be given out only with the library's
#   complete source offered alongside (and the means to link the program
#   again, which countl's own source under the MIT licence gives). musl's
#   MIT licence asks for its notice only, which the copyright file carries.
# COUNTL_C_LIBRARY_VERSION, the library's upstream version for the
# copyright file, comes from the same package unless set.
if(COUNTL_C_LIBRARY STREQUAL glibc)
  set(countl_c_library_package libc6-dev)
  set(countl_c_library_needs_source TRUE)
elseif(COUNTL_C_LIBRARY STREQUAL musl)
  set(countl_c_library_package musl-dev)
  set(countl_c_library_needs_source FALSE)
else()
  message(FATAL_ERROR "COUNTL_C_LIBRARY is '${COUNTL_C_LIBRARY}': glibc or musl")
endif()
set(COUNTL_STATIC_BUILT_USING "")
set(COUNTL_BUILT_USING "")
if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  find_program(COUNTL_DPKG_QUERY dpkg-query)
  if(COUNTL_DPKG_QUERY)
    execute_process(COMMAND ${COUNTL_DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})\n\${Version}"
      ${countl_c_library_package} OUTPUT_VARIABLE countl_c_library_query ERROR_QUIET RESULT_VARIABLE countl_query_result)
    if(countl_query_result EQUAL 0)
      string(REPLACE "\n" ";" countl_c_library_query "${countl_c_library_query}")
      list(GET countl_c_library_query 0 COUNTL_STATIC_BUILT_USING)
      list(GET countl_c_library_query 1 countl_c_library_package_version)
      if(NOT DEFINED COUNTL_C_LIBRARY_VERSION)
        # The upstream part: no epoch, no Debian revision.
        string(REGEX REPLACE "^([0-9]+:)?([^-]+).*$" "\\2" COUNTL_C_LIBRARY_VERSION "${countl_c_library_package_version}")
      endif()
    endif()
  endif()
  if(NOT COUNTL_STATIC_BUILT_USING)
    message(STATUS "No Debian package ${countl_c_library_package} found: the package names no Static-Built-Using")
  elseif(countl_c_library_needs_source)
    set(COUNTL_BUILT_USING "${COUNTL_STATIC_BUILT_USING}")
  endif()
  if(NOT DEFINED COUNTL_C_LIBRARY_VERSION)
    set(COUNTL_C_LIBRARY_VERSION "")
  endif()
endif()

# The manual page as installed: the page from man/ with the version in its
# footer, written again only when the page or the version changes.
set(COUNTL_MAN_PAGE_SOURCE ${PROJECT_SOURCE_DIR}/man/countl.1)
set(COUNTL_MAN_PAGE ${PROJECT_BINARY_DIR}/man/countl.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COUNTL_MAN_PAGE_SOURCE})
file(READ ${COUNTL_MAN_PAGE_SOURCE} countl_man_text)
string(REGEX REPLACE "(\n\\.TH COUNTL 1 [^ \n]+ )\"countl\"" "\\1\"countl ${PROJECT_VERSION}\""
  countl_man_versioned "${countl_man_text}")
if(countl_man_versioned STREQUAL countl_man_text)
  message(FATAL_ERROR "man/countl.1: no title line of the form .TH COUNTL 1 <date> \"countl\" to put the version in")
endif()
file(CONFIGURE OUTPUT ${COUNTL_MAN_PAGE} CONTENT "${countl_man_versioned}" @ONLY)

# Compressed as Debian wants them: gzip -9n, so neither the file's name nor
# its time goes into the result and two builds give the same bytes. Done
# when installing or packaging, the only steps that ship the files, so that
# building needs no gzip.
set(COUNTL_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
function(countl_install_gzipped input output destination)
  cmake_parse_arguments(arg "" "COMPONENT" "" ${ARGN})
  set(component)
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
  endif()
  install(CODE "
    find_program(countl_gzip gzip)
    if(NOT countl_gzip)
      message(FATAL_ERROR \"installing countl needs gzip for ${output}\")
    endif()
    execute_process(COMMAND \${countl_gzip} -9n -c \"${input}\" OUTPUT_FILE \"${output}\"
      RESULT_VARIABLE countl_gzip_result)
    if(NOT countl_gzip_result EQUAL 0)
      message(FATAL_ERROR \"gzip failed on ${input}\")
    endif()" ${component})
  install(FILES ${output} DESTINATION ${destination} ${component})
endfunction()

# Only the counter itself: countl-dos and countl-dpmi are builds for testing
# the other personalities and stay in the build tree. `cmake --install`
# keeps the program as built, with its debugging information, so that
# addr2line resolves a report's locations against the installed file.
install(TARGETS countl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
countl_install_gzipped(${COUNTL_MAN_PAGE} ${COUNTL_MAN_PAGE}.gz ${CMAKE_INSTALL_MANDIR}/man1)
# COUNTL.COM, the counter for DOS, as a file to copy to a DOS machine, and
# beside it COUNTL.ELF, its linked image with the debugging information
# that a DOS report resolves against. The Debian package carries only
# COUNTL.COM: its COUNTL.ELF goes into the debug package (below).
if(TARGET countl.com)
  install(FILES ${PROJECT_BINARY_DIR}/COUNTL.COM DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/countl)
  install(FILES $<TARGET_FILE:countl.com> DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/countl COMPONENT dos_image)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/release_dos32.cmake)
# What a Debian package carries besides: the licence, the changelog and the
# lintian override. Not part of a plain `cmake --install`. A package names
# its version in the changelog's latest entry: packaging stops when that
# entry is for another version.
install(CODE "
  file(STRINGS \"${COUNTL_DEBIAN_DIR}/changelog\" countl_changelog_top LIMIT_COUNT 1)
  if(NOT countl_changelog_top MATCHES \"^countl \\\\(${PROJECT_VERSION}\\\\) \")
    message(FATAL_ERROR \"packaging/debian/changelog: the latest entry is '\${countl_changelog_top}', \"
      \"not one for version ${PROJECT_VERSION}: add an entry for it\")
  endif()" COMPONENT debian EXCLUDE_FROM_ALL)
# The copyright file (DEP-5): its Files paragraphs cover countl's source
# tree. A static program also carries code of the C library, whose source
# is not in that tree: packaging/debian/copyright-<library> gives the
# fields that the header paragraph then has for the package as a whole
# (its first paragraph) and the stand-alone licence paragraphs they need
# (any after it).
set(COUNTL_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COUNTL_DEBIAN_DIR}/copyright
  ${COUNTL_DEBIAN_DIR}/copyright-${COUNTL_C_LIBRARY})
file(READ ${COUNTL_DEBIAN_DIR}/copyright countl_copyright_text)
if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  file(READ ${COUNTL_DEBIAN_DIR}/copyright-${COUNTL_C_LIBRARY} countl_c_library_copyright)
  string(CONFIGURE "${countl_c_library_copyright}" countl_c_library_copyright @ONLY)
  string(STRIP "${countl_c_library_copyright}" countl_c_library_copyright)
  string(FIND "${countl_c_library_copyright}" "\n\n" split)
  string(FIND "${countl_copyright_text}" "\n\n" header_end)
  if(header_end EQUAL -1)
    message(FATAL_ERROR "packaging/debian/copyright: no empty line after the header paragraph")
  endif()
  string(SUBSTRING "${countl_c_library_copyright}" 0 ${split} header_fields)
  set(library_paragraphs "")
  if(NOT split EQUAL -1)
    string(SUBSTRING "${countl_c_library_copyright}" ${split} -1 library_paragraphs)
    string(STRIP "${library_paragraphs}" library_paragraphs)
  endif()
  string(SUBSTRING "${countl_copyright_text}" 0 ${header_end} header)
  string(SUBSTRING "${countl_copyright_text}" ${header_end} -1 rest)
  set(countl_copyright_text "${header}\n${header_fields}${rest}")
  if(library_paragraphs)
    string(APPEND countl_copyright_text "\n${library_paragraphs}\n")
  endif()
endif()
file(CONFIGURE OUTPUT ${COUNTL_COPYRIGHT} CONTENT "${countl_copyright_text}" @ONLY)
install(FILES ${COUNTL_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/countl
  COMPONENT debian EXCLUDE_FROM_ALL)
# A plain `cmake --install` carries the licence as LICENSE; the package
# has it in its copyright file instead, as Debian wants.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/countl
  COMPONENT licence)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/debian)
countl_install_gzipped(${COUNTL_DEBIAN_DIR}/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz
  ${CMAKE_INSTALL_DATAROOTDIR}/doc/countl COMPONENT debian)
# The overrides answer two false alarms that only a static PIE raises: one
# about the program, one about the Static-Built-Using field.
if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  install(FILES ${COUNTL_DEBIAN_DIR}/lintian-overrides RENAME countl
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The Debian package.
set(CPACK_PACKAGE_NAME countl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "countl developers")
set(CPACK_PACKAGE_CONTACT "countl developers <countl-developers@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run counter keeping a count per directory")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both the program's files and the Debian ones, in the one package.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# No double quotes in it: CPack writes it into its configuration unescaped.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "countl keeps a count in the file countl.cfg of the directory it is started\n\
in: each run reads the count, adds one, shows the line 'Reloads counted: N'\n\
on the terminal and stores the new count. Every directory keeps a count of\n\
its own, so a script, a cron job or a login can tell how often it ran there.\n\
\n\
The line goes to the terminal (/dev/tty), never to standard output, so it\n\
never mixes with a script's output; a script reads the count from the file.\n\
A run that cannot read or store the count ends with a non-zero exit status\n\
and a short report on standard output that names the failing check; the\n\
package countl-dbgsym lets addr2line resolve it to a source line.")
# A static PIE needs no shared libraries, so the package depends on nothing
# (CPack says so when it builds it); a dynamic build (COUNTL_STATIC=OFF, or
# the sanitizer build) gets its dependencies from dpkg-shlibdeps.
if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The packaged program is stripped. A build with debugging information
# moves it into the debug package (countl-dbgsym_<version>_<arch>.ddeb),
# found by the program's build id; a build without has nothing to move.
# COUNTL.ELF joins it there as the debug file of COUNTL.COM, and COUNTL32.ELF
# as COUNTL32.COM's, named as a debugger looks for one: /usr/lib/debug, then
# the program's own path, then .debug (the image is read, never run).
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_COUNTL_DOS_IMAGES "")
  set(CPACK_COUNTL_DOS_IMAGE_PATHS "")
  foreach(image COUNTL COUNTL32)
    string(TOLOWER ${image}.com target)
    if(TARGET ${target})
      list(APPEND CPACK_COUNTL_DOS_IMAGES ${PROJECT_BINARY_DIR}/${image}.ELF)
      list(APPEND CPACK_COUNTL_DOS_IMAGE_PATHS usr/lib/debug/usr/share/countl/${image}.COM.debug)
    endif()
  endforeach()
else()
  set(CPACK_STRIP_FILES ON)
endif()
# What CPack cannot do itself is done after it (cmake/finish_packages.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/finish_packages.cmake)
set(CPACK_COUNTL_STATIC_BUILT_USING "${COUNTL_STATIC_BUILT_USING}")
set(CPACK_COUNTL_BUILT_USING "${COUNTL_BUILT_USING}")
set(CPACK_COUNTL_OBJCOPY "${CMAKE_OBJCOPY}")
# The zip for Windows users, a component of its own (before CPack writes
# its configuration).
include(${CMAKE_CURRENT_LIST_DIR}/release_windows.cmake)
include(CPack)
