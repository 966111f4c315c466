# Prints the release's manifest (cmake/release_manifest.cmake says its
# columns), a file a line, for the version VERSION: default the sources'
# (the top-level CMakeLists.txt's), "*" for patterns of any version.
#   cmake [-DVERSION=V] -P release_manifest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../release_manifest.cmake)

if(NOT DEFINED VERSION OR VERSION STREQUAL "")
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../../CMakeLists.txt version REGEX "^  VERSION [0-9.]+$" LIMIT_COUNT 1)
  string(REGEX REPLACE "^  VERSION " "" VERSION "${version}")
endif()
release_manifest(lines "${VERSION}")
list(JOIN lines "\n" text)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
