# link_statically(TARGET): links the program TARGET statically, the C library
# included, so that it names no loader and no library and runs on any Linux
# whatever its C library. Position independent (-static-pie) where the
# target's C library can link such a program with the checking copies that
# fortification calls (Debian 12's i386 one has the start file for it but
# not the copies), plainly static elsewhere; QUEUE_SELFTEST_STATIC_PIE says
# which. Linux only, and not under the sanitizers, whose runtimes are shared
# libraries: QUEUE_SELFTEST_STATIC says whether programs are linked so here.
set(QUEUE_SELFTEST_STATIC OFF)
if(NOT WIN32 AND NOT QUEUE_SELFTEST_SANITIZE)
  set(QUEUE_SELFTEST_STATIC ON)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-O2 -fPIE")
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  if(QUEUE_SELFTEST_FORTIFY_LEVEL)
    set(CMAKE_REQUIRED_DEFINITIONS -D_FORTIFY_SOURCE=${QUEUE_SELFTEST_FORTIFY_LEVEL})
  endif()
  check_cxx_source_compiles("
    #include <cstddef>
    #include <cstring>
    int main(int count, char** words) {  // (linked, never run)
      char copy[64];
      const std::size_t length = std::strlen(words[0]);
      std::memset(copy, count, length);
      std::memcpy(copy, words[0], length);
      return copy[count];
    }" QUEUE_SELFTEST_STATIC_PIE)
  unset(CMAKE_REQUIRED_DEFINITIONS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_FLAGS)
endif()

function(link_statically target)
  # (CMake's own -pie or -no-pie would undo the flag, so the target has no
  # POSITION_INDEPENDENT_CODE; the libraries it links are built PIC.)
  set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE)
  if(QUEUE_SELFTEST_STATIC_PIE)
    target_compile_options(${target} PRIVATE -fPIE)
    target_link_options(${target} PRIVATE -static-pie)
  else()
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
