# The project's C++ sources, for the format check and the lint: the two
# lessons, PAUSE, the suites and the harness.
file(GLOB pause_sources RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/pause/*.cpp")
file(GLOB solutions RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/unterricht/loesungen/*.cpp")
set(programs zylindervolumen/konstruktor2.cpp kundendemo/main.cpp ${pause_sources} ${solutions})
file(GLOB pause_headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/pause/*.hpp")
file(GLOB test_sources RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/*.cpp"
     "${PROJECT_SOURCE_DIR}/tests/fuzz/*.cpp" "${PROJECT_SOURCE_DIR}/tests/seams/*.cpp"
     "${PROJECT_SOURCE_DIR}/tests/probes/*.cpp")
file(GLOB_RECURSE support_sources RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/tests/support/*.cpp")
file(GLOB_RECURSE headers RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/*.hpp")
