# Tests for the cross-built .exe files: each is a Windows console program
# that needs no DLL beyond Windows' own, no PAUSE is built, and under wine,
# with a command interpreter that has PAUSE built in, each writes exactly
# what a Windows console shows.
foreach(program zylindervolumen kundendemo)
  add_test(NAME windows.${program}
           COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DEXE=$<TARGET_FILE:${program}>"
                   -P "${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExe.cmake")
endforeach()
add_test(NAME windows.no-pause
         COMMAND "${CMAKE_COMMAND}" "-DDIR=$<TARGET_FILE_DIR:zylindervolumen>"
                 -P "${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExe.cmake")

# Debian keeps wine64 and its server off the PATH.
find_program(WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine REQUIRED)
find_program(WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine REQUIRED)
set(wine_check "${PROJECT_SOURCE_DIR}/tests/windows/wine-check")
set(wine_environment "WINE=${WINE}" "WINESERVER=${WINESERVER}" "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix")

# Each program also compiled as C++98, the oldest standard a learner's
# compiler may default to, into a folder of its own.
foreach(program zylindervolumen kundendemo)
  get_target_property(sources ${program} SOURCES)
  list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}/")
  add_executable(${program}-cxx98 ${sources})
  set_target_properties(
    ${program}-cxx98
    PROPERTIES OUTPUT_NAME ${program}
               CXX_STANDARD 98
               CXX_STANDARD_REQUIRED ON
               RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/cxx98")
  target_link_options(${program}-cxx98 PRIVATE -static)
endforeach()

add_test(NAME wine.setup COMMAND ${wine_check} - setup)
add_test(NAME wine.cleanup COMMAND ${wine_check} - cleanup)
set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_environment}")
foreach(case zylindervolumen-answers zylindervolumen-end-of-input kundendemo)
  add_test(NAME wine.${case} COMMAND ${wine_check} "$<TARGET_FILE_DIR:zylindervolumen>" ${case})
  add_test(NAME wine.cxx98.${case} COMMAND ${wine_check} "${CMAKE_CURRENT_BINARY_DIR}/cxx98" ${case})
  set_tests_properties(wine.${case} wine.cxx98.${case} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT
                                                                  "${wine_environment}")
endforeach()
