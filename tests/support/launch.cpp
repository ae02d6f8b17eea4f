#include "support/launch.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace proc {

namespace {

// TEST_EMULATOR: the emulator's command line, words separated by spaces;
// empty for a native build.
std::vector<std::string> emulator_prefix()
{
    std::vector<std::string> words;
    std::istringstream line(TEST_EMULATOR);
    for (std::string word; line >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace

bool under_memcheck()
{
    const char* wanted = std::getenv("TEST_MEMCHECK");
    return wanted != nullptr && *wanted != '\0';
}

std::vector<std::string> memcheck_prefix()
{
    if (!under_memcheck()) {
        return {};
    }
    // --vgdb=no: no gdb server, so no FIFOs or shared memory in /tmp.
    // --read-inline-info=no: an error's stack shows no inlined frames, and a
    // start takes a fifth less (PAUSE: 790 ms, 639 ms; hyperfine, one core).
    return {TEST_VALGRIND,
            "--quiet",
            "--vgdb=no",
            "--read-inline-info=no",
            "--error-exitcode=86",
            "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect,possible"};
}

std::chrono::milliseconds scaled(std::chrono::milliseconds timeout)
{
    return under_memcheck() ? timeout * 10 : timeout;
}

bool emulated()
{
    return !emulator_prefix().empty();
}

std::vector<std::string> launch(const std::vector<std::string>& argv)
{
    std::vector<std::string> full = memcheck_prefix();
    const std::vector<std::string> emulator = emulator_prefix();
    full.insert(full.end(), emulator.begin(), emulator.end());
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers(strings.size() + 1, nullptr);
    // execve takes char*, which only a non-const string hands out.
    // cppcheck-suppress constParameterReference
    std::transform(strings.begin(), strings.end(), pointers.begin(), [](std::string& s) { return s.data(); });
    return pointers;
}

} // namespace proc
