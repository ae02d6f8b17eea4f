// The fixtures of PAUSE's terminal tests: a program on a pseudo-terminal of
// its own, and PAUSE started there, ready for a key.
#pragma once

#include "support/commands.hpp"
#include "support/expected.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace proc {

inline const std::vector<std::string> utf8_locale = {"LANG=C.UTF-8"};

// `env` with the library of seams preloaded into PAUSE and `seam` asked for
// (tests/seams/pause_seams.cpp says which there are). AddressSanitizer,
// which wants its own library first, is told not to mind.
inline std::vector<std::string> with_seam(std::vector<std::string> env, const std::string& seam)
{
    env.push_back(std::string("LD_PRELOAD=") + pause_seams);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    env.push_back(seam);
    return env;
}
inline const std::vector<std::string> latin1_locale = {"LANG=de_DE.ISO-8859-1"};

// A program on a pseudo-terminal of its own, which a fixture starts.
class OnATerminal : public ::testing::Test {
protected:
    std::optional<Terminal> console;

    // The program that has been started.
    Terminal& terminal()
    {
        if (!console) {
            throw std::logic_error("no program started");
        }
        return *console;
    }
};

// How long a started pause must stay quiet before start() calls it ready:
// a program that writes more after its message has done so by then.
inline constexpr std::chrono::milliseconds quiet_after_start{150};

// PAUSE, started by start() with the given environment and terminal options.
class PauseStarted : public OnATerminal {
protected:
    // What start() runs: PAUSE, or, for the harness's own tests, a stand-in.
    std::vector<std::string> pause_argv{pause_command};

    // Starts a fresh PAUSE and waits until it is ready for a key.
    void start(const TerminalOptions& options = {}, const std::vector<std::string>& env = {})
    {
        console.emplace(pause_argv, env, options);
        ASSERT_TRUE(terminal().expect(expected::pause_message));
        ASSERT_TRUE(terminal().expect_key_by_key_input());
        ASSERT_TRUE(terminal().stays_quiet(quiet_after_start));
        ASSERT_TRUE(terminal().running()) << "the pause did not wait";
    }

    // The key ended the pause, unechoed, with the line ended and the
    // terminal as before, and left `unread` for the next reader.
    void expect_key_taken(const std::string& unread)
    {
        ASSERT_TRUE(terminal().exits(0));
        EXPECT_EQ(terminal().written(), expected::pause_message + "\r\n")
            << "the key was echoed, or the line was not ended";
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().unread_input(), unread) << "what follows the key belongs to the next reader";
    }
};

// PAUSE on a plain terminal, ready for a key when the test begins.
class PauseOnATerminal : public PauseStarted {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start()); }
};

} // namespace proc
