# 32-bit ARM Linux with software floating point (armel), little-endian: ARMv5TE
# and later, the ARMv6 of the first Raspberry Pi and the Pi Zero among them.
set(CROSS_TRIPLE arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(CROSS_QEMU qemu-arm)
set(CROSS_QEMU_CPUS arm926 arm1176)  # ARM926EJ-S (ARMv5TE); ARM1176JZF-S, the first Raspberry Pi's
set(CROSS_ELF_MACHINE "ARM")
set(CROSS_ELF_CLASS ELF32)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
