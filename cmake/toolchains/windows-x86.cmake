# 32-bit Windows (x86), the console program's own platform.
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CROSS_PACKAGES g++-mingw-w64-i686 wine64)  # (wine64's loader runs 32-bit programs too)
set(CROSS_QEMU qemu-i386)  # runs the 32-bit wine (through binfmt_misc)
set(CROSS_PE_FORMAT pei-i386)
set(CROSS_PE_MACHINE i386)
set(CROSS_PE_MAGIC 010b)  # PE32
set(CROSS_PE_PLACEMENT DYNAMIC_BASE NX_COMPAT)
set(WINDOWS_INSTALLER_PLATFORM Intel)
set(WINDOWS_PROGRAM_FILES ProgramFilesFolder)
set(SCOOP_ARCHITECTURE 32bit)
include(${CMAKE_CURRENT_LIST_DIR}/common-mingw-w64.cmake)
