# The time that a package's and an archive's files carry, so that two builds of
# the same sources give the same bytes: the first of
#   1. SOURCE_DATE_EPOCH, when the caller gives it;
#   2. the time of the commit checked out, when the sources are a git work tree;
#   3. packaging/source-date-epoch, where the source archive records the time
#      of the commit it was made from;
#   4. the time of the newest entry of packaging/changelog, as Debian's own
#      tools take it.
# Included with SOURCE_DIR set, it sets source_date_epoch (seconds since 1970);
# run as a script (cmake -DSOURCE_DIR=... -P source_date_epoch.cmake), it
# prints it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(source_date_epoch STREQUAL "" AND EXISTS "${SOURCE_DIR}/.git")
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(source_date_epoch "")
    endif()
  endif()
endif()
if(source_date_epoch STREQUAL "" AND EXISTS "${SOURCE_DIR}/packaging/source-date-epoch")
  file(STRINGS "${SOURCE_DIR}/packaging/source-date-epoch" source_date_epoch LIMIT_COUNT 1)
endif()
if(source_date_epoch STREQUAL "")
  # The trailer of the first entry: " -- name <address>  Wed, 16 Dec 2026 12:00:00 +0000".
  file(STRINGS "${SOURCE_DIR}/packaging/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" when "${trailer}")
  execute_process(COMMAND date -d "${when}" +%s
    OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the time of the newest entry of packaging/changelog: '${when}'")
  endif()
endif()
if(NOT source_date_epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "the sources' time is '${source_date_epoch}', not a count of seconds")
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${source_date_epoch}")
endif()
