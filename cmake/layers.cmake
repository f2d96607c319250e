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

# The layer named by each folder, as a target to link.
set(COUNTL_LAYER_TARGET_platform countl_platform)
set(COUNTL_LAYER_TARGET_textio countl_textio)
set(COUNTL_LAYER_TARGET_lifetime countl_lifetime)
set(COUNTL_LAYER_TARGET_console countl_console)
set(COUNTL_LAYER_TARGET_lookup countl_lookup)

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
  cmake_parse_arguments(arg "" "FOLDER" "MAY_USE;FILES" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(TRANSFORM arg_FILES PREPEND "${folder}/")
  countl_check_files(ROOT ${PROJECT_SOURCE_DIR} FILES ${arg_FILES})
endfunction()

# The suite's test of the rule over the tracked files.
add_test(NAME countl_layer_rule
  COMMAND ${CMAKE_COMMAND} -DCOUNTL_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)

# countl_add_layer(FOLDER folder SOURCES files...): the folder's static
# library, linked with the layers the rule lets it use.
function(countl_add_layer)
  cmake_parse_arguments(arg "" "FOLDER" "SOURCES" ${ARGN})
  set(target ${COUNTL_LAYER_TARGET_${arg_FOLDER}})
  add_library(${target} STATIC ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE countl_system_flags PUBLIC countl_headers)
  foreach(layer IN LISTS COUNTL_LAYER_MAY_USE_${arg_FOLDER})
    target_link_libraries(${target} PUBLIC ${COUNTL_LAYER_TARGET_${layer}})
  endforeach()
endfunction()
