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
set(wine_check "${PROJECT_SOURCE_DIR}/tests/windows/wine-check" "$<TARGET_FILE_DIR:zylindervolumen>")
set(wine_environment "WINE=${WINE}" "WINESERVER=${WINESERVER}" "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix")

add_test(NAME wine.setup COMMAND ${wine_check} setup)
add_test(NAME wine.cleanup COMMAND ${wine_check} cleanup)
set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
set_tests_properties(wine.cleanup PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_environment}")
foreach(case zylindervolumen-answers zylindervolumen-end-of-input kundendemo)
  add_test(NAME wine.${case} COMMAND ${wine_check} ${case})
  set_tests_properties(wine.${case} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}")
endforeach()
