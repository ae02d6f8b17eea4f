// What the tests need of this machine beyond the build: tools, shells and
// locales, and a way to run a tool. In the full run (the ci-* presets set
// TEST_MISSING_FAILS) all of them are installed, and a missing one fails the
// test; in the daily loop the test skips, and says what is missing.
#pragma once

#include "support/process.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace proc {

inline constexpr bool missing_fails = TEST_MISSING_FAILS != 0;

// True when `path` names a program that this user may run.
bool have_program(const std::string& path);
// True when the C library has the locale `name` (as in LANG=name).
bool have_locale(const std::string& name);

// Runs a tool of this machine (a compiler, man, tput, ...), not a built
// program, with a plain environment and `extra_env`, and `input` on its
// standard input. Its HOME is a folder of its own, removed afterwards.
Outcome tool(std::vector<std::string> argv, std::chrono::milliseconds timeout = std::chrono::seconds(120),
             const std::vector<std::string>& extra_env = {}, std::string input = {});

} // namespace proc

// Ends the test unless `condition` holds: a failure in the full run, a skip
// elsewhere, with `what` named as missing either way. The test includes
// GoogleTest.
#define REQUIRE_INSTALLED(condition, what)                                                                             \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            if (::proc::missing_fails) {                                                                               \
                GTEST_FAIL() << "needs " << (what) << ", which is missing here";                                       \
            }                                                                                                          \
            GTEST_SKIP() << "needs " << (what) << ", which is missing here";                                           \
        }                                                                                                              \
    } while (false)
