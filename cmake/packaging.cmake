# What `cmake --install` puts under the prefix, and the packages CPack makes of
# it (cpack in the build folder): on Linux a Debian package, or an RPM one
# with `cpack -G RPM`; on Windows a ZIP.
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
  # The architecture the toolchain file names; a native build's, from its
  # pointer size.
  if(DEFINED WINDOWS_ARCH)
    set(windows_arch ${WINDOWS_ARCH})
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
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
            -DCPU=${QUEUE_SELFTEST_CPU} -DPROGRAM=$<TARGET_FILE_NAME:queue-selftest>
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
  if(QUEUE_SELFTEST_NOTICES)
    install(FILES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  include(release_manifest)
  release_zip_name(CPACK_PACKAGE_FILE_NAME ${PROJECT_VERSION} ${windows_arch})
else()
  # Components: `program` (the program and its manual page), `debian` (the
  # copyright and changelog files, as Debian keeps them), which an install and
  # the .deb hold; `rpm` (the licence where RPM distributions keep licences),
  # which the .rpm holds beside `program`, its changelog being the package's
  # own (see cpack_project_config.cmake.in); `static` (below).
  install(TARGETS queue-selftest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # A stripped install (the package's, or `cmake --install --strip`) also loses
  # the compiler's name and version, which the C start files carry.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/queue-selftest\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT program)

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
  install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/queue-selftest COMPONENT debian)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/queue-selftest COMPONENT rpm EXCLUDE_FROM_ALL)

  # The statically linked program's folder, for any Linux: the program as
  # queue-selftest, its manual page, the licence and a read-me. It is not part
  # of an install or the packages, but a component of its own (scripts/release
  # makes an archive of `cmake --install BUILD --component static --strip`).
  if(TARGET queue-selftest-static)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux-readme.txt static/README @ONLY)
    install(PROGRAMS $<TARGET_FILE:queue-selftest-static> DESTINATION . RENAME queue-selftest
      COMPONENT static EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_BINARY_DIR}/queue-selftest.1 ${PROJECT_SOURCE_DIR}/LICENSE
                  ${PROJECT_BINARY_DIR}/static/README
      DESTINATION . COMPONENT static EXCLUDE_FROM_ALL)
    if(QUEUE_SELFTEST_NOTICES)
      install(FILES ${PROJECT_BINARY_DIR}/static/THIRD-PARTY-NOTICES DESTINATION . COMPONENT static EXCLUDE_FROM_ALL)
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        set(program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/queue-selftest\")
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${program}\" COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT static EXCLUDE_FROM_ALL)
  endif()

  set(CPACK_GENERATOR DEB)
  # Below the summary, lines of at most 80 characters, as Debian's control
  # files want them.
  set(description "Runs one fixed script against a linked queue store of 32-bit integers and
writes what each step did and what each query should give beside what it
gave.")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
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

  # The RPM package (cpack -G RPM), for Fedora, RHEL and openSUSE: named
  # NAME-VERSION-RELEASE.ARCH.rpm, for the target's architecture as RPM names
  # it; its requirements are what rpm reads off the program (the C library's
  # symbol versions). Its build time is the sources' time and its build host
  # a fixed name, and no file is newer than that time, so that the same
  # sources give the same package; it owns no folder but its own.
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE 1)
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${description}")
  if(CMAKE_CROSSCOMPILING)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CROSS_RPM_ARCH})
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(licenses ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/licenses)
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${licenses}
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  set(CPACK_RPM_USER_FILELIST "%license ${licenses}/queue-selftest/LICENSE")
  # (CPack has no setting for the Packager tag; rpmbuild takes it from %packager.
  # Every file is at the sources' time, as in the .deb: a file built before it,
  # which rpmbuild's clamping would leave, too.)
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible.invalid
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define debug_package %{nil}
%define __os_install_post find %{buildroot} -exec touch -h -d @$SOURCE_DATE_EPOCH {} +")
  # The changelog, Debian's turned into RPM's form (again whenever it changes).
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/changelog debian_changelog)
  include(${PROJECT_SOURCE_DIR}/packaging/rpm_changelog.cmake)
  rpm_changelog("${debian_changelog}" rpm_changelog_text)
  file(WRITE ${PROJECT_BINARY_DIR}/rpm-changelog "${rpm_changelog_text}")
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
endif()

# What cpack does around packaging: the archives' times, the package's
# dependency, and the user's own install manifest left alone (see the two files).
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_project_config.cmake.in
  cpack_project_config.cmake @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_post_build.cmake.in
  cpack_post_build.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
# The source archive is scripts/release's, made from the sources alone.
# CPack's own (`cpack --config CPackSourceConfig.cmake`, and the
# package_source target that CMake makes when that file is in the build
# folder) would pack the build folder with them, so there is none: its
# settings are written where neither looks.
set(CPACK_SOURCE_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CMakeFiles/CPackSourceConfig.unused.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/cpack_post_build.cmake)
include(CPack)
