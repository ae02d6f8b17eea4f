# The tools the tests run, found once here. Those of the daily loop may be
# missing: their tests then skip, unless TEST_MISSING_FAILS makes them
# required. Those of an optional part (memcheck, packages) are required
# when that part is on.

# The emulator that runs what a cross build makes, with its full path.
set(test_emulator "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator_name)
  find_program(TEST_EMULATOR_PROGRAM "${emulator_name}" REQUIRED)
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  list(REMOVE_AT emulator 0)
  list(PREPEND emulator "${TEST_EMULATOR_PROGRAM}")
  list(JOIN emulator " " test_emulator)
endif()

set(daily_required "")
if(TEST_MISSING_FAILS)
  set(daily_required REQUIRED)
endif()
find_program(TEST_GXX NAMES g++ ${daily_required})
find_program(TEST_CLANGXX NAMES clang++ ${daily_required})
find_program(TEST_MAN man ${daily_required})
find_program(TEST_INFOCMP infocmp ${daily_required})
find_program(TEST_TPUT tput ${daily_required})
# The teacher's kit's class diagrams and printable sheet.
find_program(TEST_DOT dot ${daily_required})
find_program(TEST_PANDOC pandoc ${daily_required})

set(test_tool_definitions "")
foreach(tool GXX CLANGXX MAN INFOCMP TPUT DOT PANDOC)
  if(TEST_${tool})
    list(APPEND test_tool_definitions "TEST_${tool}=\"${TEST_${tool}}\"")
  else()
    list(APPEND test_tool_definitions "TEST_${tool}=\"\"")
  endif()
endforeach()

set(valgrind "")
if(TEST_MEMCHECK)
  find_program(TEST_VALGRIND valgrind REQUIRED)
  set(valgrind "${TEST_VALGRIND}")
endif()
list(APPEND test_tool_definitions "TEST_VALGRIND=\"${valgrind}\"")

if(TEST_PACKAGE)
  find_program(TEST_TAR tar REQUIRED)
  find_program(TEST_LINTIAN lintian REQUIRED)
  find_program(TEST_DPKG_DEB dpkg-deb REQUIRED)
  list(APPEND test_tool_definitions "TEST_TAR=\"${TEST_TAR}\"" "TEST_LINTIAN=\"${TEST_LINTIAN}\""
       "TEST_DPKG_DEB=\"${TEST_DPKG_DEB}\"")
  # The architecture the Debian package must name.
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE native_architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TEST_DEB_ARCHITECTURE "${native_architecture}" CACHE STRING "The Architecture field the Debian package must have")
endif()
