# 32-bit ARM Linux with hardware floating point (armhf), little-endian.
set(CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CROSS_QEMU qemu-arm)
set(CROSS_QEMU_CPUS cortex-a8)  # the first ARMv7-A
set(CROSS_RPM_ARCH armv7hl)
set(CROSS_ELF_MACHINE "ARM")
set(CROSS_ELF_CLASS ELF32)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
