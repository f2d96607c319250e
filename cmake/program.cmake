# SPDX-License-Identifier: MIT
# countl_add_program(name SOURCES files... [PERSONALITY os2|dos|dpmi]): a
# program on the runtime, for one personality of the platform (os2 unless
# told). It gets the start-up stub, the host's command-line answers, the
# modules and personality tables of counter/, and the whole runtime.
function(countl_add_program name)
  cmake_parse_arguments(arg "" "PERSONALITY" "SOURCES" ${ARGN})
  if(NOT arg_PERSONALITY)
    set(arg_PERSONALITY os2)
  endif()
  add_executable(${name} ${arg_SOURCES} $<TARGET_OBJECTS:countl_startup> $<TARGET_OBJECTS:countl_command_line>
    $<TARGET_OBJECTS:countl_program_composition>)
  set_target_properties(${name} PROPERTIES COUNTL_PLATFORM countl_platform_${arg_PERSONALITY})
  target_link_libraries(${name} PRIVATE countl_runtime countl_system_flags)
  if(COUNTL_STATIC AND NOT COUNTL_SANITIZE)
    target_link_options(${name} PRIVATE -static-pie)
  endif()
endfunction()
