# The texts of the Windows folder, with CR LF line ends as Windows editors
# expect them: LICENSE.txt, README.txt and MANUAL.txt, the manual page as
# plain text (mandoc's rendering without its overstrikes).
#   cmake -DMANDOC=... -DLICENSE=... -DREADME=... -DVERSION=... -DCPU=...
#         -DPROGRAM=... -DMANUAL=... -DOUTPUT_DIR=... -P windows_texts.cmake
# (README names VERSION, CPU and PROGRAM, the program's file, as @NAME@.)
cmake_minimum_required(VERSION 3.25)

function(write_crlf name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${OUTPUT_DIR}/${name}" "${text}")
endfunction()

file(READ "${LICENSE}" license)
write_crlf(LICENSE.txt "${license}")
file(READ "${README}" readme)
string(CONFIGURE "${readme}" readme @ONLY)
write_crlf(README.txt "${readme}")

execute_process(COMMAND "${MANDOC}" -T ascii -O width=78 "${MANUAL}"
  OUTPUT_VARIABLE manual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc cannot render ${MANUAL}")
endif()
# Bold is a character, a backspace and the character again; underlining is an
# underscore and a backspace before the character.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" manual "${manual}")
write_crlf(MANUAL.txt "${manual}")
