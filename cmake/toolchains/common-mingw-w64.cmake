# Cross-compiling for Windows with the mingw-w64 compilers. The including
# toolchain file, windows-ARCH.cmake (ARCH x86 or x64), sets first:
#   MINGW_TRIPLE            the compilers' triple (i686-w64-mingw32, x86_64-w64-mingw32)
#   CMAKE_SYSTEM_PROCESSOR  the processor as Windows names it
#   CROSS_QEMU              what runs wine's own programs, where the machine
#                           cannot ("" for none)
#   CROSS_PACKAGES          the Debian packages its build and its runs need
#   CROSS_PE_FORMAT, CROSS_PE_MACHINE
#                           its programs' file format and machine, as
#                           `objdump -f` names them
#   CROSS_PE_MAGIC          the magic number of the programs' optional header
#   CROSS_PE_PLACEMENT      the DLL characteristics its programs must have
#   WINDOWS_INSTALLER_PLATFORM
#                           the platform of its installer's summary, as
#                           Windows Installer names it (Intel, x64)
#   WINDOWS_PROGRAM_FILES   the installer's folder of its programs
#                           (ProgramFilesFolder, ProgramFiles64Folder)
#   SCOOP_ARCHITECTURE      its architecture as Scoop's manifest names it
#                           (32bit, 64bit)
set(CMAKE_SYSTEM_NAME Windows)

get_filename_component(CROSS_TARGET ${CMAKE_PARENT_LIST_FILE} NAME_WE)
string(REGEX REPLACE "^windows-" "" WINDOWS_ARCH ${CROSS_TARGET})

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
