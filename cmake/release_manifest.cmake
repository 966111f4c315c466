# release_manifest(VARIABLE VERSION)
#
# The release's manifest: every file a release of the version VERSION holds,
# one a line, its columns separated by tabs ("-" where a column has nothing
# to say), in this order: the static programs', the .debs', the RPMs', the
# ZIPs' and the MSIs' (each kind in the targets' order), then the source
# archive, the checksums and what a signed release adds. VERSION "*" gives each name as a
# pattern that the file of any version matches.
#   FILE      its name in the release folder
#   KIND      static, deb, rpm, zip or msi (packed from a target's build),
#             source, third-party-source (the folder of the Debian source
#             packages of the code linked into the programs whose licence
#             asks that its source be offered: scripts/bill-of-materials
#             says which), sbom (the bill of materials: every other file
#             SHA256SUMS lists, with what its programs link of other
#             projects), sums, or what a signed release adds: signature
#             (SHA256SUMS's), key, key-armoured and key-fingerprint (the
#             archive keys, binary and armoured, and the signing key's
#             fingerprint), keyring-deb and keyring-rpm (the package of the
#             keys, for each package manager), apt-source and dnf-source
#             (the files that add each repository),
#             apt-index and dnf-index (its folder of indexes), winget
#             and scoop (the manifests those package managers read of the
#             Windows files published there, where it has any)
#   ARCH      the target's architecture, as Debian names it (Linux) or
#             Windows does (x86, x64)
#   BUILD     the build it is packed from (default, or the target's name:
#             cmake/toolchain_facts.cmake), whose folder scripts/build-folder
#             gives
#   PROGRAM   the program of that build it ships
#   PACKAGE   the package's architecture in its own words (dpkg's, rpm's)
#   SIGNED    yes: in a signed release alone
#   LISTED    yes: SHA256SUMS lists it (a folder: each of its files)
# The release (scripts/release, through scripts/release_files.sh) writes
# exactly these files, by these names, the build names its ZIP by it
# (cmake/packaging.cmake), and every reader of a release takes the names
# from it.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain_facts.cmake)

function(release_manifest variable version)
  set(v ${version})
  set(static)
  set(deb)
  set(rpm)
  set(zip)
  set(msi)
  toolchain_files(toolchains linux)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} CROSS_DEBIAN_ARCH CROSS_RPM_ARCH)
    set(a ${toolchain_CROSS_DEBIAN_ARCH})
    set(b ${toolchain_BUILD})
    list(APPEND static "queue-selftest-${v}-linux-${a}.tar.xz\tstatic\t${a}\t${b}\tqueue-selftest-static\t-\tno\tyes")
    list(APPEND deb "queue-selftest_${v}_${a}.deb\tdeb\t${a}\t${b}\tqueue-selftest\t${a}\tno\tyes")
    if(toolchain_CROSS_RPM_ARCH)
      set(r ${toolchain_CROSS_RPM_ARCH})
      list(APPEND rpm "queue-selftest-${v}-1.${r}.rpm\trpm\t${a}\t${b}\tqueue-selftest\t${r}\tno\tyes")
    endif()
  endforeach()
  toolchain_files(toolchains windows)
  foreach(toolchain IN LISTS toolchains)
    read_toolchain(${toolchain} WINDOWS_ARCH)
    set(a ${toolchain_WINDOWS_ARCH})
    list(APPEND zip "queue-selftest-${v}-windows-${a}.zip\tzip\t${a}\t${toolchain_BUILD}\tqueue-selftest.exe\t-\tno\tyes")
    list(APPEND msi "queue-selftest-${v}-windows-${a}.msi\tmsi\t${a}\t${toolchain_BUILD}\tqueue-selftest.exe\t-\tno\tyes")
  endforeach()
  set(keyring queue-selftest-archive-keyring)
  # (Where the release has Windows files.)
  set(winget QueueSelftest.QueueSelftest)
  set(windows_manifests)
  if(zip)
    set(windows_manifests
      "${winget}.yaml\twinget\t-\t-\t-\t-\tyes\tyes"
      "${winget}.installer.yaml\twinget\t-\t-\t-\t-\tyes\tyes"
      "${winget}.locale.en-US.yaml\twinget\t-\t-\t-\t-\tyes\tyes"
      "queue-selftest.json\tscoop\t-\t-\t-\t-\tyes\tyes")
  endif()
  set(${variable}
    ${static} ${deb} ${rpm} ${zip} ${msi}
    "queue-selftest-${v}.tar.xz\tsource\t-\t-\t-\t-\tno\tyes"
    "third-party-source\tthird-party-source\t-\t-\t-\t-\tno\tyes"
    "queue-selftest-${v}.spdx.json\tsbom\t-\t-\t-\t-\tno\tyes"
    "SHA256SUMS\tsums\t-\t-\t-\t-\tno\tno"
    "SHA256SUMS.asc\tsignature\t-\t-\t-\t-\tyes\tno"
    "${keyring}.gpg\tkey\t-\t-\t-\t-\tyes\tyes"
    "${keyring}.asc\tkey-armoured\t-\t-\t-\t-\tyes\tyes"
    "${keyring}.fingerprint\tkey-fingerprint\t-\t-\t-\t-\tyes\tyes"
    "${keyring}_${v}_all.deb\tkeyring-deb\t-\t-\t-\tall\tyes\tyes"
    "${keyring}-${v}-1.noarch.rpm\tkeyring-rpm\t-\t-\t-\tnoarch\tyes\tyes"
    "queue-selftest.sources\tapt-source\t-\t-\t-\t-\tyes\tyes"
    "queue-selftest.repo\tdnf-source\t-\t-\t-\t-\tyes\tyes"
    "dists\tapt-index\t-\t-\t-\t-\tyes\tno"
    "repodata\tdnf-index\t-\t-\t-\t-\tyes\tno"
    ${windows_manifests}
    PARENT_SCOPE)
endfunction()

# The name of the ZIP of the Windows architecture ARCH, of VERSION, into
# VARIABLE.
function(release_zip_name variable version arch)
  release_manifest(lines ${version})
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 1 kind)
    list(GET fields 2 found)
    if(kind STREQUAL "zip" AND found STREQUAL arch)
      list(GET fields 0 file)
      string(REGEX REPLACE "\\.zip$" "" name "${file}")
      set(${variable} ${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the release has no ZIP for ${arch}")
endfunction()
