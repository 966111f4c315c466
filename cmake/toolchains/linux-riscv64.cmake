# 64-bit RISC-V Linux (riscv64), little-endian.
set(CROSS_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CROSS_QEMU qemu-riscv64)
set(CROSS_QEMU_CPUS sifive-u54)  # RV64GC, the first core that ran Linux
set(CROSS_RPM_ARCH riscv64)
set(CROSS_ELF_MACHINE "RISC-V")
set(CROSS_ELF_CLASS ELF64)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
