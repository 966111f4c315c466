# Writes the text of the file SOURCE into the C++ header OUTPUT as the
# std::string_view NAME, so that a test can look at the source it checks
# (the line at which an error is raised, say). Run at build time:
#   cmake -DSOURCE=<file> -DOUTPUT=<header> -DNAME=<identifier> -P embed_text.cmake
file(READ "${SOURCE}" text)
set(delimiter "embedded")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds )${delimiter}\", which would end the literal")
endif()
get_filename_component(name "${SOURCE}" NAME)
file(WRITE "${OUTPUT}" "// The text of ${name}, made by embed_text.cmake.
#pragma once

#include <string_view>

inline constexpr std::string_view ${NAME} = R\"${delimiter}(${text})${delimiter}\";
")
