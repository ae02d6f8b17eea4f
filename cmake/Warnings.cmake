# The compiler's extra warnings for every target, when KONSOLENDEMOS_WARNINGS
# is on (the presets turn it on). Each compiler gets its own spelling.
if(NOT KONSOLENDEMOS_WARNINGS)
  return()
endif()
if(MSVC)
  add_compile_options(/W4 /permissive-)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
                      -Wnon-virtual-dtor)
endif()
