# Prints a line for each target of the families FAMILIES (default: every
# family): its name, then what its toolchain file sets each variable of FACTS
# to, separated by tabs, the items of a list by blanks; the fact BUILD is the
# build that makes its programs, default or its own name (see
# cmake/toolchain_facts.cmake).
#   cmake -DFAMILIES=linux -DFACTS="BUILD;CROSS_PACKAGES" -P toolchain_facts.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain_facts.cmake)

toolchain_files(files ${FAMILIES})
set(lines)
foreach(file IN LISTS files)
  get_filename_component(line ${file} NAME_WE)
  read_toolchain(${file} ${FACTS})
  foreach(fact IN LISTS FACTS)
    list(JOIN toolchain_${fact} " " value)
    string(APPEND line "\t${value}")
  endforeach()
  list(APPEND lines "${line}")
endforeach()
# (No line at all for a family with no target.)
if(lines)
  list(JOIN lines "\n" text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
endif()
