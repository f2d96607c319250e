# SPDX-License-Identifier: MIT
# The zip for Windows: `cpack -G ZIP` makes countl-<version>-windows-x64.zip
# with countl.exe (as built, stripped), LICENSE.txt and README.txt, the
# short text for Windows users (platform/windows/README.txt), both with
# CR LF line ends. Included by cmake/release.cmake before its include(CPack),
# where the windows variant is built; the Debian packages are not changed by
# it: the zip's files are a component of their own, which no plain
# `cmake --install` installs and only the ZIP generator packs.
#
# The same file is read again by cpack, once per generator, as the
# project's CPack configuration: there it gives the ZIP generator its own
# component, name and layout.
if(NOT DEFINED PROJECT_SOURCE_DIR)
  if(CPACK_GENERATOR STREQUAL "ZIP")
    set(CPACK_COMPONENTS_ALL windows)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_ARCHIVE_FILE_NAME "countl-${CPACK_PACKAGE_VERSION}-windows-x64")
    set(CPACK_PACKAGE_FILE_NAME "countl-${CPACK_PACKAGE_VERSION}-windows-x64")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_STRIP_FILES OFF)
    set(CPACK_POST_BUILD_SCRIPTS "")
  endif()
  return()
endif()

if(NOT "windows" IN_LIST COUNTL_SUB_BUILT_VARIANTS)
  return()
endif()
set(countl_windows_text ${PROJECT_BINARY_DIR}/windows)
file(READ ${PROJECT_SOURCE_DIR}/platform/windows/README.txt countl_windows_readme)
file(CONFIGURE OUTPUT ${countl_windows_text}/README.txt CONTENT "${countl_windows_readme}" @ONLY NEWLINE_STYLE CRLF)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE countl_windows_licence)
file(CONFIGURE OUTPUT ${countl_windows_text}/LICENSE.txt CONTENT "${countl_windows_licence}" @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/windows/README.txt
  ${PROJECT_SOURCE_DIR}/LICENSE)
install(PROGRAMS ${PROJECT_BINARY_DIR}/countl.exe ${countl_windows_text}/README.txt ${countl_windows_text}/LICENSE.txt
  DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_FILE})
