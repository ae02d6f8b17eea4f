# cmake -DOBJDUMP=... -DEXE=file.exe -P check-exe.cmake
#   fails unless EXE is a PE32+ console program that imports only Windows' DLLs.
# cmake -DDIR=folder -P check-exe.cmake
#   fails unless the folder holds exactly the two programs' .exe files.
if(DEFINED DIR)
  file(GLOB found RELATIVE "${DIR}" "${DIR}/*.exe")
  list(SORT found)
  if(NOT found STREQUAL "kundendemo.exe;zylindervolumen.exe")
    message(FATAL_ERROR "expected exactly kundendemo.exe and zylindervolumen.exe in ${DIR}, found: ${found}")
  endif()
  return()
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${EXE}")
endif()
if(NOT headers MATCHES "file format pei-x86-64")
  message(FATAL_ERROR "${EXE} is not a 64-bit Windows executable")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
  message(FATAL_ERROR "${EXE} is not a console program")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll MATCHES "^(kernel32|msvcrt|user32|advapi32|ws2_32|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "${EXE} needs ${dll}, which Windows does not ship")
  endif()
endforeach()
message(STATUS "${EXE}: Windows console program; imports: ${imports}")
