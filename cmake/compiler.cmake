# The compilers, the languages and the warnings every target of the project
# is built with, and the options that keep a build free of traces of the
# machine it was made on.

# The oldest compilers the program builds with (C++20, with `using enum`).
# scripts/setup and the other-compiler cases read the GCC one from this line.
set(QUEUE_SELFTEST_OLDEST_GCC 11)
set(QUEUE_SELFTEST_OLDEST_CLANG 14)
if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS QUEUE_SELFTEST_OLDEST_GCC) OR
   (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS QUEUE_SELFTEST_OLDEST_CLANG))
  message(FATAL_ERROR "queue-selftest needs GCC ${QUEUE_SELFTEST_OLDEST_GCC} or Clang "
    "${QUEUE_SELFTEST_OLDEST_CLANG} or later; "
    "${CMAKE_CXX_COMPILER} is ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
endif()

# A plain configure gives the same optimised program as the default preset.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
# For clang-tidy and cppcheck.
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

# Every target of the project takes its warnings from here.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wshadow
  $<$<BOOL:${QUEUE_SELFTEST_WERROR}>:-Werror>)
# Where the warnings are errors, so are the linker's.
target_link_options(project_warnings INTERFACE $<$<BOOL:${QUEUE_SELFTEST_WERROR}>:-Wl,--fatal-warnings>)

# The program's own code raises its errors through the escape (base/error.h)
# and never asks a type at run time: built without exceptions and RTTI, it
# links no part of the C++ runtime's exception support.
add_library(project_no_exceptions INTERFACE)
target_compile_options(project_no_exceptions INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

# No trace of where or when the program was built: source paths are written
# relative to the source folder, and a Windows image carries no link time.
# (Not in a coverage build: gcov's counts go to files named by their object's
# full path, wherever the program runs.)
option(QUEUE_SELFTEST_COVERAGE "Instrument the C++ code for gcov (the coverage preset)" OFF)
if(QUEUE_SELFTEST_COVERAGE)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:--coverage>)
  add_link_options(--coverage)
else()
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Drop any library nothing of the program calls (g++ always asks for libm).
add_link_options(-Wl,--as-needed)

# QUEUE_SELFTEST_CPU: the oldest CPU the compiler's code for the target runs
# on, as GCC names it, read from the compiler itself: its default -march
# (x86-64, i686, armv5te, mips32r2, rv64imafdc_zicsr_zifencei, arch9, ...);
# where it names none, the architecture it predefines (_ARCH_PWR8 is power8,
# __ARM_ARCH 8 with the A profile armv8-a). Empty for a compiler that says
# neither; Clang's is the CPU it hands its code generator (-target-cpu). The
# read-mes of the static program and the ZIP name it, and the release's
# table of minimums reads it there.
set(QUEUE_SELFTEST_CPU "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} "-###" -x c++ -c /dev/null -o /dev/null
    ERROR_VARIABLE commands OUTPUT_QUIET)
  if(commands MATCHES "\"-target-cpu\" \"([^\"]+)\"")
    set(QUEUE_SELFTEST_CPU ${CMAKE_MATCH_1})
  endif()
  unset(commands)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -Q --help=target
    OUTPUT_VARIABLE target_options ERROR_QUIET)
  # (MIPS's line is "-march=ISA   mips32r2", the others' "-march=   x86-64".)
  if(target_options MATCHES "\n[ \t]+-march=[A-Z]*[ \t]+([a-z][^ \t\n]*)\n")
    set(QUEUE_SELFTEST_CPU ${CMAKE_MATCH_1})
  else()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ /dev/null
      OUTPUT_VARIABLE predefined ERROR_QUIET)
    string(REGEX MATCHALL "_ARCH_PWR[0-9]+ " power "${predefined}")
    if(power)
      list(SORT power COMPARE NATURAL ORDER DESCENDING)
      list(GET power 0 power)
      string(REGEX REPLACE "_ARCH_PWR([0-9]+) " "power\\1" QUEUE_SELFTEST_CPU ${power})
    elseif(predefined MATCHES "#define __ARM_ARCH_PROFILE 65\n" AND
           predefined MATCHES "#define __ARM_ARCH ([0-9]+)\n")
      set(QUEUE_SELFTEST_CPU armv${CMAKE_MATCH_1}-a)
    endif()
  endif()
  unset(target_options)
  unset(predefined)
endif()
