# 64-bit ARM Linux (arm64), little-endian.
set(CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CROSS_QEMU qemu-aarch64)
set(CROSS_QEMU_CPUS cortex-a53)  # ARMv8.0-A
set(CROSS_RPM_ARCH aarch64)
set(CROSS_ELF_MACHINE "AArch64")
set(CROSS_ELF_CLASS ELF64)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
