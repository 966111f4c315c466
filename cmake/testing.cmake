# GoogleTest, and `add_unit_suite` for the modules' unit suites. Sets
# QUEUE_SELFTEST_TESTS when the tests are built.
#
# A cross build, for another Linux architecture or for Windows, builds
# GoogleTest for its target from the distribution's own sources (package
# googletest, which libgtest-dev brings). The cross builds for Linux run their
# tests under the emulator their toolchain file names; a Windows build only
# builds its unit suites, the shell's test driver and the probes in
# tests/windows, which the Linux build's tests run under wine.

set(QUEUE_SELFTEST_TESTS OFF)
set(googletest_sources /usr/src/googletest)
if(BUILD_TESTING)
  if(CMAKE_CROSSCOMPILING AND EXISTS ${googletest_sources}/CMakeLists.txt)
    set(BUILD_GMOCK OFF CACHE BOOL "GoogleTest: no GoogleMock")
    set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest: nothing to install")
    # GoogleTest's own files are built as ours are, link-time optimisation included.
    set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
    add_subdirectory(${googletest_sources} googletest EXCLUDE_FROM_ALL SYSTEM)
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

# Every test of a cross build for another Linux architecture carries the
# label `cross` beside its own (a directory's labels are its tests' and its
# subdirectories' tests').
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LABELS cross)
endif()

# A module's unit suite, the GoogleTest program `name` built from the sources
# that follow. CTest runs each of its tests on Linux, labelled `unit`. On
# Windows it is linked with the C and C++ runtimes inside, so that wine needs
# no DLL of mingw-w64's to run it, and put at the top of the build folder
# beside the program, where the Linux build's windows cases find it.
function(add_unit_suite name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE project_warnings)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS unit)
  endif()
endfunction()
