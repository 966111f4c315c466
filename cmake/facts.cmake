# What the end-to-end cases know of a build: tests/facts.sh in the build
# folder, which every case sources (tests/CMakeLists.txt says what each fact
# is, where it writes it).
#
#   fact(NAME VALUE)          a shell variable NAME (generator expressions allowed)
#   fact_list(NAME VALUE...)  an array
#   fact_map(NAME KEY=VALUE...)  an associative array
#   write_facts(FILE)         writes every fact so far into FILE
#
# A value may hold no single quote and no semicolon.

function(add_fact line)
  set_property(GLOBAL APPEND PROPERTY queue_selftest_facts "${line}")
endfunction()

function(quoted value variable)
  if(value MATCHES "['\n]")
    message(FATAL_ERROR "a fact holds a quote or a line end, which tests/facts.sh cannot: ${value}")
  endif()
  set(${variable} "'${value}'" PARENT_SCOPE)
endfunction()

function(fact name value)
  quoted("${value}" value)
  add_fact("${name}=${value}")
endfunction()

function(fact_list name)
  set(values)
  foreach(item IN LISTS ARGN)
    quoted("${item}" value)
    list(APPEND values "${value}")
  endforeach()
  list(JOIN values " " values)
  add_fact("${name}=(${values})")
endfunction()

function(fact_map name)
  set(values)
  foreach(item IN LISTS ARGN)
    string(REGEX MATCH "^([^=]*)=(.*)$" pair "${item}")
    quoted("${CMAKE_MATCH_2}" value)
    list(APPEND values "[${CMAKE_MATCH_1}]=${value}")
  endforeach()
  list(JOIN values " " values)
  add_fact("declare -gA ${name}=(${values})")
endfunction()

function(write_facts file)
  get_property(facts GLOBAL PROPERTY queue_selftest_facts)
  list(JOIN facts "\n" facts)
  file(GENERATE OUTPUT ${file} CONTENT
    "# What the end-to-end cases know of this build (see cmake/facts.cmake).\n${facts}\n")
endfunction()

# built_files(VARIABLE)
#
# Sets VARIABLE to the file of every program and loadable module the build
# makes by default, in every folder: in a cross build, every file built for
# the target.
function(built_files variable)
  set(files)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(aside ${target} EXCLUDE_FROM_ALL)
      if(type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$" AND NOT aside)
        list(APPEND files $<TARGET_FILE:${target}>)
      endif()
    endforeach()
  endwhile()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()
