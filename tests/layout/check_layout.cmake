# SPDX-License-Identifier: MIT
# Runs the program once, in a directory of its own holding a count, under
# the tracer's check (TRACER --check PROGRAM), and fails with its report
# when the layout does not hold.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/countl.cfg "41\r\n")
execute_process(COMMAND ${TRACER} --check ${PROGRAM} WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE errors)
message("${report}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run's code or read-only data lies outside its one 64 KiB window, or a small "
    "variable it touches outside the two pages from the data's "
    "(regenerate cmake/musl_layout.ld: bash bench/layout/make_layout.sh)")
endif()
file(READ ${SCRATCH}/countl.cfg count)
string(REGEX REPLACE "[\r\n]+$" "" count "${count}")
if(NOT count STREQUAL "42")
  message(FATAL_ERROR "the traced run did not count: the file holds '${count}'")
endif()
