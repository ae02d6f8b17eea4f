# Every line as the project's formatter writes it (.clang-format), checked
# in every developer build, the daily loop's included: it takes about a
# second. The format is the same with clang-format 14 and 19, the versions
# that Debian 12 and 13 bring and that the full run uses; another version
# may break lines elsewhere, so with one of those missing the check skips,
# and says why (in the full run, which installs it, it fails).
include(sources.cmake)

set(format_versions 14 19)
find_program(TEST_CLANG_FORMAT NAMES clang-format clang-format-19 clang-format-14)
set(format_missing "")
if(NOT TEST_CLANG_FORMAT)
  set(format_missing "needs clang-format ${format_versions} (Debian: clang-format), which is missing here")
else()
  execute_process(COMMAND "${TEST_CLANG_FORMAT}" --version OUTPUT_VARIABLE format_version_text ERROR_QUIET)
  string(REGEX MATCH "version ([0-9]+)" format_version_found "${format_version_text}")
  if(NOT CMAKE_MATCH_1 IN_LIST format_versions)
    string(REPLACE ";" " or " wanted "${format_versions}")
    set(format_missing
        "needs clang-format ${wanted}, whose format the full run checks; this is ${TEST_CLANG_FORMAT} ${CMAKE_MATCH_1}")
  endif()
endif()

if(format_missing)
  add_test(NAME format.clang-format COMMAND sh -c "echo \"$1\"; exit $0" $<IF:$<BOOL:${TEST_MISSING_FAILS}>,1,77>
                                            "${format_missing}")
  set_tests_properties(format.clang-format PROPERTIES SKIP_RETURN_CODE 77)
else()
  # A difference names the file and the line.
  add_test(NAME format.clang-format COMMAND "${TEST_CLANG_FORMAT}" --dry-run --Werror ${programs} ${pause_headers}
                                            ${test_sources} ${support_sources} ${headers}
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
endif()
set_tests_properties(format.clang-format PROPERTIES LABELS "format;pause;zylindervolumen;kundendemo;harness;build")
