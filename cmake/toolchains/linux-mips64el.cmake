# 64-bit MIPS Linux (mips64el), little-endian, the n64 ABI.
set(CROSS_TRIPLE mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(CROSS_QEMU qemu-mips64el)
set(CROSS_QEMU_CPUS 5KEf)  # MIPS64 release 2, with a floating-point unit
set(CROSS_ELF_MACHINE "MIPS R3000")
set(CROSS_ELF_CLASS ELF64)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
