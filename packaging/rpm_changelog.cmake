# rpm_changelog(TEXT VARIABLE): sets VARIABLE to the Debian changelog TEXT in
# the form of an RPM package's %changelog, newest entry first as in both:
#   * Wed Dec 16 2026 NAME <MAIL> - VERSION-1
#   - A change, its lines
#     joined as they were written.
function(rpm_changelog text variable)
  # (A semicolon in the text is kept aside while the lines are a list.)
  string(ASCII 31 semicolon)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  set(entry "")
  set(version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\) ")
      set(version ${CMAKE_MATCH_1})
      set(entry "")
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND entry "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND entry "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      string(APPEND result "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5}"
                           " ${CMAKE_MATCH_1} - ${version}-1\n${entry}\n")
    endif()
  endforeach()
  string(REPLACE "${semicolon}" ";" result "${result}")
  set(${variable} "${result}" PARENT_SCOPE)
endfunction()
