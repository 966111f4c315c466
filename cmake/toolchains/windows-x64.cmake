# 64-bit Windows (x64).
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(WINDOWS_ARCH x64)
set(CROSS_QEMU "")  # wine64 runs it natively
set(CROSS_PE_FORMAT pei-x86-64)  # as objdump -f names it
set(CROSS_PE_MACHINE i386:x86-64)  # as objdump -f names it
set(CROSS_PE_MAGIC 020b)  # the optional header's, PE32+
set(CROSS_PE_PLACEMENT DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA)  # the DLL characteristics it must have
include(${CMAKE_CURRENT_LIST_DIR}/common-mingw-w64.cmake)
