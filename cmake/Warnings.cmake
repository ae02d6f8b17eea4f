# konsolendemos::warnings: the compiler's extra warnings, for each target
# that links it, when KONSOLENDEMOS_WARNINGS is on (the presets turn it on).
# Each compiler gets its own spelling.
add_library(konsolendemos_warnings INTERFACE)
add_library(konsolendemos::warnings ALIAS konsolendemos_warnings)
if(KONSOLENDEMOS_WARNINGS)
  if(MSVC)
    target_compile_options(konsolendemos_warnings INTERFACE /W4 /permissive-)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(
      konsolendemos_warnings
      INTERFACE -Wall
                -Wextra
                -Wpedantic
                -Wshadow
                -Wconversion
                -Wsign-conversion
                -Wold-style-cast
                -Wnon-virtual-dtor)
  endif()
endif()
