# Cross-compiling for Windows with the mingw-w64 compilers. The including
# toolchain file sets MINGW_TRIPLE (i686-w64-mingw32 or x86_64-w64-mingw32),
# WINDOWS_ARCH (x86 or x64), what the tests read of its programs (CROSS_*)
# and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The compilers whose C++ runtime is built on POSIX threads (winpthreads): the
# other ones have no std::mutex, which GoogleTest needs. The program itself
# uses no threads, and is the same with either.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

# Libraries and headers come from the target's own tree, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under wine, in the build folder's own wine prefix
# (see wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${WINDOWS_ARCH}
    ${CMAKE_BINARY_DIR}/wine-prefix)
