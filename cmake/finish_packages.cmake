# SPDX-License-Identifier: MIT
# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack's debug package (countl-dbgsym) comes out with two faults that this
# mends by building it again from its own contents with dpkg-deb:
# - its md5sums name the debug file by the absolute path of CPack's scratch
#   directory instead of the path in the package, so dpkg could never check
#   the file and two builds in different directories differ;
# - it has no /usr/share/doc/countl-dbgsym: like Debian's own debug packages
#   it gets a link to countl's directory (the copyright and the changelog),
#   which it may have since it depends on that very version of countl.
# The result keeps CPack's times (SOURCE_DATE_EPOCH when set) and owners.
find_program(COUNTL_DPKG_DEB dpkg-deb REQUIRED)

set(countl_debug_packages ${CPACK_PACKAGE_FILES})
list(FILTER countl_debug_packages INCLUDE REGEX "-dbgsym[^/]*\\.ddeb$")
if(NOT countl_debug_packages)
  # CPack lists only the main package: look beside it.
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(directory ${package} DIRECTORY)
    file(GLOB found ${directory}/${CPACK_PACKAGE_NAME}-dbgsym_*.ddeb)
    list(APPEND countl_debug_packages ${found})
  endforeach()
  list(REMOVE_DUPLICATES countl_debug_packages)
endif()

function(countl_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "repairing the debug package: '${ARGN}' failed: ${error}${output}")
  endif()
  set(countl_run_output "${output}" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS countl_debug_packages)
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  countl_run(${COUNTL_DPKG_DEB} --raw-extract ${package} ${tree})
  # Every member carries the same time: the one CPack gave the package.
  file(TIMESTAMP ${tree}/DEBIAN/control stamp "%s" UTC)
  countl_run(${COUNTL_DPKG_DEB} --field ${package} Depends)
  string(STRIP "${countl_run_output}" depends)
  string(REGEX REPLACE " .*" "" main_package "${depends}")

  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${main_package} ${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym SYMBOLIC)

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK ${tree}/${file})
      # Debug files are read, never run.
      file(CHMOD ${tree}/${file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      file(MD5 ${tree}/${file} sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")

  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
  countl_run(touch -h -d @${stamp} ${tree} ${entries})
  file(REMOVE ${package})
  countl_run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${stamp}
    ${COUNTL_DPKG_DEB} --root-owner-group -Zgzip -z9 --build ${tree} ${package})
  file(REMOVE_RECURSE ${tree})
endforeach()
