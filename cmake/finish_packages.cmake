# SPDX-License-Identifier: MIT
# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS).
# Each package is built again with dpkg-deb from its own contents, to do
# what CPack does not:
# - modes: directories 0755, programs 0755, other files 0644, whatever the
#   umask of whoever packaged them (CPack keeps the modes it finds);
# - the program countl: without the .comment section (compiler versions,
#   of no use to anyone running it), and, when linked statically, with a
#   Static-Built-Using field naming the C library it carries, and a
#   Built-Using field too where that library's licence wants its source
#   kept (CPACK_COUNTL_STATIC_BUILT_USING and CPACK_COUNTL_BUILT_USING, set
#   in cmake/release.cmake);
# - every control file: ended by one line end, with no empty line (CPack
#   ends the debug package's control file with an empty line, and dpkg
#   reads an empty line as the end of the paragraph);
# - the debug package countl-dbgsym: its debugging information compressed;
#   md5sums naming the debug file by its path in the package (CPack writes
#   the absolute path of its scratch directory, so dpkg could never check
#   the file and two builds in different directories would differ); and,
#   like Debian's own debug packages, /usr/share/doc/countl-dbgsym as a
#   link to countl's directory (the copyright and the changelog), which it
#   may have since it depends on that very version of countl; and
#   COUNTL.ELF and COUNTL32.ELF, the DOS programs' linked images with their
#   debugging information (CPACK_COUNTL_DOS_IMAGES, at the paths of
#   CPACK_COUNTL_DOS_IMAGE_PATHS in the package), which CPack cannot put
#   there. They stay as the build made them, byte for byte, so that each is
#   still the image its program was made of.
# The result keeps CPack's times (SOURCE_DATE_EPOCH when set) and owners.
find_program(COUNTL_DPKG_DEB dpkg-deb REQUIRED)
find_program(COUNTL_OBJCOPY NAMES ${CPACK_COUNTL_OBJCOPY} objcopy REQUIRED)

set(countl_packages ${CPACK_PACKAGE_FILES})
# CPack may list only the main package: look beside it for the debug one.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(directory ${package} DIRECTORY)
  file(GLOB found ${directory}/${CPACK_PACKAGE_NAME}-dbgsym_*.ddeb)
  list(APPEND countl_packages ${found})
endforeach()
list(REMOVE_DUPLICATES countl_packages)

function(countl_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "finishing the packages: '${ARGN}' failed: ${error}${output}")
  endif()
  set(countl_run_output "${output}" PARENT_SCOPE)
endfunction()

set(countl_directory_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(countl_file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Whether a file is an ELF object, by its first four bytes.
function(countl_is_elf file result)
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

foreach(package IN LISTS countl_packages)
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  countl_run(${COUNTL_DPKG_DEB} --raw-extract ${package} ${tree})
  # Every member carries the same time: the one CPack gave the package.
  file(TIMESTAMP ${tree}/DEBIAN/control stamp "%s" UTC)
  set(debug_package FALSE)
  if(package MATCHES "-dbgsym_[^/]*\\.ddeb$")
    set(debug_package TRUE)
  endif()

  if(debug_package)
    countl_run(${COUNTL_DPKG_DEB} --field ${package} Depends)
    string(STRIP "${countl_run_output}" depends)
    string(REGEX REPLACE " .*" "" main_package "${depends}")
    foreach(image path IN ZIP_LISTS CPACK_COUNTL_DOS_IMAGES CPACK_COUNTL_DOS_IMAGE_PATHS)
      get_filename_component(image_directory ${tree}/${path} DIRECTORY)
      file(MAKE_DIRECTORY ${image_directory})
      file(COPY_FILE ${image} ${tree}/${path})
    endforeach()
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${main_package} ${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym SYMBOLIC)
  endif()
  file(READ ${tree}/DEBIAN/control control)
  string(STRIP "${control}" control)
  if(NOT debug_package)
    if(CPACK_COUNTL_BUILT_USING)
      string(APPEND control "\nBuilt-Using: ${CPACK_COUNTL_BUILT_USING}")
    endif()
    if(CPACK_COUNTL_STATIC_BUILT_USING)
      string(APPEND control "\nStatic-Built-Using: ${CPACK_COUNTL_STATIC_BUILT_USING}")
    endif()
  endif()
  if(control MATCHES "\n[ \t]*\n")
    message(FATAL_ERROR "finishing the packages: the control file of ${package} has an empty line:\n${control}")
  endif()
  file(WRITE ${tree}/DEBIAN/control "${control}\n")

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(IS_SYMLINK ${tree}/${file})
      continue()
    endif()
    countl_is_elf(${tree}/${file} elf)
    if(elf AND debug_package AND file IN_LIST CPACK_COUNTL_DOS_IMAGE_PATHS)
      # The DOS images are kept whole (see above).
    elseif(elf AND debug_package)
      countl_run(${COUNTL_OBJCOPY} --compress-debug-sections=zlib ${tree}/${file})
    elseif(elf)
      countl_run(${COUNTL_OBJCOPY} --remove-section=.comment ${tree}/${file})
    endif()
    # Programs are run; debug files, like every other file, only read.
    if(elf AND NOT debug_package)
      file(CHMOD ${tree}/${file} PERMISSIONS ${countl_directory_mode})
    else()
      file(CHMOD ${tree}/${file} PERMISSIONS ${countl_file_mode})
    endif()
    file(MD5 ${tree}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")

  file(GLOB_RECURSE directories LIST_DIRECTORIES true ${tree}/*)
  list(FILTER directories EXCLUDE REGEX "/DEBIAN/.")
  foreach(entry IN LISTS directories ITEMS ${tree})
    if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
      file(CHMOD ${entry} PERMISSIONS ${countl_directory_mode})
    endif()
  endforeach()
  file(GLOB control_files ${tree}/DEBIAN/*)
  file(CHMOD ${control_files} PERMISSIONS ${countl_file_mode})

  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${tree}/*)
  countl_run(touch -h -d @${stamp} ${tree} ${entries})
  file(REMOVE ${package})
  countl_run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${stamp}
    ${COUNTL_DPKG_DEB} --root-owner-group -Zgzip -z9 --build ${tree} ${package})
  file(REMOVE_RECURSE ${tree})
endforeach()
