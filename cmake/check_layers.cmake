# SPDX-License-Identifier: MIT
# The layer rule over every file git tracks, run by the suite:
#
#   cmake -DCOUNTL_SOURCE_DIR=<source tree> -P cmake/check_layers.cmake
#
# Fails with one line per include that breaks the rule (cmake/layer_rule.cmake).
# Outside a git checkout the files of the runtime's folders are read instead.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layer_rule.cmake)

if(NOT COUNTL_SOURCE_DIR)
  message(FATAL_ERROR "give the source tree: -DCOUNTL_SOURCE_DIR=...")
endif()
find_package(Git QUIET)
set(listed 1)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} ls-files -- platform ${COUNTL_LAYERS}
    WORKING_DIRECTORY ${COUNTL_SOURCE_DIR} OUTPUT_VARIABLE files RESULT_VARIABLE listed ERROR_QUIET)
endif()
if(listed EQUAL 0)
  string(REGEX REPLACE "\n$" "" files "${files}")
  string(REPLACE "\n" ";" files "${files}")
else()
  countl_runtime_files(ROOT ${COUNTL_SOURCE_DIR} OUT files)
endif()

set(faults "")
foreach(file IN LISTS files)
  countl_check_file(ROOT ${COUNTL_SOURCE_DIR} FILE ${file} OUT faults)
endforeach()
countl_stop_on_faults(${faults})
list(LENGTH files checked)
message(STATUS "the layer rule holds over the ${checked} tracked files of platform/ and the layers")
