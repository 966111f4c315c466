# release_target_facts()
#
# The facts of what the release builds, read from the toolchain files
# (cmake/toolchain_facts.cmake; see cmake/facts.cmake): the Linux
# architectures it has packages for, as Debian names them, one for each Linux
# target, this machine's own among them (deb_archs), with what runs each one's
# program here (deb_runner: nothing for this machine's own, else its
# emulator), the machine readelf names for it (deb_machine), its name in
# RPM's words where it has an RPM (rpm_arch), the qemu and qemu's models of
# the oldest CPUs on which its static program must run (cpu_qemu,
# cpu_models), and the build folder scripts/release packs its files from, its
# preset's (CMakePresets.json: build/default for this machine's, build/TARGET
# for another target's) (release_build, a Windows one's by its architecture,
# x86 or x64); the mingw-w64 triple of each Windows target, by architecture
# (mingw_triple).
include(toolchain_facts)

function(release_target_facts)
  set(deb_archs)
  set(deb_runners)
  set(deb_machines)
  set(rpm_archs)
  set(cpu_qemus)
  set(cpu_models)
  set(release_builds)
  toolchain_files(toolchains linux)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} CROSS_DEBIAN_ARCH CROSS_RPM_ARCH CMAKE_CROSSCOMPILING_EMULATOR
                   CROSS_ELF_MACHINE CROSS_QEMU CROSS_QEMU_CPUS)
    set(arch ${toolchain_CROSS_DEBIAN_ARCH})
    set(runner)
    if(NOT toolchain_BUILD STREQUAL "default")
      list(JOIN toolchain_CMAKE_CROSSCOMPILING_EMULATOR " " runner)
    endif()
    list(JOIN toolchain_CROSS_QEMU_CPUS " " models)
    list(APPEND deb_archs ${arch})
    list(APPEND deb_runners "${arch}=${runner}")
    list(APPEND deb_machines "${arch}=${toolchain_CROSS_ELF_MACHINE}")
    if(toolchain_CROSS_RPM_ARCH)
      list(APPEND rpm_archs "${arch}=${toolchain_CROSS_RPM_ARCH}")
    endif()
    list(APPEND cpu_qemus "${arch}=${toolchain_CROSS_QEMU}")
    list(APPEND cpu_models "${arch}=${models}")
    list(APPEND release_builds "${arch}=${PROJECT_SOURCE_DIR}/build/${toolchain_BUILD}")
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
    list(APPEND release_builds "${toolchain_WINDOWS_ARCH}=${PROJECT_SOURCE_DIR}/build/${toolchain_BUILD}")
  endforeach()
  fact_map(mingw_triple ${mingw_triples})
  fact_map(release_build ${release_builds})
endfunction()
