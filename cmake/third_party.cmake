# third_party_components(TARGET [NOTICES FILE [CRLF]]): what the program
# TARGET holds of other projects' code, read from its linker's map each time
# it is linked (cmake/scripts/third_party_notices.cmake): the packages as the
# release's bill of materials reads them, TARGET.components in the build
# folder, and, where NOTICES names a FILE, the notices that ship beside the
# program, with Windows line ends where CRLF is given. Where no dpkg-query
# names the packages the linked files came from (a system other than
# Debian's), it makes none: QUEUE_SELFTEST_NOTICES says whether it does.
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY)
  set(QUEUE_SELFTEST_NOTICES ON)
else()
  set(QUEUE_SELFTEST_NOTICES OFF)
endif()

function(third_party_components target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CRLF" "NOTICES" "")
  if(NOT QUEUE_SELFTEST_NOTICES)
    return()
  endif()
  set(map ${PROJECT_BINARY_DIR}/${target}.map)
  set(script ${PROJECT_SOURCE_DIR}/cmake/scripts/third_party_notices.cmake)
  target_link_options(${target} PRIVATE -Wl,-Map=${map})
  # (A change of the script links the program again, and so remakes them.)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMAP=${map} -DCOMPONENTS=${PROJECT_BINARY_DIR}/${target}.components
            -DNOTICES=${arg_NOTICES} -DPROGRAM=queue-selftest -DCRLF=${arg_CRLF} -P ${script}
    VERBATIM)
endfunction()
