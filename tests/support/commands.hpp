// The built commands, for the suites that start them: tests/CMakeLists.txt
// gives their paths only to a suite declared with add_suite(... COMMANDS).
#pragma once

#include <string>
#include <vector>

#ifndef TEST_PAUSE
#error "This suite starts the built commands: add COMMANDS to its add_suite() in tests/CMakeLists.txt."
#endif

namespace proc {

inline constexpr const char* zylindervolumen = TEST_ZYLINDERVOLUMEN;
inline constexpr const char* kundendemo = TEST_KUNDENDEMO;
inline constexpr const char* pause_command = TEST_PAUSE;
inline constexpr const char* bin_dir = TEST_BIN_DIR;
// The library of seams that a test may preload into PAUSE.
inline constexpr const char* pause_seams = TEST_PAUSE_SEAMS;

// PATH for a child that should find the real PAUSE beside the programs.
inline std::vector<std::string> env_with_real_pause()
{
    return {std::string("PATH=") + bin_dir + ":/usr/bin:/bin"};
}

} // namespace proc
