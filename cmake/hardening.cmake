# Hardening as Debian builds its packages, with the stack clash and control-flow
# protection that Debian 12's dpkg-buildflags leaves out. It is set for the
# whole tree, as a distribution's build flags are, and not as a target to link:
# everything built here takes it, GoogleTest's sources, the probes and the
# benchmark's reference program included, with no target left out by mistake.
# A flag goes in only where the compiler or linker takes it for the target
# (control-flow protection, for one, is x86's alone).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

function(add_compile_options_supported)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "QUEUE_SELFTEST_COMPILES${flag}" supported)
    check_cxx_compiler_flag(${flag} ${supported})
    if(${supported})
      add_compile_options(${flag})
    endif()
  endforeach()
endfunction()

function(add_link_options_supported)
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "QUEUE_SELFTEST_LINKS${flag}" supported)
    check_linker_flag(CXX ${flag} ${supported})
    if(${supported})
      add_link_options(${flag})
    endif()
  endforeach()
endfunction()

add_compile_options_supported(-fstack-protector-strong)
add_compile_options(-Wformat -Werror=format-security)

# The fortified C library calls need optimisation; the sanitizers check the same
# calls their own way and do not mix with them. A level that the caller's flags
# (or the compiler itself) already set is kept. Otherwise it is level 3 where
# the C library takes it from this compiler (glibc 2.34 or later, with GCC 12
# or Clang 9 or later): a copy is then checked against the room the compiler
# works out at run time, as the inline texts' copies need, and not only
# against a room it knows when it compiles. Level 2 elsewhere (an older
# compiler, mingw-w64).
if(NOT QUEUE_SELFTEST_SANITIZE)
  set(CMAKE_REQUIRED_FLAGS -O2)
  check_cxx_source_compiles("
    #ifndef _FORTIFY_SOURCE
    #error none
    #endif
    int main() { return 0; }" QUEUE_SELFTEST_FORTIFY_GIVEN)
  if(NOT QUEUE_SELFTEST_FORTIFY_GIVEN)
    set(CMAKE_REQUIRED_DEFINITIONS -D_FORTIFY_SOURCE=3)
    check_cxx_source_compiles("
      #include <cstring>
      #if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
      #error the C library takes level 2 at most
      #endif
      int main() { return 0; }" QUEUE_SELFTEST_FORTIFY_3)
    unset(CMAKE_REQUIRED_DEFINITIONS)
    set(QUEUE_SELFTEST_FORTIFY_LEVEL 2)
    if(QUEUE_SELFTEST_FORTIFY_3)
      set(QUEUE_SELFTEST_FORTIFY_LEVEL 3)
    endif()
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=${QUEUE_SELFTEST_FORTIFY_LEVEL}>)
  endif()
  unset(CMAKE_REQUIRED_FLAGS)
endif()

if(WIN32)
  # Windows probes every page of a large stack frame already (__chkstk), and
  # mingw-w64 links its stack protector and fortify support from libssp; the
  # loader is told it may move the image and must keep its data from running.
  add_link_options(-fstack-protector-strong -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
else()
  add_compile_options_supported(-fstack-clash-protection -fcf-protection)
  add_link_options_supported(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
endif()
