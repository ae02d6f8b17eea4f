# cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -P texts.cmake
#
# The programs' texts, taken from their own sources, the one place they live:
# the string literals of each program in the order they stand there (the
# comments left out), and PAUSE's message. Writes them for the suites
# (program_texts.hpp, which support/expected.hpp includes) and for the shell
# scripts (program_texts.sh), each text exactly as the source spells it,
# escapes and all. A source that no longer has the literals this expects
# stops the build with what it found. The build runs this whenever one of
# the sources changes.

# The string literals of `file`, outside its // comments, into `out`.
function(string_literals file out)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX MATCHALL "\"([^\"\\\\]|\\\\.)*\"" literals "${text}")
  set(found "")
  foreach(literal IN LISTS literals)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" literal "${literal}")
    list(APPEND found "${literal}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# `file`'s literals must be `count`, as `what` says; else the configure stops.
function(expect_literals file count what)
  string_literals(${file} found)
  list(LENGTH found length)
  if(NOT length EQUAL count)
    list(JOIN found "\n  " shown)
    message(FATAL_ERROR "${file} has ${length} string literals, and the tests read ${count}: ${what}. "
                        "They are:\n  ${shown}\nChange tests/texts.cmake along with the program.")
  endif()
endfunction()

expect_literals(
  zylindervolumen/konstruktor2.cpp 7
  "the radius prompt before and after the number, the height prompt likewise, the two result labels, the pause")
string_literals(zylindervolumen/konstruktor2.cpp zylinder)
list(GET zylinder 0 text_radius_before)
list(GET zylinder 1 text_radius_after)
list(GET zylinder 2 text_height_before)
list(GET zylinder 3 text_height_after)
list(GET zylinder 4 text_smaller)
list(GET zylinder 5 text_larger)
list(GET zylinder 6 text_pause_command)

expect_literals(kundendemo/main.cpp 4 "the label before k's number, twice, the heading before ke's, the pause")
string_literals(kundendemo/main.cpp kunden)
list(GET kunden 0 text_number_label)
list(GET kunden 2 text_heading)

file(READ "${SOURCE_DIR}/pause/pause.cpp" pause_source)
if(NOT pause_source MATCHES "constexpr char message\\[\\] = \"(([^\"\\\\]|\\\\.)*)\";")
  message(FATAL_ERROR "pause/pause.cpp holds its message no longer as `constexpr char message[] = \"...\";`, "
                      "where tests/texts.cmake looks for it.")
endif()
set(text_pause_message "${CMAKE_MATCH_1}")

set(texts
    radius_before
    radius_after
    height_before
    height_after
    smaller
    larger
    pause_command
    number_label
    heading
    pause_message)
set(cxx "// Made by tests/texts.cmake from the programs' sources: do not edit.\n#pragma once\n\nnamespace texts {\n\n")
set(sh "# Made by tests/texts.cmake from the programs' sources: do not edit.\n")
foreach(name IN LISTS texts)
  string(APPEND cxx "inline constexpr const char* ${name} = \"${text_${name}}\";\n")
  string(REPLACE "'" "\\'" quoted "${text_${name}}")
  string(APPEND sh "text_${name}=$'${quoted}'\n")
endforeach()
string(APPEND cxx "\n} // namespace texts\n")
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/program_texts.hpp" CONTENT "${cxx}" @ONLY)
file(CONFIGURE OUTPUT "${OUTPUT_DIR}/program_texts.sh" CONTENT "${sh}" @ONLY)
