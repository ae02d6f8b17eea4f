# Tests for the cross-built .exe files: each is a Windows console program
# that needs no DLL beyond Windows' own, and no PAUSE is built.
foreach(program zylindervolumen kundendemo)
  add_test(NAME windows.${program}
           COMMAND "${CMAKE_COMMAND}" "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DEXE=$<TARGET_FILE:${program}>"
                   -P "${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExe.cmake")
endforeach()
add_test(NAME windows.no-pause
         COMMAND "${CMAKE_COMMAND}" "-DDIR=$<TARGET_FILE_DIR:zylindervolumen>"
                 -P "${PROJECT_SOURCE_DIR}/cmake/CheckWindowsExe.cmake")
