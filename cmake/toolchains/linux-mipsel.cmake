# 32-bit MIPS Linux (mipsel), little-endian.
set(CROSS_TRIPLE mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(CROSS_QEMU qemu-mipsel)
set(CROSS_QEMU_CPUS 24Kf)  # MIPS32 release 2, with a floating-point unit
set(CROSS_ELF_MACHINE "MIPS R3000")
set(CROSS_ELF_CLASS ELF32)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
