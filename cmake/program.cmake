# SPDX-License-Identifier: MIT
# A program on the runtime is made of five parts, all of one variant
# (cmake/variants.cmake): a platform implementation's start-up stub (the
# process's entry), the program's own sources, the program's composition
# (its modules and the personality tables made of their halves,
# countl_composition_<variant> in counter/), the runtime's layers, and the
# implementation's library for one platform mode, last.
#
# Each implementation is a folder under platform/ that records itself with
# countl_add_platform; platform/CMakeLists.txt adds the folder, and the
# variants it runs on name it. Nothing in a layer names an implementation.

# countl_add_platform(NAME name [SOURCES files...]
#                     [MODES modes... [MODE_SOURCES files...]]
#                     [STARTUP files...] [STARTUP_DEFINITIONS definitions...]
#                     [USES parts...] [LINK_OPTIONS options...]
#                     [PROGRAM_STEP function]):
# records the implementation `name` and builds it for every variant of this
# tree that names it among its IMPLEMENTATIONS. SOURCES are its code; USES
# names other parts of platform/ built the same way, whose code its library
# takes in. MODES are the platform modes its library can answer, the first
# a program's default: MODE_SOURCES are compiled once per mode with
# COUNTL_<NAME>_MODE_<MODE> defined. Without MODES the implementation has
# one library. STARTUP are the files only programs link: the start-up stub
# and what it calls first. LINK_OPTIONS are options of its programs' link;
# PROGRAM_STEP names a function that countl_add_program calls with each
# program's name, for what the implementation does with a linked program
# (its output name, a file made from it).
#
# Made for each variant v: countl_<name>_<v> (an object library of SOURCES),
# countl_<name>_startup_<v>, and per mode m the library a program links
# (countl_<name>_<m>_<v>, or countl_<name>_library_<v> without modes, where
# the variant's parts are archives), whose parts countl_platform_parts tells.
function(countl_add_platform)
  cmake_parse_arguments(arg "" "NAME;PROGRAM_STEP"
    "SOURCES;MODES;MODE_SOURCES;STARTUP;STARTUP_DEFINITIONS;USES;LINK_OPTIONS" ${ARGN})
  if(NOT arg_NAME)
    message(FATAL_ERROR "countl_add_platform needs a NAME")
  endif()
  set(name ${arg_NAME})
  countl_check_includes(FILES ${arg_SOURCES} ${arg_MODE_SOURCES} ${arg_STARTUP})
  set_property(GLOBAL PROPERTY COUNTL_PLATFORM_${name}_MODES "${arg_MODES}")
  set_property(GLOBAL PROPERTY COUNTL_PLATFORM_${name}_LINK_OPTIONS "${arg_LINK_OPTIONS}")
  set_property(GLOBAL PROPERTY COUNTL_PLATFORM_${name}_PROGRAM_STEP "${arg_PROGRAM_STEP}")
  string(TOUPPER ${name} upper_name)

  foreach(variant IN LISTS COUNTL_BUILT_VARIANTS)
    countl_variant(${variant} IMPLEMENTATIONS runs)
    if(NOT name IN_LIST runs)
      continue()
    endif()
    countl_variant(${variant} LIBRARY_TYPE type)
    set(code)
    if(arg_SOURCES)
      countl_variant_library(countl_${name} VARIANT ${variant} TYPE OBJECT SOURCES ${arg_SOURCES})
      set(code countl_${name}_${variant})
    endif()
    foreach(part IN LISTS arg_USES)
      list(APPEND code countl_${part}_${variant})
    endforeach()
    if(arg_STARTUP)
      countl_variant_library(countl_${name}_startup VARIANT ${variant} TYPE OBJECT SOURCES ${arg_STARTUP})
      target_compile_definitions(countl_${name}_startup_${variant} PRIVATE ${arg_STARTUP_DEFINITIONS})
    endif()

    # The library of each mode: one archive of all the code in a variant
    # whose programs take what they need, else the object libraries.
    set(modes ${arg_MODES})
    if(NOT modes)
      set(modes all)
    endif()
    foreach(mode IN LISTS modes)
      set(parts ${code})
      if(arg_MODE_SOURCES)
        countl_variant_library(countl_${name}_${mode}_sources VARIANT ${variant} TYPE OBJECT
          SOURCES ${arg_MODE_SOURCES})
        string(TOUPPER ${mode} upper_mode)
        target_compile_definitions(countl_${name}_${mode}_sources_${variant} PRIVATE
          COUNTL_${upper_name}_MODE_${upper_mode})
        list(APPEND parts countl_${name}_${mode}_sources_${variant})
      endif()
      if(type STREQUAL "STATIC")
        set(objects)
        foreach(part IN LISTS parts)
          list(APPEND objects $<TARGET_OBJECTS:${part}>)
        endforeach()
        set(library countl_${name}_${mode}_${variant})
        if(NOT arg_MODES)
          set(library countl_${name}_library_${variant})
        endif()
        add_library(${library} STATIC EXCLUDE_FROM_ALL ${objects})
        target_link_libraries(${library} PUBLIC countl_platform)
        set(parts ${library})
      endif()
      set_property(GLOBAL PROPERTY COUNTL_PLATFORM_${name}_${mode}_${variant}_PARTS "${parts}")
    endforeach()
  endforeach()
endfunction()

# countl_platform_parts(name MODE mode VARIANT variant OUT var): the
# libraries a program links for the implementation in that mode (the first
# of its modes when mode is empty); STATIC archives or OBJECT libraries, as
# the variant builds its parts.
function(countl_platform_parts name)
  cmake_parse_arguments(arg "" "MODE;VARIANT;OUT" "" ${ARGN})
  get_property(modes GLOBAL PROPERTY COUNTL_PLATFORM_${name}_MODES)
  if(NOT modes)
    set(arg_MODE all)
  elseif(NOT arg_MODE)
    list(GET modes 0 arg_MODE)
  elseif(arg_MODE AND NOT arg_MODE IN_LIST modes)
    message(FATAL_ERROR "the ${name} platform has no mode ${arg_MODE} (it has ${modes})")
  endif()
  get_property(parts GLOBAL PROPERTY COUNTL_PLATFORM_${name}_${arg_MODE}_${arg_VARIANT}_PARTS)
  if(NOT parts)
    message(FATAL_ERROR "the ${name} platform is not built for the ${arg_VARIANT} variant")
  endif()
  set(${arg_OUT} ${parts} PARENT_SCOPE)
endfunction()

# countl_link_parts(target parts...): links the parts in the order given
# (an object library gives the target its objects).
function(countl_link_parts target)
  foreach(part IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE ${part})
  endforeach()
endfunction()

# countl_runtime_parts(VARIANT variant OUT var): the composition and the
# layers of the variant, in link order.
function(countl_runtime_parts)
  cmake_parse_arguments(arg "" "VARIANT;OUT" "" ${ARGN})
  set(parts countl_composition_${arg_VARIANT})
  foreach(layer IN LISTS COUNTL_RUNTIME_LAYERS)
    list(APPEND parts countl_${layer}_${arg_VARIANT})
  endforeach()
  set(${arg_OUT} ${parts} PARENT_SCOPE)
endfunction()

# countl_link_runtime(target [MODE mode] [WITH_TEST_DOUBLE]): what a test,
# benchmark or fuzzer runs on, chosen here alone: the test variant's
# composition and layers, the test double when asked, and the tests'
# implementation (cmake/variants.cmake) in its mode, last.
function(countl_link_runtime target)
  cmake_parse_arguments(arg "WITH_TEST_DOUBLE" "MODE" "" ${ARGN})
  if(NOT arg_MODE)
    set(arg_MODE ${COUNTL_TEST_MODE})
  endif()
  countl_runtime_parts(VARIANT ${COUNTL_TEST_VARIANT} OUT parts)
  if(arg_WITH_TEST_DOUBLE)
    countl_platform_parts(testing VARIANT ${COUNTL_TEST_VARIANT} OUT double)
    list(APPEND parts ${double})
  endif()
  countl_platform_parts(${COUNTL_TEST_IMPLEMENTATION} MODE ${arg_MODE} VARIANT ${COUNTL_TEST_VARIANT} OUT platform)
  countl_link_parts(${target} ${parts} ${platform})
endfunction()

# countl_add_program(name SOURCES files... [VARIANT variant]
#                    [IMPLEMENTATION name] [MODE mode] [WITH_TEST_DOUBLE]):
# a program on the runtime: the implementation's start-up stub, the
# sources, the composition, the runtime and the implementation's library
# for the mode (its first unless told), all of the variant (the shipped
# programs' unless told; the implementation the tests'). A program of a
# variant this tree does not build is not made here: a variant built in a
# sub-build makes it there. WITH_TEST_DOUBLE: a program that links the
# test double before the implementation.
function(countl_add_program name)
  cmake_parse_arguments(arg "WITH_TEST_DOUBLE" "VARIANT;IMPLEMENTATION;MODE" "SOURCES" ${ARGN})
  if(NOT arg_VARIANT)
    set(arg_VARIANT ${COUNTL_PROGRAM_VARIANT})
  endif()
  if(NOT arg_IMPLEMENTATION)
    set(arg_IMPLEMENTATION ${COUNTL_TEST_IMPLEMENTATION})
  endif()
  countl_variant_built(${arg_VARIANT} built)
  if(NOT built)
    return()
  endif()
  set(variant ${arg_VARIANT})
  countl_variant(${variant} IMPLEMENTATIONS runs)
  if(NOT arg_IMPLEMENTATION IN_LIST runs)
    message(FATAL_ERROR "${name}: the ${arg_IMPLEMENTATION} platform does not run on the ${variant} variant")
  endif()
  countl_variant(${variant} PIC pic)
  countl_variant(${variant} LINK_OPTIONS variant_link_options)
  countl_variant(${variant} CHECK_SYMBOLS check_symbols)
  countl_variant(${variant} C_LIBRARY c_library)
  get_property(link_options GLOBAL PROPERTY COUNTL_PLATFORM_${arg_IMPLEMENTATION}_LINK_OPTIONS)
  get_property(step GLOBAL PROPERTY COUNTL_PLATFORM_${arg_IMPLEMENTATION}_PROGRAM_STEP)
  set(startup countl_${arg_IMPLEMENTATION}_startup_${variant})

  countl_variant_library(${name}_objects VARIANT ${variant} TYPE OBJECT SOURCES ${arg_SOURCES})
  set(objects ${name}_objects_${variant})
  add_executable(${name} $<TARGET_OBJECTS:${startup}> $<TARGET_OBJECTS:${objects}>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${pic} COUNTL_VARIANT ${variant})
  if(COUNTL_PROGRAM_DIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${COUNTL_PROGRAM_DIR})
  endif()
  target_link_libraries(${name} PRIVATE countl_system_flags countl_variant_${variant})
  target_link_options(${name} PRIVATE ${variant_link_options} ${link_options})

  countl_runtime_parts(VARIANT ${variant} OUT parts)
  if(arg_WITH_TEST_DOUBLE)
    countl_platform_parts(testing VARIANT ${variant} OUT double)
    list(APPEND parts ${double})
  endif()
  countl_platform_parts(${arg_IMPLEMENTATION} MODE "${arg_MODE}" VARIANT ${variant} OUT platform)
  countl_link_parts(${name} ${parts} ${platform})

  # A static program is linked by the C driver, without libstdc++; the
  # check names what the program would need from it (cmake/musl.cmake).
  if(check_symbols AND COUNTL_STATIC AND NOT COUNTL_SANITIZE AND NOT arg_WITH_TEST_DOUBLE)
    set_target_properties(${name} PROPERTIES LINKER_LANGUAGE C)
    set(libraries)
    foreach(part IN LISTS parts platform)
      get_target_property(type ${part} TYPE)
      if(type STREQUAL "OBJECT_LIBRARY")
        list(APPEND libraries $<TARGET_OBJECTS:${part}>)
      else()
        list(APPEND libraries $<TARGET_FILE:${part}>)
      endif()
    endforeach()
    countl_check_program_symbols(${name} C_LIBRARY ${c_library}
      OBJECTS $<TARGET_OBJECTS:${objects}> $<TARGET_OBJECTS:${startup}> LIBRARIES ${libraries})
  endif()
  if(step)
    cmake_language(CALL ${step} ${name})
  endif()
endfunction()

# The variants with a compiler of their own, each in a sub-build of this
# same source tree under variants/<name>/, configured and built with this
# tree and with its options; its programs land beside this tree's. In a
# test build its unit tests run as one test of this tree's suite.
include(ExternalProject)
foreach(variant IN LISTS COUNTL_SUB_BUILT_VARIANTS)
  countl_variant(${variant} TOOLCHAIN toolchain)
  set(sub_build ${PROJECT_BINARY_DIR}/variants/${variant})
  ExternalProject_Add(countl_variant_${variant}_build
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${sub_build}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCOUNTL_SUB_BUILD=${variant}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DCOUNTL_TESTS=${COUNTL_TESTS} -DCOUNTL_WERROR=${COUNTL_WERROR}
      -DCOUNTL_STATIC=${COUNTL_STATIC} -DCOUNTL_PROGRAM_DIR=${PROJECT_BINARY_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON
    USES_TERMINAL_BUILD ON)
endforeach()
