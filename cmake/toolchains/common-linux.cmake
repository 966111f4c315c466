# Cross-compiling for Linux on another architecture with Debian's cross
# compilers, against the target's C library from the cross packages under
# /usr/<triple>, the programs run under qemu-user. The including toolchain
# file, linux-ARCH.cmake, sets first (and how to find each):
#   CROSS_TRIPLE            the GNU triple of Debian's cross compilers for ARCH
#                           (the g++-<triple> package): `dpkg-architecture -a
#                           ARCH -q DEB_HOST_GNU_TYPE`
#   CMAKE_SYSTEM_PROCESSOR  the machine as `uname -m` names it there
#   CROSS_QEMU              qemu-user's emulator of the architecture
#                           (`ls /usr/bin/qemu-*`)
#   CROSS_QEMU_CPUS         qemu's models of the oldest CPUs that the cross
#                           compiler's defaults take (`<triple>-g++ -Q
#                           --help=target | grep march`; `qemu-CPU -cpu help`
#                           lists the models), on which the release's static
#                           program must run
#   CROSS_RPM_ARCH          the architecture as RPM names it (`%_arch`), where
#                           a distribution that uses RPM ships it (else unset:
#                           the target has no RPM)
#   CROSS_ELF_MACHINE, CROSS_ELF_CLASS, CROSS_ELF_BYTE_ORDER
#                           the file header of its programs, as `readelf -h`
#                           names them: Machine, Class, and Data as `little`
#                           or `big` (of `echo 'int main(){}' | <triple>-gcc
#                           -x c - -o a`)
# and may set CROSS_PACKAGES, the Debian packages its build needs (default:
# the cross compiler's).
set(CMAKE_SYSTEM_NAME Linux)

get_filename_component(CROSS_TARGET ${CMAKE_PARENT_LIST_FILE} NAME_WE)
string(REGEX REPLACE "^linux-" "" CROSS_DEBIAN_ARCH ${CROSS_TARGET})
if(NOT DEFINED CROSS_PACKAGES)
  set(CROSS_PACKAGES g++-${CROSS_TRIPLE})
endif()

set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

# Libraries and headers come from the target's own tree, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's programs run under qemu's user-mode emulation, which finds the
# target's loader and libraries under the cross tree (-L). The loader reads
# this machine's /etc/ld.so.cache, though, which the tree has not: where the
# machine has libraries of the target's architecture itself (i386's, for
# wine), the cache names them, and the program would run on this machine's
# C library under the tree's loader (a mix whose forked children hang).
# LD_LIBRARY_PATH, searched first, keeps it to the tree's /lib.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU} -L /usr/${CROSS_TRIPLE} -E LD_LIBRARY_PATH=/lib)
