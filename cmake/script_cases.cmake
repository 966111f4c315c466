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
#   Registers a CTest test for every case of the script SCRIPT that runs on
#   this kind of build: `host` (a Linux build for this machine), `cross` (a
#   Linux build for another architecture) or `windows`. The script reads its
#   cases' properties itself: handed the build's kind and traits (`bash
#   SCRIPT --tests KIND TRAIT...`; tests/lib.sh says which), it prints each
#   test's name, the arguments of its case and its test properties, which
#   are set as they stand; the test runs as
#     bash SCRIPT --build <build folder> ARGUMENT...
#   Status 77 counts as skipped. The script is read again whenever it changes.
#   The test's name is the build's test prefix and NAME, and each fixture or
#   lock it names the build's own (cmake/testing.cmake).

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
  set(traits)
  if(QUEUE_SELFTEST_SANITIZE)
    list(APPEND traits sanitized)
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(APPEND traits debug)
  endif()
  if(QUEUE_SELFTEST_COVERAGE)
    list(APPEND traits coverage)
  endif()
  if(TARGET queue-selftest-static)
    list(APPEND traits static)
  endif()
  execute_process(COMMAND bash ${script} --tests ${QUEUE_SELFTEST_BUILD_KIND} ${traits}
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${script} --tests failed (${result}): ${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${script} ${PROJECT_SOURCE_DIR}/tests/lib.sh ${PROJECT_SOURCE_DIR}/scripts/toolchains.sh)

  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    # NAME ARGUMENT... PROPERTY=VALUE...
    separate_arguments(words UNIX_COMMAND "${line}")
    list(POP_FRONT words name)
    set(arguments ${words})
    list(FILTER arguments EXCLUDE REGEX "^[A-Z_]+=")
    list(FILTER words INCLUDE REGEX "^[A-Z_]+=")
    set(name ${QUEUE_SELFTEST_TEST_PREFIX}${name})
    add_test(NAME ${name} COMMAND bash ${script} --build ${PROJECT_BINARY_DIR} ${arguments})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    foreach(word IN LISTS words)
      string(REGEX MATCH "^([A-Z_]+)=(.*)$" pair "${word}")
      set(property ${CMAKE_MATCH_1})
      string(REPLACE "," ";" value "${CMAKE_MATCH_2}")
      if(property MATCHES "^(FIXTURES_SETUP|FIXTURES_REQUIRED|RESOURCE_LOCK)$")
        list(TRANSFORM value PREPEND "${QUEUE_SELFTEST_BUILD_NAME}:")
      endif()
      set_tests_properties(${name} PROPERTIES ${property} "${value}")
    endforeach()
  endforeach()
endfunction()
