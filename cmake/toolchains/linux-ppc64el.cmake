# 64-bit POWER Linux (ppc64el), little-endian.
set(CROSS_TRIPLE powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CROSS_QEMU qemu-ppc64le)
set(CROSS_DEBIAN_ARCH ppc64el)  # as Debian names it
set(CROSS_RPM_ARCH ppc64le)  # as RPM names it
set(CROSS_ELF_MACHINE "PowerPC64")  # as readelf -h names it
set(CROSS_ELF_CLASS ELF64)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
