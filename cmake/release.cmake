# Installing and packaging: `cmake --install` puts the counter in bin/ and
# its manual page in share/man/man1/; `cpack -G DEB` makes the Debian
# package of the same two files. The version comes from project() alone.
include(GNUInstallDirs)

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

# Only the counter itself: countl-dos and countl-dpmi are builds for testing
# the other personalities and stay in the build tree. The program keeps its
# debugging information, so that addr2line can resolve the locations of a
# run-time error report against the installed file.
install(TARGETS countl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${COUNTL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package.
set(CPACK_PACKAGE_NAME countl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "countl developers")
set(CPACK_PACKAGE_CONTACT "countl developers <countl@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run counter that shows how often it has been run")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No double quotes in it: CPack writes it into its configuration unescaped.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Each run reads the count from the file countl.cfg in the current directory,\n\
adds one, shows the line 'Reloads counted:' with the new count on the\n\
terminal and stores the count back. It runs on its own small text runtime,\n\
written for OS/2 and DOS and carried over to Linux.")
# A static PIE needs no shared libraries, so the package depends on nothing;
# a dynamic build (COUNTL_STATIC=OFF, or the sanitizer build) gets its
# dependencies from dpkg-shlibdeps.
if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
