# The end-to-end scripts' cases as CTest tests (see tests/lib.sh), and the
# programs they run.
#
# runnable(TARGET VARIABLE)
#   Sets VARIABLE to what a case runs to run the program TARGET of this build:
#   the program itself, or in a cross build a script in emulated/ that runs it
#   under the toolchain's emulator. Each such script and the file it runs are
#   recorded in the global property QUEUE_SELFTEST_EMULATED (SCRIPT=FILE).
#
# add_script_cases(SCRIPT)
#   Registers a CTest test for every case the script SCRIPT lists (`bash
#   SCRIPT --list`) that runs on this kind of build: `host` (a Linux build for
#   this machine), `cross` (a Linux build for another architecture) or
#   `windows`. A case CASE of NAME_test.sh is the test NAME.CASE, and runs as
#     bash SCRIPT --build <build folder> CASE
#   Its properties become the test's: whether it needs a build without the
#   sanitizers (plain), an optimised one or one without coverage counts
#   (uncounted), its time limit, fixtures and
#   resource lock, and its label. A case with the property `static` also runs
#   against the statically linked program, where the build has one, as
#   static_NAME.CASE (with --static). Status 77 counts as skipped. In a cross
#   build the case that sets the fixture `emulation` runs first, and every
#   other case needs it. The script is read again whenever it changes.

if(NOT CMAKE_CROSSCOMPILING)
  set(QUEUE_SELFTEST_BUILD_KIND host)
elseif(WIN32)
  set(QUEUE_SELFTEST_BUILD_KIND windows)
else()
  set(QUEUE_SELFTEST_BUILD_KIND cross)
endif()

function(runnable target variable)
  if(NOT CMAKE_CROSSCOMPILING)
    set(${variable} $<TARGET_FILE:${target}> PARENT_SCOPE)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" emulator)
  set(script ${PROJECT_BINARY_DIR}/emulated/${target})
  set(content
    "#!/bin/sh"
    "exec '${emulator}' '$<TARGET_FILE:${target}>' \"$@\""
    "")
  list(JOIN content "\n" content)
  # (FILE_PERMISSIONS before CONTENT crashes CMake 3.25.)
  file(GENERATE OUTPUT ${script} CONTENT "${content}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
  set_property(GLOBAL APPEND PROPERTY QUEUE_SELFTEST_EMULATED "${script}=$<TARGET_FILE:${target}>")
  set(${variable} ${script} PARENT_SCOPE)
endfunction()

function(add_script_cases script)
  execute_process(COMMAND bash ${script} --list
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${script} --list failed (${result}): ${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${script} ${PROJECT_SOURCE_DIR}/tests/lib.sh ${PROJECT_SOURCE_DIR}/scripts/toolchains.sh)
  get_filename_component(suite ${script} NAME)
  string(REGEX REPLACE "_test\\.sh$" "" suite ${suite})

  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    read_case_line("${line}")
    if(NOT wanted OR NOT QUEUE_SELFTEST_BUILD_KIND IN_LIST on)
      continue()
    endif()
    if(CMAKE_CROSSCOMPILING AND NOT emulation IN_LIST setup)
      list(APPEND required emulation)
    endif()
    foreach(program IN LISTS programs)
      add_case_test(${program} ${case} ${suite}.${case})
    endforeach()
  endforeach()
endfunction()

# Reads a line of a script's --list, "CASE WORD...", into the caller's
# variables: case, and what its words say (on, label, timeout, setup,
# required, lock, cores; programs, dynamic and, where the build has one,
# static; wanted, OFF where the case does not fit this build).
macro(read_case_line line)
  separate_arguments(words UNIX_COMMAND "${line}")
  list(POP_FRONT words case)
  set(on)
  set(label)
  set(timeout)
  set(setup)
  set(required)
  set(lock)
  set(cores OFF)
  set(wanted ON)
  set(programs dynamic)
  foreach(word IN LISTS words)
    if(word MATCHES "^(on|label|timeout|sets|needs|lock)=(.*)$")
      string(REPLACE "," ";" value "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "sets")
        set(setup ${value})
      elseif(CMAKE_MATCH_1 STREQUAL "needs")
        set(required ${value})
      else()
        set(${CMAKE_MATCH_1} ${value})
      endif()
    elseif(word STREQUAL "plain")
      if(QUEUE_SELFTEST_SANITIZE)
        set(wanted OFF)
      endif()
    elseif(word STREQUAL "optimised")
      if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(wanted OFF)
      endif()
    elseif(word STREQUAL "uncounted")
      if(QUEUE_SELFTEST_COVERAGE)
        set(wanted OFF)
      endif()
    elseif(word STREQUAL "cores")
      set(cores ON)
    elseif(word STREQUAL "static")
      if(TARGET queue-selftest-static)
        list(APPEND programs static)
      endif()
    else()
      message(FATAL_ERROR "${script}: case ${case} has the unknown property '${word}'")
    endif()
  endforeach()
endmacro()

# Registers the case CASE of the script as the test NAME, run against the
# program PROGRAM (dynamic, or static: the test static_NAME), with the
# properties add_script_cases has read (in the caller's scope).
function(add_case_test program case name)
  set(flags)
  if(program STREQUAL "static")
    set(name static_${name})
    set(flags --static)
  endif()
  add_test(NAME ${name} COMMAND bash ${script} --build ${PROJECT_BINARY_DIR} ${flags} ${case})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS "${label}")
  if(timeout)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  endif()
  if(setup)
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP "${setup}")
  endif()
  if(required)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${required}")
  endif()
  if(lock)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${lock}")
  endif()
  # (CTest gives a test asking more slots than its parallel level all of them.)
  if(cores)
    cmake_host_system_information(RESULT slots QUERY NUMBER_OF_LOGICAL_CORES)
    set_tests_properties(${name} PROPERTIES PROCESSORS ${slots})
  endif()
endfunction()
