# How the code is compiled beyond the build type: under the sanitizers when
# QUEUE_SELFTEST_SANITIZE asks, and with link-time optimisation otherwise.
# Like the hardening, both are set for the whole tree: a sanitizer must see
# every file, and link-time optimisation inlines across the modules.

if(QUEUE_SELFTEST_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Link-time optimisation for the Release build type, where the toolchain has
# it: the modules' small functions are inlined across their libraries. Not on
# Windows: mingw-w64's link-time step links the C++ runtime's exception
# support into the program, which the program is built to do without.
if(NOT WIN32)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT QUEUE_SELFTEST_LTO LANGUAGES C CXX)
  if(QUEUE_SELFTEST_LTO)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
  endif()
endif()
