# release_target_facts()
#
# The facts of the targets that the release's cases need beyond the
# release's manifest (cmake/release_manifest.cmake, which names each file
# and the build it is packed from), read from the toolchain files
# (cmake/toolchain_facts.cmake; see cmake/facts.cmake): for each Linux
# architecture, as Debian names it, what runs its program here (deb_runner:
# nothing for this machine's own, else its emulator), the machine readelf
# names for it (deb_machine), and the qemu and qemu's models of the oldest
# CPUs on which its static program must run (cpu_qemu, cpu_models); the
# mingw-w64 triple of each Windows target, by architecture (mingw_triple).
include(toolchain_facts)

function(release_target_facts)
  set(deb_runners)
  set(deb_machines)
  set(cpu_qemus)
  set(cpu_models)
  toolchain_files(toolchains linux)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} CROSS_DEBIAN_ARCH CMAKE_CROSSCOMPILING_EMULATOR
                   CROSS_ELF_MACHINE CROSS_QEMU CROSS_QEMU_CPUS)
    set(arch ${toolchain_CROSS_DEBIAN_ARCH})
    set(runner)
    if(NOT toolchain_BUILD STREQUAL "default")
      list(JOIN toolchain_CMAKE_CROSSCOMPILING_EMULATOR " " runner)
    endif()
    list(JOIN toolchain_CROSS_QEMU_CPUS " " models)
    list(APPEND deb_runners "${arch}=${runner}")
    list(APPEND deb_machines "${arch}=${toolchain_CROSS_ELF_MACHINE}")
    list(APPEND cpu_qemus "${arch}=${toolchain_CROSS_QEMU}")
    list(APPEND cpu_models "${arch}=${models}")
  endforeach()
  fact_map(deb_runner ${deb_runners})
  fact_map(deb_machine ${deb_machines})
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
