# release_target_facts()
#
# The facts of what the release builds, read from the toolchain files (see
# cmake/facts.cmake): the Linux architectures it has packages for, as Debian
# names them (this machine's own and one for each Linux toolchain), with what
# runs each one's program here (deb_runner), the machine readelf names for it
# (deb_machine, the native one's being read off the build's own program) and
# its name in RPM's words (rpm_arch); the mingw-w64 triple of each Windows
# toolchain, by architecture (mingw_triple).

# Sets toolchain_VARIABLE, for each VARIABLE named after the file, to what the
# toolchain file sets it to (read in this function's scope alone).
function(read_toolchain file)
  include(${file})
  foreach(variable IN LISTS ARGN)
    set(toolchain_${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(release_target_facts)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE host_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(deb_archs ${host_arch})
  set(deb_runners "${host_arch}=")
  set(deb_machines)
  # (On the host, RPM names the architecture as the kernel does.)
  set(rpm_archs "${host_arch}=${CMAKE_HOST_SYSTEM_PROCESSOR}")
  file(GLOB toolchains ${PROJECT_SOURCE_DIR}/cmake/toolchains/linux-*.cmake)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} CROSS_DEBIAN_ARCH CROSS_RPM_ARCH CMAKE_CROSSCOMPILING_EMULATOR
                   CROSS_ELF_MACHINE)
    list(JOIN toolchain_CMAKE_CROSSCOMPILING_EMULATOR " " runner)
    list(APPEND deb_archs ${toolchain_CROSS_DEBIAN_ARCH})
    list(APPEND deb_runners "${toolchain_CROSS_DEBIAN_ARCH}=${runner}")
    list(APPEND deb_machines "${toolchain_CROSS_DEBIAN_ARCH}=${toolchain_CROSS_ELF_MACHINE}")
    list(APPEND rpm_archs "${toolchain_CROSS_DEBIAN_ARCH}=${toolchain_CROSS_RPM_ARCH}")
  endforeach()
  fact_list(deb_archs ${deb_archs})
  fact_map(deb_runner ${deb_runners})
  fact_map(deb_machine ${deb_machines})
  fact_map(rpm_arch ${rpm_archs})

  set(mingw_triples)
  file(GLOB toolchains ${PROJECT_SOURCE_DIR}/cmake/toolchains/windows-*.cmake)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} MINGW_TRIPLE WINDOWS_ARCH)
    list(APPEND mingw_triples "${toolchain_WINDOWS_ARCH}=${toolchain_MINGW_TRIPLE}")
  endforeach()
  fact_map(mingw_triple ${mingw_triples})
endfunction()
