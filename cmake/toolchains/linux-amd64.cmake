# 64-bit x86 Linux (amd64), little-endian: where the suite runs, so the
# default preset builds it natively; as a cross target elsewhere.
set(CROSS_TRIPLE x86_64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CROSS_QEMU qemu-x86_64)
set(CROSS_QEMU_CPUS Opteron_G1)  # the first x86-64 CPU (AMD's Opteron)
set(CROSS_RPM_ARCH x86_64)
set(CROSS_ELF_MACHINE "Advanced Micro Devices X86-64")
set(CROSS_ELF_CLASS ELF64)
set(CROSS_ELF_BYTE_ORDER little)
include(${CMAKE_CURRENT_LIST_DIR}/common-linux.cmake)
