// PAUSE as a job of a stand-in shell that takes the terminal back, stops and
// continues the job at the moments a real shell only hits by chance.
#include "support/expected.hpp"
#include "support/pause_fixture.hpp"
#include "support/process.hpp"
#include "support/programs.hpp"
#include "support/terminal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <signal.h>
#include <termios.h>

namespace {

using proc::TerminalOptions;

const std::string& message = expected::pause_message;

// The settings a shell keeps for itself: not those PAUSE found, so that a
// PAUSE that puts its own back over them shows.
termios shell_settings(termios settings)
{
    settings.c_lflag ^= static_cast<tcflag_t>(ECHOCTL);
    settings.c_cc[VERASE] = 0x08;
    return settings;
}

// A program run as a job by the stand-in shell. valgrind does not carry out
// the default action of a stop signal (it spins instead), so these run the
// program without it.
class AsAJob : public proc::PauseStarted {
protected:
    void SetUp() override
    {
        if (proc::under_memcheck()) {
            GTEST_SKIP() << "valgrind does not stop a program by a stop signal's default action";
        }
    }

    proc::StandInShell& shell() { return terminal().shell(); }

    // The job's stop, with the screen shown when it does not come.
    ::testing::AssertionResult stopped_by(int sig)
    {
        auto stopped = shell().stopped_by(sig);
        return stopped ? stopped : terminal().failure(stopped.message());
    }

    void start_in_the_background(bool ttou_blocked)
    {
        TerminalOptions options;
        options.job = TerminalOptions::Job::background;
        options.ttou_blocked = ttou_blocked;
        console.emplace(std::vector<std::string>{proc::pause_command}, std::vector<std::string>{}, options);
        ASSERT_TRUE(terminal().expect(message));
    }

    // What a shell's kill does to a stopped job: SIGTERM, then SIGCONT. It
    // ends by SIGTERM with the terminal as before and nothing more written.
    void kill_the_stopped_job()
    {
        shell().signal_job(SIGTERM);
        shell().signal_job(SIGCONT);
        ASSERT_TRUE(terminal().killed_by(SIGTERM));
        EXPECT_TRUE(terminal().settings_as_at_start());
        EXPECT_EQ(terminal().screen(), message) << "a line end from the background splits the shell's line";
    }
};

TEST_F(AsAJob, LeavesTheTerminalToAShellThatTookItBackBeforeTheStop)
{
    TerminalOptions options;
    options.job = TerminalOptions::Job::foreground;
    ASSERT_NO_FATAL_FAILURE(start(options));

    // As when the job's first process stopped before PAUSE handled its own
    // stop: the shell has the terminal, with its settings, before PAUSE stops.
    const termios shells = shell_settings(terminal().settings_at_start());
    shell().take_terminal(shells);
    shell().signal_job(SIGTSTP);
    ASSERT_TRUE(stopped_by(SIGTSTP));
    EXPECT_TRUE(terminal().settings_are(shells, "the shell's")) << "PAUSE overwrote the shell's settings";

    terminal().set_settings(terminal().settings_at_start());
    shell().continue_in_foreground();
    ASSERT_TRUE(terminal().expect_key_by_key_input());
    terminal().type("x");
    ASSERT_TRUE(terminal().exits(0));
    EXPECT_TRUE(terminal().settings_as_at_start());
}

TEST_F(AsAJob, InTheBackgroundWithSigttouBlockedChangesTheTerminalAsIfItWereIgnored)
{
    ASSERT_NO_FATAL_FAILURE(start_in_the_background(true));

    // It changes the terminal rather than stop at it, then waits for a key;
    // reading one from the background stops it.
    ASSERT_TRUE(terminal().expect_key_by_key_input()) << "stopped at the terminal although SIGTTOU was blocked";
    terminal().type("x");
    ASSERT_TRUE(stopped_by(SIGTTIN));
    EXPECT_TRUE(terminal().settings_as_at_start()) << "the terminal was not put back for the stop";
    kill_the_stopped_job();
}

TEST_F(AsAJob, InTheBackgroundStopsAtTheTerminalAndEndsByAKill)
{
    ASSERT_NO_FATAL_FAILURE(start_in_the_background(false));
    ASSERT_TRUE(stopped_by(SIGTTOU));
    EXPECT_TRUE(terminal().settings_as_at_start());

    // Continued, as by bg, it stops at the terminal again rather than take it.
    shell().signal_job(SIGCONT);
    ASSERT_TRUE(stopped_by(SIGTTOU));
    kill_the_stopped_job();
}

} // namespace
