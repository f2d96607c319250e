# SPDX-License-Identifier: MIT
# The layer rule: which folder's files may include which headers.
#
#   platform  <-  textio  <-  lifetime  <-  console, lookup  <-  counter
#
# A layer includes its own headers, and of the layers beneath it the public
# ones only: a header named *_internal.h belongs to its own folder. Of the
# platform a layer sees the contract, the headers at platform/'s root, and
# never an implementation's headers nor the emulation's. Every include names its
# folder. The folders above the runtime (tests, benchmarks, fuzzers) may
# look into any of it.
#
# The platform includes no layer. Its root headers (platform/*.h) are open
# to all of it and include one another only. An implementation (a folder
# of platform/, such as linux/) includes the root headers, its own folder's
# and the shared parts' (platform/emulation/, platform/dosbase/), never
# another implementation; platform/testing/, the test double in front of an
# implementation, takes nothing of them. Inside an implementation the files at its root
# tie its parts together and may include any of them, while a file of a
# sub-folder (linux/host/, linux/screen/ with linux/screen/terminal/)
# includes of its implementation only its own sub-folder and the root: the
# host does not include the screen.
#
# The emulation (platform/emulation/) is the screen, keyboard and find
# services in plain C++, for every hosted implementation: it includes the
# root headers and its own files, no implementation, and no POSIX or OS
# header (COUNTL_EMULATION_REFUSED: <unistd.h>, <fcntl.h>, <poll.h>,
# <dirent.h>, <termios.h>, <signal.h> and <csignal>, <pthread.h> and the
# other POSIX headers, <sys/...>, <linux/...>, <asm/...>, <windows.h> and
# the other Windows and DOS C library headers). What it needs of the
# system it declares in platform/emulation/host_supplies.h, and each
# implementation defines. The DOS programs' shared part (platform/dosbase/)
# keeps to the same: what it needs of DOS is in its dos_supplies.h.
#
# Both the configuration (cmake/layers.cmake) and the suite
# (cmake/check_layers.cmake) apply this rule, to every file of the folders.

set(COUNTL_LAYERS textio lifetime console lookup counter)
set(COUNTL_LAYER_MAY_USE_textio platform)
set(COUNTL_LAYER_MAY_USE_lifetime textio platform)
set(COUNTL_LAYER_MAY_USE_console textio platform)
set(COUNTL_LAYER_MAY_USE_lookup lifetime textio platform)
set(COUNTL_LAYER_MAY_USE_counter console lookup lifetime textio platform)

# The folders a project include may start with; an angle include of any
# other first folder is the system's.
set(COUNTL_PROJECT_FOLDERS platform ${COUNTL_LAYERS} tests bench fuzz)
set(COUNTL_RULED_SOURCE "\\.(h|hpp|c|cc|cpp|inc|S|s)$")

# The system headers the emulation may not include, as patterns: POSIX's
# and the kernel's, Windows', and those of DOS C libraries.
set(COUNTL_EMULATION_REFUSED
  "^(sys|linux|asm|asm-generic|bits|arpa|net|netinet)/"
  "^(unistd|fcntl|poll|dirent|termios|signal|pthread|sched|spawn|semaphore|pwd|grp|dlfcn|syslog|utime)\\.h$"
  "^(mqueue|aio|netdb|ftw|glob|fnmatch|wordexp|libgen|strings|malloc|alloca)\\.h$"
  "^csignal$"
  "^(windows|winbase|windef|winnt|winuser|wincon|winsock2|ws2tcpip|io|direct|process|conio|dos|bios|dpmi)\\.h$")
# The folders of platform/ that implementations share: the emulation of the
# screen, keyboard and find services for hosted ones, and what both DOS
# programs share on DOS's own functions (platform/dosbase/, whose supplies
# header is dos_supplies.h). Each includes the root headers and shared
# parts, no implementation, and no POSIX or OS header.
set(COUNTL_PLATFORM_SHARED emulation dosbase)
set(COUNTL_PLATFORM_SUPPLIES_emulation platform/emulation/host_supplies.h)
set(COUNTL_PLATFORM_SUPPLIES_dosbase platform/dosbase/dos_supplies.h)
# The folders of platform/ that take nothing of the emulation: the test
# double stands in front of an implementation and emulates nothing itself.
set(COUNTL_PLATFORM_WITHOUT_EMULATION testing)

# countl_platform_include_fault(FILE file INSIDE header OUT var): for a
# file of platform/ that includes platform/<header>, sets var to why it
# may not, or to "".
function(countl_platform_include_fault)
  cmake_parse_arguments(arg "" "FILE;INSIDE;OUT" "" ${ARGN})
  set(fault "")
  string(REPLACE "/" ";" parts "${arg_FILE}")
  list(LENGTH parts depth)
  set(implementation "")
  set(subfolder "")
  if(depth GREATER 2)
    list(GET parts 1 implementation)
  endif()
  if(depth GREATER 3)
    list(GET parts 2 subfolder)
  endif()
  if(NOT arg_INSIDE MATCHES "/")
    # A root header of platform/, open to all of it.
  elseif(implementation STREQUAL "")
    set(fault "platform/'s root headers include only one another")
  elseif(arg_INSIDE MATCHES "^emulation/")
    if(implementation IN_LIST COUNTL_PLATFORM_WITHOUT_EMULATION)
      set(fault "platform/${implementation}/ takes nothing of the emulation, which is for hosted implementations")
    endif()
  elseif(arg_INSIDE MATCHES "^([^/]+)/" AND CMAKE_MATCH_1 IN_LIST COUNTL_PLATFORM_SHARED)
    if(implementation IN_LIST COUNTL_PLATFORM_WITHOUT_EMULATION)
      set(fault "platform/${implementation}/ takes nothing of the implementations' shared parts")
    endif()
  elseif(implementation STREQUAL "emulation")
    set(fault "the emulation serves every implementation and includes none of them")
  elseif(implementation IN_LIST COUNTL_PLATFORM_SHARED)
    set(fault "platform/${implementation}/ serves the implementations and includes none of them")
  elseif(NOT arg_INSIDE MATCHES "^${implementation}/")
    set(fault "an implementation includes platform/'s root headers, the shared parts (platform/emulation/, \
platform/dosbase/) and its own folder (platform/${implementation}/), no other implementation")
  elseif(NOT subfolder STREQUAL "")
    string(LENGTH "${implementation}/" skip)
    string(SUBSTRING "${arg_INSIDE}" ${skip} -1 within)
    if(within MATCHES "^([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL subfolder)
      set(fault "platform/${implementation}/${subfolder}/ may include only its own sub-folder and the root files \
of platform/${implementation}/, not platform/${implementation}/${CMAKE_MATCH_1}/")
    endif()
  endif()
  set(${arg_OUT} "${fault}" PARENT_SCOPE)
endfunction()

# countl_include_fault(FILE header OUT var [SYSTEM]): sets var to why the
# file (a path relative to the source root) may not include header, or to
# "". SYSTEM: the header is the system's, an angle include of no project
# folder.
function(countl_include_fault)
  cmake_parse_arguments(arg "SYSTEM" "FILE;HEADER;OUT" "" ${ARGN})
  set(fault "")
  string(REPLACE "/" ";" parts "${arg_FILE}")
  list(GET parts 0 folder)
  string(FIND "${arg_HEADER}" "/" slash)
  if(arg_SYSTEM)
    if(arg_FILE MATCHES "^platform/([^/]+)/" AND CMAKE_MATCH_1 IN_LIST COUNTL_PLATFORM_SHARED)
      set(shared ${CMAKE_MATCH_1})
      foreach(refused IN LISTS COUNTL_EMULATION_REFUSED)
        if(arg_HEADER MATCHES "${refused}")
          if(shared STREQUAL "emulation")
            set(fault "the emulation includes no POSIX or OS header: what it needs of the system, \
the implementation supplies (platform/emulation/host_supplies.h)")
          else()
            set(fault "platform/${shared}/ includes no POSIX or OS header: what it needs of the system, \
the implementation supplies (${COUNTL_PLATFORM_SUPPLIES_${shared}})")
          endif()
        endif()
      endforeach()
    endif()
  elseif(slash EQUAL -1)
    set(fault "names no folder (write \"${folder}/...\" for the folder's own headers)")
  else()
    string(SUBSTRING "${arg_HEADER}" 0 ${slash} used)
    math(EXPR rest "${slash} + 1")
    string(SUBSTRING "${arg_HEADER}" ${rest} -1 inside)
    if(folder STREQUAL "platform")
      if(NOT used STREQUAL "platform")
        set(fault "the platform includes no layer, only headers of platform/")
      else()
        countl_platform_include_fault(FILE "${arg_FILE}" INSIDE "${inside}" OUT fault)
      endif()
    elseif(used STREQUAL folder)
      # Its own headers, internal ones too.
    elseif(used STREQUAL "platform")
      if(NOT inside MATCHES "^[^/]+\\.h$")
        set(fault "a layer sees only the platform's contract, the headers at platform/'s root")
      endif()
    elseif(NOT used IN_LIST COUNTL_LAYER_MAY_USE_${folder})
      string(REPLACE ";" ", " allowed "${COUNTL_LAYER_MAY_USE_${folder}}")
      set(fault "the ${folder} layer may use only ${allowed}")
    elseif(inside MATCHES "_internal\\.h$")
      set(fault "the header is internal to ${used}")
    endif()
  endif()
  set(${arg_OUT} "${fault}" PARENT_SCOPE)
endfunction()

# countl_check_file(ROOT dir FILE path OUT var): appends to the list var one
# line for every include of the file that breaks the rule. Files outside
# the runtime's folders, and files that are no source, are not ruled.
function(countl_check_file)
  cmake_parse_arguments(arg "" "ROOT;FILE;OUT" "" ${ARGN})
  set(faults ${${arg_OUT}})
  string(REPLACE "/" ";" parts "${arg_FILE}")
  list(GET parts 0 folder)
  if((folder STREQUAL "platform" OR folder IN_LIST COUNTL_LAYERS) AND arg_FILE MATCHES "${COUNTL_RULED_SOURCE}")
    file(STRINGS "${arg_ROOT}/${arg_FILE}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      set(system "")
      if(line MATCHES "include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_1}")
        set(shown "\"${header}\"")
      elseif(line MATCHES "include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_1}")
        set(shown "<${header}>")
        string(REGEX REPLACE "/.*" "" first "${header}")
        if(NOT header MATCHES "/" OR NOT first IN_LIST COUNTL_PROJECT_FOLDERS)
          set(system SYSTEM)
        endif()
      else()
        continue()
      endif()
      countl_include_fault(FILE "${arg_FILE}" HEADER "${header}" OUT fault ${system})
      if(NOT fault STREQUAL "")
        list(APPEND faults "${arg_FILE} includes ${shown}: ${fault}")
      endif()
    endforeach()
  endif()
  set(${arg_OUT} ${faults} PARENT_SCOPE)
endfunction()

# countl_runtime_files(ROOT dir OUT var [WATCH]): every file of the
# runtime's folders (platform/ and the layers), relative to dir. WATCH has
# the build look again, and configure again when a file comes or goes.
function(countl_runtime_files)
  cmake_parse_arguments(arg "WATCH" "ROOT;OUT" "" ${ARGN})
  set(patterns platform ${COUNTL_LAYERS})
  list(TRANSFORM patterns PREPEND "${arg_ROOT}/")
  list(TRANSFORM patterns APPEND "/*")
  set(watch "")
  if(arg_WATCH)
    set(watch CONFIGURE_DEPENDS)
  endif()
  file(GLOB_RECURSE files ${watch} LIST_DIRECTORIES false RELATIVE ${arg_ROOT} ${patterns})
  set(${arg_OUT} ${files} PARENT_SCOPE)
endfunction()

# countl_stop_on_faults(faults...): stops with every fault, one a line.
function(countl_stop_on_faults)
  if(ARGN)
    list(JOIN ARGN "\n  " report)
    message(FATAL_ERROR "includes that break the layer rule:\n  ${report}")
  endif()
endfunction()
