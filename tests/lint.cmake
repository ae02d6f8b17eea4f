# clang-tidy and cppcheck over the project's sources, as tests that fail on
# any finding. Their settings are .clang-tidy and .cppcheck-suppressions.
# (The format check, format.cmake, runs in every developer build.)
find_program(CLANG_TIDY NAMES clang-tidy clang-tidy-14 REQUIRED)
find_program(CPPCHECK cppcheck REQUIRED)
include(sources.cmake)

# The compile commands that clang-tidy reads, made once before it runs.
set(lint_db "${CMAKE_CURRENT_BINARY_DIR}/lint-db")
add_test(NAME lint.compile-commands
         COMMAND "${CMAKE_COMMAND}" -DFROM=${PROJECT_BINARY_DIR}/compile_commands.json
                 -DTO=${lint_db}/compile_commands.json -P "${CMAKE_CURRENT_SOURCE_DIR}/lint-db.cmake")
set_tests_properties(lint.compile-commands PROPERTIES LABELS lint FIXTURES_SETUP lint-db)

# One test a file, so that ctest runs them side by side.
foreach(source IN LISTS programs test_sources support_sources)
  add_test(NAME lint.clang-tidy.${source} COMMAND "${CLANG_TIDY}" -p "${lint_db}" --quiet --warnings-as-errors=* ${source}
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  # clang-tidy goes on with its default checks when it cannot read a
  # configuration; that must fail, not pass.
  # The files that take longest start first, as ctest does once it has timed them.
  file(SIZE "${PROJECT_SOURCE_DIR}/${source}" size)
  set_tests_properties(lint.clang-tidy.${source} PROPERTIES LABELS lint FAIL_REGULAR_EXPRESSION "Error parsing" COST
                                                                                                          ${size}
                                                       FIXTURES_REQUIRED lint-db)
endforeach()
set(cppcheck_options --std=c++17 --language=c++ --enable=warning,style,performance,portability --error-exitcode=1
                    --inline-suppr --quiet "--suppressions-list=.cppcheck-suppressions")
set(checked_together ${programs})
list(REMOVE_ITEM checked_together ${solutions})
add_test(NAME lint.cppcheck COMMAND "${CPPCHECK}" ${cppcheck_options} -I tests -I pause ${checked_together}
                                    ${support_sources} WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
set_tests_properties(lint.cppcheck PROPERTIES LABELS lint)
# Each solution is a program of its own, with its own Zylinder or Kunde.
foreach(solution IN LISTS solutions)
  add_test(NAME lint.cppcheck.${solution} COMMAND "${CPPCHECK}" ${cppcheck_options} ${solution}
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  set_tests_properties(lint.cppcheck.${solution} PROPERTIES LABELS lint)
endforeach()
