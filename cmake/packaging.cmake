# What `cmake --install` puts under the prefix, and the package CPack makes of
# it (cpack in the build folder): on Linux a Debian package, on Windows a ZIP.
# Included once the program's target exists.
# The folders an install makes are rwxr-xr-x whatever the umask.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${PROJECT_SOURCE_DIR}/doc/queue-selftest.1.in queue-selftest.1 @ONLY)
set(CPACK_PACKAGE_NAME queue-selftest)
set(CPACK_PACKAGE_VENDOR "the queue-selftest authors")
set(CPACK_PACKAGE_CONTACT "queue-selftest developers <queue-selftest@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One folder, as a Windows user unpacks it: the program, its licence, a
  # short read-me and the manual as text, every text with CR LF line ends.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(windows_arch x64)
  else()
    set(windows_arch x86)
  endif()
  find_program(MANDOC mandoc REQUIRED)
  set(windows_texts ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/README.txt
                    ${PROJECT_BINARY_DIR}/MANUAL.txt)
  add_custom_command(OUTPUT ${windows_texts}
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${MANDOC} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
            -DREADME=${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt -DVERSION=${PROJECT_VERSION}
            -DMANUAL=${PROJECT_BINARY_DIR}/queue-selftest.1 -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/packaging/windows_texts.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt
            ${PROJECT_SOURCE_DIR}/packaging/windows_texts.cmake
            ${PROJECT_BINARY_DIR}/queue-selftest.1
    VERBATIM)
  add_custom_target(documentation DEPENDS ${windows_texts})
  add_dependencies(queue-selftest documentation)
  install(TARGETS queue-selftest RUNTIME DESTINATION .)
  install(FILES ${windows_texts} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME queue-selftest-${PROJECT_VERSION}-windows-${windows_arch})
else()
  install(TARGETS queue-selftest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (the package's, or `cmake --install --strip`) also loses
  # the compiler's name and version, which the C start files carry.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/queue-selftest\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")

  # The manual page, with the version filled in, and the changelog go in
  # compressed, as Debian keeps them (-n: no name or time inside, so the
  # package stays reproducible). They are made with the program, so whatever
  # builds the program can be installed.
  find_program(GZIP gzip REQUIRED)
  set(manual ${PROJECT_BINARY_DIR}/queue-selftest.1.gz)
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/queue-selftest.1 > ${manual}
    DEPENDS ${PROJECT_BINARY_DIR}/queue-selftest.1 VERBATIM)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
  add_custom_target(documentation DEPENDS ${manual} ${changelog})
  add_dependencies(queue-selftest documentation)
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/queue-selftest)

  set(CPACK_GENERATOR DEB)
  # Below the summary, lines of at most 80 characters, as Debian's control
  # files want them.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Runs one fixed script against a linked queue store of 32-bit integers and
writes what each step did and what each query should give beside what it
gave.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # A cross build's package is for its target (the toolchain file names it as
  # Debian does); a native one is for the machine's own architecture. Either
  # way it depends on the C library alone, from the lowest version whose
  # symbols the program uses, which cpack reads off the program (see
  # cpack_project_config.cmake.in).
  if(CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CROSS_DEBIAN_ARCH})
  endif()
  set(package_program ${PROJECT_BINARY_DIR}/queue-selftest)
endif()

# What cpack does around packaging: the archives' times, the package's
# dependency, and the user's own install manifest left alone (see the two files).
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_project_config.cmake.in
  cpack_project_config.cmake @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_post_build.cmake.in
  cpack_post_build.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack_post_build.cmake)
include(CPack)
