# add_script_cases(SCRIPT PLATFORMS PLATFORM...)
#
# Registers a CTest test for every case the end-to-end script SCRIPT lists
# (`bash SCRIPT --list`, see tests/lib.sh) on each of the PLATFORMS (host,
# cross, windows-x86, windows-x64) that the case runs on. A case CASE of
# SCRIPT_test.sh is the test SCRIPT.CASE, or windows.ARCH.SCRIPT.CASE on a
# Windows build (windows.ARCH.CASE for windows_test.sh's own), and runs as
#   bash SCRIPT --build <build folder> --on PLATFORM CASE
# Its properties become the test's: where it runs, whether it needs a build
# without the sanitizers (plain) or an optimised one, its time limit, fixtures
# and resource lock, and its label; a test on a Windows build also carries
# `windows`. A case with the property `static` also runs against the
# statically linked program, where the build has one, as static.SCRIPT.CASE
# (with --static). Status 77 counts as skipped.
#
# On a platform that is emulated (cross, windows-x86), the case that sets the
# fixture `emulation` runs first and every other case needs it; every case on
# a Windows build needs that build (windows_ARCH) and the wine prefix (wine).
# The script is read again whenever it changes.
function(add_script_cases script)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" PLATFORMS)
  execute_process(COMMAND bash ${script} --list
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${script} --list failed (${result}): ${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${script} ${PROJECT_SOURCE_DIR}/tests/lib.sh)
  get_filename_component(suite ${script} NAME)
  string(REGEX REPLACE "_test\\.sh$" "" suite ${suite})

  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    separate_arguments(words UNIX_COMMAND "${line}")
    list(POP_FRONT words case)
    set(on)
    set(label)
    set(timeout)
    set(sets)
    set(needs)
    set(lock)
    set(wanted ON)
    set(programs dynamic)
    foreach(word IN LISTS words)
      if(word MATCHES "^(on|label|timeout|sets|needs|lock)=(.*)$")
        string(REPLACE "," ";" ${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
      elseif(word STREQUAL "plain")
        if(QUEUE_SELFTEST_SANITIZE)
          set(wanted OFF)
        endif()
      elseif(word STREQUAL "optimised")
        if(CMAKE_BUILD_TYPE STREQUAL "Debug")
          set(wanted OFF)
        endif()
      elseif(word STREQUAL "static")
        if(TARGET queue-selftest-static)
          list(APPEND programs static)
        endif()
      else()
        message(FATAL_ERROR "${script}: case ${case} has the unknown property '${word}'")
      endif()
    endforeach()
    if(NOT wanted)
      continue()
    endif()

    foreach(platform IN LISTS on)
      if(NOT platform IN_LIST arg_PLATFORMS)
        continue()
      endif()
      set(name ${suite}.${case})
      set(labels ${label})
      set(required)
      if(platform MATCHES "^windows-(.*)$")
        set(arch ${CMAKE_MATCH_1})
        if(suite STREQUAL "windows")
          set(name windows.${arch}.${case})
        else()
          set(name windows.${arch}.${name})
        endif()
        list(APPEND labels windows)
        list(APPEND required windows_${arch} wine)
      endif()
      # The platform's own emulation fixture.
      set(setup ${sets})
      list(TRANSFORM setup REPLACE "^emulation$" "emulation@${platform}")
      list(TRANSFORM needs REPLACE "^emulation$" "emulation@${platform}" OUTPUT_VARIABLE case_needs)
      list(APPEND required ${case_needs})
      if(platform MATCHES "^(cross|windows-x86)$" AND NOT "emulation@${platform}" IN_LIST setup)
        list(APPEND required emulation@${platform})
      endif()
      list(REMOVE_DUPLICATES labels)

      foreach(program IN LISTS programs)
        if(program STREQUAL "dynamic" OR platform MATCHES "^(host|cross)$")
          add_case_test(${program} ${platform} ${case} ${name})
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# Registers the case CASE of the script as the test NAME on PLATFORM, run
# against the program PROGRAM (dynamic, or static: the test static.NAME), with
# the properties add_script_cases has read (in the caller's scope).
function(add_case_test program platform case name)
  set(flags)
  if(program STREQUAL "static")
    set(name static.${name})
    set(flags --static)
  endif()
  add_test(NAME ${name}
    COMMAND bash ${script} --build ${PROJECT_BINARY_DIR} --on ${platform} ${flags} ${case})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS "${labels}")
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
endfunction()
