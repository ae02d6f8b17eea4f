// The stand-in shell: it starts the job in the foreground or the
// background, tells by which signal the job stopped, gives and takes the
// terminal with the settings it is ordered to, signals the whole job, and
// ends as the job ended.
#include "support/detail/process_table.hpp"
#include "support/detail/session.hpp"
#include "support/detail/stand_in_shell.hpp"
#include "support/terminal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <signal.h>
#include <termios.h>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Job = proc::TerminalOptions::Job;

// A shell script as the job of a stand-in shell.
proc::Terminal job(const std::string& script, Job where = Job::foreground)
{
    proc::TerminalOptions options;
    options.built_program = false;
    options.job = where;
    return proc::Terminal({"/bin/sh", "-c", script}, {"PATH=/usr/bin:/bin"}, options);
}

// The job is in the foreground: its process group is the terminal's.
const std::string tells_its_place = "read -r stat </proc/$$/stat; set -- $stat; "
                                    "[ \"$5\" = \"$8\" ] && echo foreground || echo background";

TEST(StandInShell, StartsTheJobInTheForegroundOrTheBackground)
{
    auto in_front = job(tells_its_place + "; exec sleep 10");
    EXPECT_TRUE(in_front.expect("foreground\r\n"));
    auto behind = job(tells_its_place + "; exec sleep 10", Job::background);
    EXPECT_TRUE(behind.expect("background\r\n"));
}

TEST(StandInShell, TellsWhichSignalStoppedTheJob)
{
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        auto terminal = job("echo ready; kill -" + std::to_string(sig) + " $$; echo continued; exec sleep 10");
        ASSERT_TRUE(terminal.expect("ready"));
        EXPECT_TRUE(terminal.shell().stopped_by(sig)) << "StandInShell::stopped_by";
    }
}

TEST(StandInShell, ReportsAStopByAnotherSignalAsAFailure)
{
    auto terminal = job("kill -TSTP $$; exec sleep 10");
    const auto stopped = terminal.shell().stopped_by(SIGTTIN);
    EXPECT_FALSE(stopped) << "StandInShell::stopped_by held for the wrong signal";
    EXPECT_THAT(stopped.message(), HasSubstr("stopped by signal " + std::to_string(SIGTSTP)));
}

TEST(StandInShell, FailsWithinItsTimeWhenTheJobDoesNotStop)
{
    auto terminal = job("exec sleep 10");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(terminal.shell().stopped_by(SIGTSTP, 200ms)) << "StandInShell::stopped_by held for a running job";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(StandInShell, EndsAsTheJobEnded)
{
    {
        auto terminal = job("exit 7");
        EXPECT_TRUE(terminal.exits(7)) << "the shell's exit code is not the job's";
    }
    {
        auto terminal = job("kill -TERM $$");
        EXPECT_TRUE(terminal.killed_by(SIGTERM)) << "the shell did not end by the job's signal";
    }
}

// fg: the job gets the terminal, with the settings given, and goes on.
TEST(StandInShell, ContinuesTheJobInTheForegroundWithTheSettingsGiven)
{
    auto terminal = job("kill -TSTP $$; " + tells_its_place + "; exec sleep 10", Job::background);
    ASSERT_TRUE(terminal.shell().stopped_by(SIGTSTP));
    termios given = terminal.settings_at_start();
    given.c_cc[VERASE] = 0x08;
    terminal.shell().continue_in_foreground(given);
    EXPECT_TRUE(terminal.expect("foreground\r\n")) << "fg did not give the job the terminal";
    EXPECT_TRUE(terminal.settings_are(given, "those given with fg"));
}

// The foreground alone, as a shell gives it to a job that runs: the job
// finds itself in front, and no SIGCONT came with it.
TEST(StandInShell, GivesTheForegroundAloneToAJobThatRuns)
{
    auto terminal = job("trap 'echo continued' CONT; echo ready; until [ \"$(" + tells_its_place +
                            ")\" = foreground ]; do sleep 0.05; done; sleep 0.2; echo foreground; exec sleep 10",
                        Job::background);
    ASSERT_TRUE(terminal.expect("ready\r\n"));
    ASSERT_TRUE(terminal.stays_quiet(200ms)) << "the job did not wait in the background";
    terminal.shell().give_foreground();
    EXPECT_TRUE(terminal.expect("foreground\r\n")) << "the job did not get the foreground";
    EXPECT_EQ(terminal.written().find("continued"), std::string::npos) << "a SIGCONT came with the foreground";
}

// The shell takes the terminal back, with its own settings, from a job that
// goes on running in the background.
TEST(StandInShell, TakesTheTerminalBackWithTheSettingsGiven)
{
    auto terminal = job("echo ready; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready"));
    ASSERT_TRUE(proc::running_in_foreground(terminal, "sleep"));
    termios shells = terminal.settings_at_start();
    shells.c_lflag ^= static_cast<tcflag_t>(ECHOCTL);
    terminal.shell().take_terminal(shells);
    EXPECT_TRUE(terminal.settings_become(shells)) << "the shell's settings were not put on the terminal";
    const auto gone_behind = [&] {
        const auto found = proc::processes_named(terminal.leader(), "sleep");
        return found.size() == 1 && !found[0].in_foreground;
    };
    EXPECT_TRUE(terminal.wait_for(gone_behind, "the job still has the foreground", 2s));
}

// A signal to the job reaches every process of it.
TEST(StandInShell, SignalsEveryProcessOfTheJob)
{
    auto terminal = job(
        "trap 'echo trapped' USR1; sleep 10 & p=$!; echo ready; wait $p; wait $p; echo \"sleep $?\"; exec sleep 10");
    ASSERT_TRUE(terminal.expect("ready"));
    // Once the second process is sleep itself, not the shell on its way to it.
    ASSERT_TRUE(proc::running_in_foreground(terminal, "sleep"));
    terminal.shell().signal_job(SIGUSR1);
    EXPECT_TRUE(terminal.expect("trapped"));
    EXPECT_TRUE(terminal.expect("sleep " + std::to_string(128 + SIGUSR1))) << "the job's second process missed it";
}

} // namespace
