# SPDX-License-Identifier: MIT
# Runs the program in a directory of its own holding a count, under the
# tracer's check (TRACER --check PROGRAM), and fails with its report when
# the layout does not hold.
# Twice, in the two zones the layout was made in (bench/layout/make_zones.py):
# one without changes, whose record writes the least, and one with changes
# and a summer-time rule, whose code holds every zone's.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND python3 ${ZONES} ${SCRATCH}/changes.tzif ${SCRATCH}/utc.tzif RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "could not write the zone files (${ZONES}): ${made}")
endif()
foreach(zone utc changes)
  file(REMOVE_RECURSE ${SCRATCH}/run)
  file(MAKE_DIRECTORY ${SCRATCH}/run)
  file(WRITE ${SCRATCH}/run/countl.cfg "41\r\n")
  set(ENV{TZ} ${SCRATCH}/${zone}.tzif)
  execute_process(COMMAND ${TRACER} --check ${PROGRAM} WORKING_DIRECTORY ${SCRATCH}/run
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE errors)
  message("TZ naming the zone '${zone}': ${report}${errors}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the run's code or read-only data lies outside its one 64 KiB window, or a small "
      "variable it touches outside the two pages from the data's "
      "(regenerate cmake/musl_layout.ld: bash bench/layout/make_layout.sh)")
  endif()
  file(READ ${SCRATCH}/run/countl.cfg count)
  string(REGEX REPLACE "[\r\n]+$" "" count "${count}")
  if(NOT count STREQUAL "42")
    message(FATAL_ERROR "the traced run did not count: the file holds '${count}'")
  endif()
endforeach()
