# release_target_facts()
#
# The facts of what the release builds, read from the toolchain files
# (cmake/toolchain_facts.cmake; see cmake/facts.cmake): the Linux
# architectures it has packages for, as Debian names them (this machine's own
# and one for each Linux target), with what runs each one's program here
# (deb_runner), the machine readelf names for it (deb_machine, the native
# one's being read off the build's own program), its name in RPM's words
# where it has an RPM (rpm_arch), and the qemu and qemu's models of the
# oldest CPUs on which its static program must run (cpu_qemu, cpu_models);
# the mingw-w64 triple of each Windows target, by architecture (mingw_triple).
include(toolchain_facts)

function(release_target_facts)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(deb_archs ${host_arch})
  set(deb_runners "${host_arch}=")
  set(deb_machines)
  # (On the host, RPM names the architecture as the kernel does.)
  set(rpm_archs "${host_arch}=${CMAKE_HOST_SYSTEM_PROCESSOR}")
  # This machine's own programs, for x86-64, on the first one (AMD's Opteron).
  set(cpu_qemus)
  set(cpu_models)
  if(host_arch STREQUAL "amd64")
    set(cpu_qemus "amd64=qemu-x86_64")
    set(cpu_models "amd64=Opteron_G1")
  endif()
  toolchain_files(toolchains linux)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} CROSS_DEBIAN_ARCH CROSS_RPM_ARCH CMAKE_CROSSCOMPILING_EMULATOR
                   CROSS_ELF_MACHINE CROSS_QEMU CROSS_QEMU_CPUS)
    set(arch ${toolchain_CROSS_DEBIAN_ARCH})
    list(JOIN toolchain_CMAKE_CROSSCOMPILING_EMULATOR " " runner)
    list(JOIN toolchain_CROSS_QEMU_CPUS " " models)
    list(APPEND deb_archs ${arch})
    list(APPEND deb_runners "${arch}=${runner}")
    list(APPEND deb_machines "${arch}=${toolchain_CROSS_ELF_MACHINE}")
    if(toolchain_CROSS_RPM_ARCH)
      list(APPEND rpm_archs "${arch}=${toolchain_CROSS_RPM_ARCH}")
    endif()
    list(APPEND cpu_qemus "${arch}=${toolchain_CROSS_QEMU}")
    list(APPEND cpu_models "${arch}=${models}")
  endforeach()
  fact_list(deb_archs ${deb_archs})
  fact_map(deb_runner ${deb_runners})
  fact_map(deb_machine ${deb_machines})
  fact_map(rpm_arch ${rpm_archs})
  fact_map(cpu_qemu ${cpu_qemus})
  fact_map(cpu_models ${cpu_models})

  set(mingw_triples)
  toolchain_files(toolchains windows)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} MINGW_TRIPLE WINDOWS_ARCH)
    list(APPEND mingw_triples "${toolchain_WINDOWS_ARCH}=${toolchain_MINGW_TRIPLE}")
  endforeach()
  fact_map(mingw_triple ${mingw_triples})
endfunction()
