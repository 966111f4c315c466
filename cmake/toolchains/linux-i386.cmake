# 32-bit x86 Linux (i386), little-endian.
set(CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CROSS_QEMU qemu-i386)
set(CROSS_DEBIAN_ARCH i386)  # as Debian names it
set(CROSS_RPM_ARCH i686)  # as RPM names it
set(CROSS_ELF_MACHINE "Intel 80386")  # as readelf -h names it
set(CROSS_ELF_CLASS ELF32)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
