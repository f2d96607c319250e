# SPDX-License-Identifier: MIT
# The runtime's layers, each folder a library of its own, and the rule that
# keeps their arrows pointing down (cmake/layer_rule.cmake draws them).
#
# The rule is held twice over. Here, when the build is configured, every
# file of the runtime's folders is read, listed in a CMakeLists.txt or not:
# a wrong include stops the configuration, and adding or editing a file
# configures again, so the build fails where the arrow is written. The
# suite's test countl_layer_rule reads every file git tracks there.
include(${CMAKE_CURRENT_LIST_DIR}/layer_rule.cmake)

# countl_check_files(ROOT dir FILES files...): stops the configuration at
# the includes of the files (relative to dir) that break the rule; each file
# becomes a dependency of the configuration.
function(countl_check_files)
  cmake_parse_arguments(arg "" "ROOT" "FILES" ${ARGN})
  set(faults "")
  foreach(file IN LISTS arg_FILES)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_ROOT}/${file})
    countl_check_file(ROOT ${arg_ROOT} FILE ${file} OUT faults)
  endforeach()
  countl_stop_on_faults(${faults})
endfunction()

# Every file of the runtime's folders, listed in a CMakeLists.txt or not.
countl_runtime_files(ROOT ${PROJECT_SOURCE_DIR} OUT COUNTL_RUNTIME_FILES WATCH)
countl_check_files(ROOT ${PROJECT_SOURCE_DIR} FILES ${COUNTL_RUNTIME_FILES})

# countl_check_includes(FILES files...): the same for files named relative
# to the current source directory. The whole tree is checked above; a
# folder may still name its own files.
function(countl_check_includes)
  cmake_parse_arguments(arg "" "" "FILES" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM arg_FILES PREPEND "${folder}/")
  countl_check_files(ROOT ${PROJECT_SOURCE_DIR} FILES ${arg_FILES})
endfunction()

# The suite's test of the rule over the tracked files.
add_test(NAME countl_layer_rule
  COMMAND ${CMAKE_COMMAND} -DCOUNTL_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)

# countl_variant_library(name VARIANT variant [TYPE type] SOURCES files...):
# the library <name>_<variant> of the system's code, made in the current
# directory (whose source properties, definitions and options it keeps)
# with the variant's flags and position independence; TYPE is the
# variant's own library type unless told. The one rule that compiles a
# source of the system for a variant. Only what a program, test or other
# target of the build links is built.
function(countl_variant_library name)
  cmake_parse_arguments(arg "" "VARIANT;TYPE" "SOURCES" ${ARGN})
  if(NOT arg_TYPE)
    countl_variant(${arg_VARIANT} LIBRARY_TYPE arg_TYPE)
  endif()
  countl_variant(${arg_VARIANT} PIC pic)
  set(target ${name}_${arg_VARIANT})
  add_library(${target} ${arg_TYPE} EXCLUDE_FROM_ALL ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ${pic} COUNTL_VARIANT ${arg_VARIANT})
  target_link_libraries(${target} PRIVATE countl_system_flags countl_variant_${arg_VARIANT} PUBLIC countl_platform)
endfunction()

# The runtime's layers in the order a program links them, each before the
# layers it uses.
set(COUNTL_RUNTIME_LAYERS console lookup lifetime textio)

# countl_add_layer(FOLDER folder [NAME name] SOURCES files...): the folder's
# library countl_<name>_<variant> (name: the folder's unless told) for every
# variant this tree builds, linked with the same variant's libraries of the
# layers the rule lets the folder use.
function(countl_add_layer)
  cmake_parse_arguments(arg "" "FOLDER;NAME;TYPE" "SOURCES" ${ARGN})
  if(NOT arg_NAME)
    set(arg_NAME ${arg_FOLDER})
  endif()
  set(type)
  if(arg_TYPE)
    set(type TYPE ${arg_TYPE})
  endif()
  foreach(variant IN LISTS COUNTL_BUILT_VARIANTS)
    countl_variant_library(countl_${arg_NAME} VARIANT ${variant} ${type} SOURCES ${arg_SOURCES})
    foreach(layer IN LISTS COUNTL_LAYER_MAY_USE_${arg_FOLDER})
      if(NOT layer STREQUAL "platform")
        target_link_libraries(countl_${arg_NAME}_${variant} PUBLIC countl_${layer}_${variant})
      endif()
    endforeach()
  endforeach()
endfunction()
