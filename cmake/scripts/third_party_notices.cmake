# What a program holds of other projects' code, as its linker's map says:
#   cmake -DMAP=FILE -DCOMPONENTS=FILE [-DNOTICES=FILE [-DCRLF=ON]] -DPROGRAM=NAME -P third_party_notices.cmake
# Every object file the linker loaded, and every archive it took a member
# of, that a Debian package installed (dpkg-query -S) names that package.
# COMPONENTS lists those packages for the release's bill of materials, a
# line each: package, version, architecture, source package, source version,
# what of it was linked (blank-separated) and the sources it was built using
# (its Built-Using field, as dpkg gives it: "-" where it has none), with tabs
# between. NOTICES,
# the notices that ship beside the program, lists each with its version and
# what of it was linked, then holds each one's copyright file and the texts
# of the licences in /usr/share/common-licenses those files name; CRLF
# gives it Windows line ends. Files that no package installed (the
# program's own) are left out.
cmake_minimum_required(VERSION 3.20)
# (Links resolved before ../ is taken away, as the linker's paths need.)
if(POLICY CMP0152)
  cmake_policy(SET CMP0152 NEW)
endif()

file(STRINGS "${MAP}" lines)
set(inputs)
foreach(line IN LISTS lines)
  if(line MATCHES "^LOAD (/.+\\.o)$")
    list(APPEND inputs "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^(/[^()]+\\.a)\\(")
    list(APPEND inputs "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES inputs)

set(packages)
foreach(input IN LISTS inputs)
  # (The link-time optimiser's objects, the program's own, are gone.)
  if(NOT EXISTS "${input}")
    continue()
  endif()
  file(REAL_PATH "${input}" path)
  execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE ":.*" "" package "${owner}")
  get_filename_component(name "${path}" NAME)
  string(MAKE_C_IDENTIFIER "${package}" key)
  if(NOT package IN_LIST packages)
    list(APPEND packages ${package})
    set(linked_${key})
  endif()
  list(APPEND linked_${key} ${name})
endforeach()
if(NOT packages)
  message(FATAL_ERROR "${MAP} names no file of a Debian package: the linker's map is not one of this machine's build")
endif()
list(SORT packages)

set(listing)
set(components)
set(texts)
set(licences)
foreach(package IN LISTS packages)
  execute_process(COMMAND dpkg-query -W "-f=\${Version}\t\${Architecture}\t\${source:Package}\t\${source:Version}\t\${Built-Using}"
                  "${package}" OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\t.*" "" version "${fields}")
  string(FIND "${fields}" "\t" last REVERSE)
  math(EXPR after "${last} + 1")
  string(SUBSTRING "${fields}" ${after} -1 built_using)
  string(SUBSTRING "${fields}" 0 ${last} fields)
  if(built_using STREQUAL "")
    set(built_using -)
  endif()
  string(MAKE_C_IDENTIFIER "${package}" key)
  list(REMOVE_DUPLICATES linked_${key})
  list(JOIN linked_${key} ", " linked)
  string(APPEND listing "- ${package} ${version} (${linked})\n")
  list(JOIN linked_${key} " " linked)
  string(APPEND components "${package}\t${fields}\t${linked}\t${built_using}\n")
  file(REAL_PATH "/usr/share/doc/${package}/copyright" copyright)
  file(READ "${copyright}" text)
  string(APPEND texts "\n==== The copyright file of ${package} ${version}\n\n${text}")
  string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]" named "${text}")
  list(APPEND licences ${named})
endforeach()
list(REMOVE_DUPLICATES licences)
list(SORT licences)
foreach(licence IN LISTS licences)
  if(EXISTS "${licence}")
    file(READ "${licence}" text)
    string(APPEND texts "\n==== ${licence}\n\n${text}")
  endif()
endforeach()

set(notices "${PROGRAM} holds code of other projects, linked into it from these
packages of Debian, each at the version it was built with (and what of each
was linked):

${listing}
Their copyright files follow, then the texts of the licences they name.
${texts}")
if(CRLF)
  string(REPLACE "\n" "\r\n" notices "${notices}")
endif()
if(NOTICES)
  file(WRITE "${NOTICES}" "${notices}")
endif()
file(WRITE "${COMPONENTS}" "${components}")
