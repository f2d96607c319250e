# SPDX-License-Identifier: MIT
# The runtime's layers, each folder a library of its own:
#
#   platform  <-  textio  <-  lifetime  <-  console, lookup  <-  counter
#
# A layer may include the headers of the layers beneath it and its own, and
# of those only the public ones: a header named *_internal.h belongs to its
# own folder. countl_add_layer reads every listed file's includes when the
# build is configured and refuses an include that points the wrong way, so
# that the arrows of the code stay the arrows drawn above.

# The layer named by each folder, as a target to link.
set(COUNTL_LAYER_TARGET_platform countl_platform)
set(COUNTL_LAYER_TARGET_textio countl_textio)
set(COUNTL_LAYER_TARGET_lifetime countl_lifetime)
set(COUNTL_LAYER_TARGET_console countl_console)
set(COUNTL_LAYER_TARGET_lookup countl_lookup)

# countl_check_includes(FOLDER folder MAY_USE folders... FILES files...):
# stops the configuration at the first include of a layer not in MAY_USE, or
# of another layer's internal header. Files are relative to the current
# source directory; each becomes a dependency of the configuration.
function(countl_check_includes)
  cmake_parse_arguments(arg "" "FOLDER" "MAY_USE;FILES" ${ARGN})
  foreach(file IN LISTS arg_FILES)
    set(path ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "\"([^/\"]+)/([^\"]+)\"")
        continue()
      endif()
      set(used ${CMAKE_MATCH_1})
      set(header ${CMAKE_MATCH_2})
      if(used STREQUAL arg_FOLDER)
        continue()
      endif()
      if(NOT used IN_LIST arg_MAY_USE)
        message(FATAL_ERROR "${arg_FOLDER}/${file} includes ${used}/${header}: "
          "the ${arg_FOLDER} layer may use only ${arg_MAY_USE}")
      endif()
      if(header MATCHES "_internal\\.h$")
        message(FATAL_ERROR "${arg_FOLDER}/${file} includes ${used}/${header}, "
          "which is internal to ${used}")
      endif()
    endforeach()
  endforeach()
endfunction()

# countl_add_layer(FOLDER folder MAY_USE folders... SOURCES files...): the
# folder's static library, linked with the layers it may use.
function(countl_add_layer)
  cmake_parse_arguments(arg "" "FOLDER" "MAY_USE;SOURCES" ${ARGN})
  countl_check_includes(FOLDER ${arg_FOLDER} MAY_USE ${arg_MAY_USE} FILES ${arg_SOURCES})
  set(target ${COUNTL_LAYER_TARGET_${arg_FOLDER}})
  add_library(${target} STATIC ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE countl_system_flags PUBLIC countl_headers)
  foreach(layer IN LISTS arg_MAY_USE)
    target_link_libraries(${target} PUBLIC ${COUNTL_LAYER_TARGET_${layer}})
  endforeach()
endfunction()
