# clang-tidy, cppcheck and clang-format over the project's sources, as tests
# that fail on any finding. Their settings are .clang-tidy,
# .cppcheck-suppressions and .clang-format.
find_program(CLANG_TIDY NAMES clang-tidy clang-tidy-14 REQUIRED)
find_program(CPPCHECK cppcheck REQUIRED)
find_program(CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)

file(GLOB pause_sources RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/pause/*.cpp")
set(programs zylindervolumen/konstruktor2.cpp kundendemo/main.cpp ${pause_sources})
file(GLOB pause_headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/pause/*.hpp")
file(GLOB test_sources RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/*.cpp"
     "${PROJECT_SOURCE_DIR}/tests/fuzz/*.cpp")
file(GLOB support_sources RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/tests/support/*.cpp")
file(GLOB headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/*.hpp")

# One test a file, so that ctest runs them side by side.
foreach(source IN LISTS programs test_sources support_sources)
  add_test(NAME lint.clang-tidy.${source}
           COMMAND "${CLANG_TIDY}" -p "${PROJECT_BINARY_DIR}" --quiet --warnings-as-errors=* ${source}
           WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
  # clang-tidy goes on with its default checks when it cannot read a
  # configuration; that must fail, not pass.
  # The files that take longest start first, as ctest does once it has timed them.
  file(SIZE "${PROJECT_SOURCE_DIR}/${source}" size)
  set_tests_properties(lint.clang-tidy.${source} PROPERTIES LABELS lint FAIL_REGULAR_EXPRESSION "Error parsing" COST
                                                                                                          ${size})
endforeach()
add_test(NAME lint.cppcheck
         COMMAND "${CPPCHECK}" --std=c++17 --language=c++ --enable=warning,style,performance,portability
                 --error-exitcode=1 --inline-suppr --quiet "--suppressions-list=.cppcheck-suppressions" -I tests -I pause
                 ${programs} ${support_sources}
         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
set_tests_properties(lint.cppcheck PROPERTIES LABELS lint)

# Every line as the formatter would write it; a difference names the file and line.
add_test(NAME lint.clang-format COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${programs} ${pause_headers}
                                        ${test_sources} ${support_sources} ${headers}
         WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}")
set_tests_properties(lint.clang-format PROPERTIES LABELS lint)
