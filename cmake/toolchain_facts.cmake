# The targets: one file each in cmake/toolchains/, named FAMILY-ARCH.cmake,
# where FAMILY is linux or windows and ARCH the architecture as Debian names
# it (linux-s390x.cmake) or as Windows does (windows-x86.cmake); the files
# they share (common-*.cmake) are not targets. A target's name is its file's,
# and everything that lists targets or their facts reads them here: the build
# (release_targets.cmake) and, through cmake/scripts/toolchain_facts.cmake,
# the scripts (scripts/toolchains.sh). This machine's own architecture is a
# target too (linux-amd64 on amd64): its file states its facts as any
# other's does, but its programs are this machine's, which the default
# preset builds natively; every other target is built by the cross preset,
# each in a folder of its own (scripts/build-folder).
#
#   toolchain_files(VARIABLE [FAMILY...])
#       sets VARIABLE to the toolchain file of every target of the families
#       (default: every family), in name order, this machine's among them
#   read_toolchain(FILE VARIABLE...)
#       sets toolchain_VARIABLE, for each VARIABLE named, to what FILE sets it
#       to, read in the function's own scope so that nothing else is changed;
#       and toolchain_BUILD to the build that makes the target's programs:
#       default for this machine's own, else the target's name

set(QUEUE_SELFTEST_TOOLCHAINS ${CMAKE_CURRENT_LIST_DIR}/toolchains)

function(toolchain_files variable)
  set(families ${ARGN})
  if(NOT families)
    set(families linux windows)
  endif()
  set(files)
  foreach(family IN LISTS families)
    file(GLOB found ${QUEUE_SELFTEST_TOOLCHAINS}/${family}-*.cmake)
    list(SORT found)
    list(APPEND files ${found})
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# The target of this machine's own architecture, as dpkg names it.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE queue_selftest_native_arch
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(QUEUE_SELFTEST_NATIVE_TARGET linux-${queue_selftest_native_arch})

function(read_toolchain file)
  include(${file})
  foreach(variable IN LISTS ARGN)
    set(toolchain_${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
  get_filename_component(target ${file} NAME_WE)
  if(target STREQUAL QUEUE_SELFTEST_NATIVE_TARGET)
    set(toolchain_BUILD default PARENT_SCOPE)
  else()
    set(toolchain_BUILD ${target} PARENT_SCOPE)
  endif()
endfunction()
