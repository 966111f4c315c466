# 64-bit IBM Z Linux (s390x), big-endian.
set(CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CROSS_QEMU qemu-s390x)
set(CROSS_DEBIAN_ARCH s390x)  # as Debian names it
set(CROSS_RPM_ARCH s390x)  # as RPM names it
set(CROSS_ELF_MACHINE "IBM S/390")  # as readelf -h names it
set(CROSS_ELF_CLASS ELF64)
set(CROSS_ELF_BYTE_ORDER big)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
