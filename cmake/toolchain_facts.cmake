# The build's targets: one toolchain file each in cmake/toolchains/, named
# FAMILY-ARCH.cmake, where FAMILY is linux or windows and ARCH the
# architecture as Debian names it (linux-s390x.cmake) or as Windows does
# (windows-x86.cmake); the files they share (common-*.cmake) are not targets.
# A target's name is its file's, and everything that lists targets or their
# facts reads them here: the build (release_targets.cmake) and, through
# cmake/scripts/toolchain_facts.cmake, the scripts (scripts/toolchains.sh).
#
#   toolchain_files(VARIABLE [FAMILY...])
#       sets VARIABLE to the toolchain file of every target of the families
#       (default: every family), in name order
#   read_toolchain(FILE VARIABLE...)
#       sets toolchain_VARIABLE, for each VARIABLE named, to what FILE sets it
#       to, read in the function's own scope so that nothing else is changed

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

function(read_toolchain file)
  include(${file})
  foreach(variable IN LISTS ARGN)
    set(toolchain_${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()
