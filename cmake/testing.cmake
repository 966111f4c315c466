# GoogleTest, and `add_unit_suite` for the modules' unit suites. Sets
# QUEUE_SELFTEST_TESTS when the tests are built.
#
# A cross build, for another Linux architecture or for Windows, builds
# GoogleTest for its target from the distribution's own sources (package
# googletest, which libgtest-dev brings), and runs every test program under
# the emulator its toolchain file names.

set(QUEUE_SELFTEST_TESTS OFF)
set(googletest_sources /usr/src/googletest)
if(BUILD_TESTING)
  if(CMAKE_CROSSCOMPILING AND EXISTS ${googletest_sources}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "GoogleTest: no GoogleMock")
    set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest: nothing to install")
    # GoogleTest's own files are built as ours are, but less optimised: with
    # no link-time optimisation (the host's libgtest has none either, and
    # each suite's link would otherwise optimise the whole of GoogleTest
    # again), at -Og (-O3 made it a third of a cross build's time, and -O1
    # took a quarter longer than -Og). The modules keep both; the suites' own
    # files are built as add_unit_suite says.
    add_subdirectory(${googletest_sources} googletest EXCLUDE_FROM_ALL SYSTEM)
    set_target_properties(gtest gtest_main PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
    target_compile_options(gtest PRIVATE -Og)
    target_compile_options(gtest_main PRIVATE -Og)
    # GCC 12 sees an overlap in GoogleTest's own URL encoding that cannot occur.
    target_compile_options(gtest PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
    set(GTest_FOUND TRUE)
  elseif(NOT CMAKE_CROSSCOMPILING)
    find_package(GTest)
  endif()
  if(GTest_FOUND)
    enable_testing()
    include(GoogleTest)
    set(QUEUE_SELFTEST_TESTS ON)
  else()
    message(STATUS "GoogleTest (libgtest-dev) not found: the tests are not built")
  endif()
endif()

# One CTest run may run several builds' tests (scripts/test): a test of a
# build for another target, or under the sanitizers, carries the build's
# folder name in front of its own (QUEUE_SELFTEST_TEST_PREFIX:
# "linux-s390x:program.transcript"), and every fixture and lock a case names
# is its build's own (the folder name in front: cmake/script_cases.cmake).
get_filename_component(QUEUE_SELFTEST_BUILD_NAME ${PROJECT_BINARY_DIR} NAME)
set(QUEUE_SELFTEST_TEST_PREFIX "")
if(CMAKE_CROSSCOMPILING OR QUEUE_SELFTEST_SANITIZE)
  set(QUEUE_SELFTEST_TEST_PREFIX "${QUEUE_SELFTEST_BUILD_NAME}:")
endif()

# Every test of a cross build carries the label `cross` beside its own, and of
# a Windows build `windows` too (a directory's labels are its tests' and its
# subdirectories' tests').
if(CMAKE_CROSSCOMPILING)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LABELS cross)
endif()
if(WIN32)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LABELS windows)
endif()

# add_unit_suite(NAME SOURCE...)
#
# A module's unit suite, the GoogleTest program NAME built from the sources,
# whose tests CTest runs labelled `unit`. The host's builds list them as the
# suite is built and run each by name. A cross build runs the suite whole,
# under its emulator, as one test of the suite's name (prefixed as the
# build's tests are), whose output names each test that fails and whose
# report, unit-reports/NAME.xml in the build, each test it ran (scripts/test
# compares them with the host's tests): each start of a program under
# emulation takes a core for a fiftieth of a second under qemu, a fifth
# under wine and two thirds where the 32-bit wine itself runs under qemu,
# most of what running the tests one by one cost. Every suite is recorded in
# the global property QUEUE_SELFTEST_UNIT_SUITES, from which the tests take
# the list. A unit test takes about a second, emulated too: 120 s is a hang,
# and 300 s for a whole suite.
#
# In a cross build, and under the sanitizers, the suite's own files (the
# tests, not the modules they test) are compiled as one file (a unity
# build), so that GoogleTest's headers are read once a suite, not once a
# file: a fifth of a cross build's time, and more than a quarter of the
# sanitizers' build. In a cross build they are not optimised either (-O0, no
# link-time optimisation), which took an eighth of its time. The host's own
# builds compile them file by file, as the modules are: there an optimiser
# sees each, and its compile commands are the files' own, as clang-tidy
# reads them.
function(add_unit_suite name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE project_warnings)
  if(CMAKE_CROSSCOMPILING OR QUEUE_SELFTEST_SANITIZE)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  if(CMAKE_CROSSCOMPILING)
    set_target_properties(${name} PROPERTIES INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUEUE_SELFTEST_UNIT_SUITES ${name})
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 5 TEST_PREFIX "${QUEUE_SELFTEST_TEST_PREFIX}"
      PROPERTIES LABELS unit TIMEOUT 120)
    return()
  endif()
  if(WIN32)
    # With the C and C++ runtimes inside, so that wine needs no DLL of
    # mingw-w64's; its output kept whole through CTest's pipes (see wine-run).
    target_link_options(${name} PRIVATE -static)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_CROSSCOMPILING_EMULATOR} --captured)
  endif()
  add_test(NAME ${QUEUE_SELFTEST_TEST_PREFIX}${name} COMMAND ${name} --gtest_also_run_disabled_tests
    --gtest_output=xml:unit-reports/${name}.xml WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  set_tests_properties(${QUEUE_SELFTEST_TEST_PREFIX}${name} PROPERTIES LABELS unit TIMEOUT 300
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
