// The command line of a built program: under valgrind when the suite runs
// under memcheck, and under the emulator when the build is for another
// machine; and time limits stretched to match.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace proc {

// The valgrind command line that wraps programs when TEST_MEMCHECK is set in
// the environment, else nothing. Time limits are stretched under it.
std::vector<std::string> memcheck_prefix();
bool under_memcheck();
std::chrono::milliseconds scaled(std::chrono::milliseconds timeout);

// The command line that starts a built program: valgrind's and the
// emulator's, where they apply, then argv.
std::vector<std::string> launch(const std::vector<std::string>& argv);

// True when the commands are built with AddressSanitizer and UBSan.
inline constexpr bool sanitized = TEST_SANITIZED != 0;

// True when the programs are built for another machine and run under its
// emulator. A shell on this machine cannot start them itself then, so the
// pause that system("PAUSE") finds cannot be the built one.
bool emulated();
inline constexpr const char* emulated_skip_reason =
    "the programs run under an emulator, and the shell that system() starts cannot run the built PAUSE itself";

// The NULL-terminated pointer array that execve takes; `strings` must outlive it.
std::vector<char*> c_strings(std::vector<std::string>& strings);

} // namespace proc
