# SPDX-License-Identifier: MIT
# A program on the runtime is made of four parts: the layers (countl_runtime),
# the program's composition (its modules and the personality tables made of
# their halves, countl_program_composition in counter/), a platform
# implementation built for one personality, and that implementation's
# start-up stub, the process's entry.
#
# Each implementation is a folder under platform/ that records itself with
# countl_add_platform; platform/CMakeLists.txt adds the folder. Nothing in a
# layer names an implementation. An implementation that needs the layers
# compiled with flags of its own finds their sources on the layers' targets
# (the SOURCES and SOURCE_DIR properties of countl_textio, countl_lifetime,
# countl_console, countl_lookup and countl_program_composition).

# countl_add_platform(NAME name STARTUP files... PERSONALITIES names...
#                     [LIBRARY_PREFIX prefix] [FLAGS options...]
#                     [LINK_OPTIONS options...] [OWN_MACHINE]
#                     [PROGRAM_STEP function]):
# records the implementation `name`. STARTUP are the files only programs
# link: the start-up stub and what it calls first. They become the object
# library countl_<name>_startup, to which the folder may add definitions.
# The implementation's library for a personality is <LIBRARY_PREFIX><p>
# (countl_<name>_ unless told), built by the folder itself; the first of
# PERSONALITIES is a program's default. FLAGS are compile options of the
# start-up objects and of every program's own sources on this
# implementation, LINK_OPTIONS options of the programs' link.
#
# OWN_MACHINE: the implementation runs on a machine of its own, for which
# the host's build of the layers does not do. Its programs compile the
# layers' sources and the composition again with FLAGS, position-dependent,
# and link the implementation's library (an object library there) instead
# of the runtime. PROGRAM_STEP names a function that countl_add_program
# calls with each program's name, for what the implementation does with a
# linked program (its output name, its link, a file made from it).
function(countl_add_platform)
  cmake_parse_arguments(arg "OWN_MACHINE" "NAME;LIBRARY_PREFIX;PROGRAM_STEP" "STARTUP;PERSONALITIES;FLAGS;LINK_OPTIONS"
    ${ARGN})
  if(NOT arg_NAME OR NOT arg_STARTUP OR NOT arg_PERSONALITIES)
    message(FATAL_ERROR "countl_add_platform needs NAME, STARTUP and PERSONALITIES")
  endif()
  if(NOT arg_LIBRARY_PREFIX)
    set(arg_LIBRARY_PREFIX countl_${arg_NAME}_)
  endif()
  set(startup countl_${arg_NAME}_startup)
  add_library(${startup} OBJECT ${arg_STARTUP})
  target_compile_options(${startup} PRIVATE ${arg_FLAGS})
  target_link_libraries(${startup} PRIVATE countl_system_flags)
  if(arg_OWN_MACHINE)
    set_target_properties(${startup} PROPERTIES POSITION_INDEPENDENT_CODE OFF COUNTL_OWN_MACHINE ON)
  endif()

  set(platform countl_implementation_${arg_NAME})
  add_library(${platform} INTERFACE)
  set_target_properties(${platform} PROPERTIES COUNTL_STARTUP ${startup} COUNTL_PERSONALITIES "${arg_PERSONALITIES}"
    COUNTL_LIBRARY_PREFIX ${arg_LIBRARY_PREFIX} COUNTL_FLAGS "${arg_FLAGS}" COUNTL_LINK_OPTIONS "${arg_LINK_OPTIONS}"
    COUNTL_OWN_MACHINE "${arg_OWN_MACHINE}" COUNTL_PROGRAM_STEP "${arg_PROGRAM_STEP}")
endfunction()

# The runtime as a program on its own machine compiles it: the layers'
# targets and the program's composition, whose sources it takes from them.
set(COUNTL_RUNTIME_PARTS countl_textio countl_lifetime countl_console countl_lookup countl_program_composition)

# countl_own_machine_objects(program flags... OUT var): object libraries of
# the runtime's parts compiled with flags for the program; var gets their
# objects.
function(countl_own_machine_objects program)
  cmake_parse_arguments(arg "" "OUT" "FLAGS" ${ARGN})
  set(objects)
  foreach(part IN LISTS COUNTL_RUNTIME_PARTS)
    get_target_property(sources ${part} SOURCES)
    get_target_property(directory ${part} SOURCE_DIR)
    list(FILTER sources EXCLUDE REGEX "^\\$<")
    list(TRANSFORM sources PREPEND ${directory}/ REGEX "^[^/]")
    add_library(${program}_${part} OBJECT ${sources})
    target_compile_options(${program}_${part} PRIVATE ${arg_FLAGS})
    target_link_libraries(${program}_${part} PRIVATE countl_system_flags)
    set_target_properties(${program}_${part} PROPERTIES POSITION_INDEPENDENT_CODE OFF COUNTL_OWN_MACHINE ON)
    list(APPEND objects $<TARGET_OBJECTS:${program}_${part}>)
  endforeach()
  set(${arg_OUT} ${objects} PARENT_SCOPE)
endfunction()

# countl_add_program(name SOURCES files... [PLATFORM name] [PERSONALITY name]
#                    [LIKE_TESTS]):
# a program on the runtime, for one personality of a platform implementation
# (linux and its first personality, os2, unless told). It gets the
# implementation's start-up stub and library for that personality, the
# program's composition and the whole runtime. LIKE_TESTS: a program that
# links test code (the test double), built and linked as the tests are, on
# the build's own C library.
function(countl_add_program name)
  cmake_parse_arguments(arg "LIKE_TESTS" "PLATFORM;PERSONALITY" "SOURCES" ${ARGN})
  if(NOT arg_PLATFORM)
    set(arg_PLATFORM linux)
  endif()
  set(platform countl_implementation_${arg_PLATFORM})
  if(NOT TARGET ${platform})
    message(FATAL_ERROR "${name}: no platform implementation named ${arg_PLATFORM}")
  endif()
  get_target_property(personalities ${platform} COUNTL_PERSONALITIES)
  if(NOT arg_PERSONALITY)
    list(GET personalities 0 arg_PERSONALITY)
  elseif(NOT arg_PERSONALITY IN_LIST personalities)
    message(FATAL_ERROR "${name}: the ${arg_PLATFORM} platform has no personality ${arg_PERSONALITY} "
      "(it has ${personalities})")
  endif()
  get_target_property(startup ${platform} COUNTL_STARTUP)
  get_target_property(prefix ${platform} COUNTL_LIBRARY_PREFIX)
  get_target_property(flags ${platform} COUNTL_FLAGS)
  get_target_property(link_options ${platform} COUNTL_LINK_OPTIONS)
  get_target_property(own_machine ${platform} COUNTL_OWN_MACHINE)
  get_target_property(step ${platform} COUNTL_PROGRAM_STEP)

  if(own_machine)
    countl_own_machine_objects(${name} FLAGS ${flags} OUT runtime)
    add_executable(${name} ${arg_SOURCES} $<TARGET_OBJECTS:${startup}> ${runtime})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF COUNTL_OWN_MACHINE ON)
    target_link_libraries(${name} PRIVATE ${prefix}${arg_PERSONALITY} countl_system_flags)
    target_compile_options(${name} PRIVATE ${flags})
    target_link_options(${name} PRIVATE ${link_options})
    if(step)
      cmake_language(CALL ${step} ${name})
    endif()
    return()
  endif()

  # On musl (cmake/musl.cmake) the program takes the copies of everything
  # it compiles and links, made over musl's headers.
  set(parts ${startup} countl_program_composition countl_runtime ${prefix}${arg_PERSONALITY})
  set(musl_flags)
  if(COUNTL_USE_MUSL AND NOT arg_LIKE_TESTS)
    set(musl_parts)
    foreach(part IN LISTS parts)
      countl_musl_target(${part} OUT copy)
      list(APPEND musl_parts ${copy})
    endforeach()
    set(parts ${musl_parts})
    set(musl_flags countl_musl_flags)
  endif()
  list(GET parts 0 startup)
  list(GET parts 1 composition)
  list(GET parts 2 runtime)
  list(GET parts 3 platform_library)

  add_library(${name}_objects OBJECT ${arg_SOURCES})
  target_compile_options(${name}_objects PRIVATE ${flags})
  target_link_libraries(${name}_objects PRIVATE ${runtime} countl_system_flags ${musl_flags})
  add_executable(${name} $<TARGET_OBJECTS:${name}_objects> $<TARGET_OBJECTS:${startup}>
    $<TARGET_OBJECTS:${composition}>)
  set_target_properties(${name} PROPERTIES COUNTL_PLATFORM ${platform_library})
  target_link_options(${name} PRIVATE ${link_options})
  target_link_libraries(${name} PRIVATE ${runtime} countl_system_flags ${musl_flags})

  # A static program is linked by the C driver, without libstdc++; the
  # check names what the program would need from it (cmake/musl.cmake).
  if(COUNTL_STATIC AND NOT COUNTL_SANITIZE AND NOT arg_LIKE_TESTS)
    if(musl_flags)
      target_link_options(${name} PRIVATE ${COUNTL_PROGRAM_LINK_OPTIONS})
    endif()
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
    set(libraries $<TARGET_FILE:${platform_library}>)
    get_target_property(layers ${runtime} INTERFACE_LINK_LIBRARIES)
    foreach(layer IN LISTS layers)
      list(APPEND libraries $<TARGET_FILE:${layer}>)
    endforeach()
    countl_check_program_symbols(${name} OBJECTS $<TARGET_OBJECTS:${name}_objects> $<TARGET_OBJECTS:${startup}>
      $<TARGET_OBJECTS:${composition}> LIBRARIES ${libraries})
  endif()
endfunction()
