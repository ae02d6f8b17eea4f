// The session's processes as /proc shows them, and the waits for their
// states: each /proc/PID/stat line read field by field, the processes of a
// terminal's session found with their groups and states, and each wait
// holding for its state and no other, within its time.
#include "support/detail/process_table.hpp"
#include "support/detail/session.hpp"
#include "support/terminal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace {

using namespace std::chrono_literals;

// A shell script as the session's leader.
proc::Terminal script(const std::string& text)
{
    proc::TerminalOptions options;
    options.built_program = false;
    return proc::Terminal({"/bin/sh", "-c", text}, {"PATH=/usr/bin:/bin"}, options);
}

struct StatLine {
    const char* name;
    std::string line;
    bool read;
    pid_t pid;
    std::string command;
    char state;
    pid_t parent;
    pid_t group;
    pid_t session;
    bool in_foreground;
    friend void PrintTo(const StatLine& tested, std::ostream* os) { *os << tested.name; }
};

class ProcStat : public ::testing::TestWithParam<StatLine> {};

TEST_P(ProcStat, IsReadFieldByField)
{
    proc::SessionProcess process{};
    pid_t session = 0;
    ASSERT_EQ(proc::parse_stat_line(GetParam().line, session, process), GetParam().read);
    if (!GetParam().read) {
        return;
    }
    EXPECT_EQ(process.pid, GetParam().pid);
    EXPECT_EQ(process.name, GetParam().command);
    EXPECT_EQ(process.state, GetParam().state);
    EXPECT_EQ(process.parent, GetParam().parent);
    EXPECT_EQ(process.group, GetParam().group);
    EXPECT_EQ(session, GetParam().session);
    EXPECT_EQ(process.in_foreground, GetParam().in_foreground);
}

// pid (comm) state ppid pgrp session tty_nr tpgid flags ...
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, ProcStat,
    ::testing::Values(
        StatLine{"InTheForeground", "412 (PAUSE) S 400 412 400 34816 412 4194304 0", true, 412, "PAUSE", 'S', 400, 412, 400, true},
        StatLine{"InTheBackground", "413 (sleep) T 400 413 400 34816 412 4194304 0", true, 413, "sleep", 'T', 400, 413, 400, false},
        StatLine{"WithoutATerminal", "7 (kworker) I 2 0 0 0 -1 69238880 0", true, 7, "kworker", 'I', 2, 0, 0, false},
        StatLine{"ACommandWithBlanksAndParentheses", "9 (a (b) c) Z 1 9 5 0 -1 0 0", true, 9, "a (b) c", 'Z', 1, 9, 5, false},
        StatLine{"NoCommand", "9 S 1 9 5 0 -1", false, 0, "", 0, 0, 0, 0, false},
        StatLine{"CutShort", "9 (sh) S 1 9", false, 0, "", 0, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<StatLine>& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(SessionProcesses, AreTheSessionsWithTheirGroups)
{
    auto terminal = script("sleep 10 & echo started; exec sleep 20");
    ASSERT_TRUE(terminal.expect("started"));
    // The shell writes "started" before it, and its child, have become sleep.
    ASSERT_TRUE(terminal.wait_for([&] { return proc::processes_named(terminal.leader(), "sleep").size() == 2; },
                                  "the two sleeps did not start", 5s));
    const auto all = proc::processes_named(terminal.leader(), "");
    const auto sleeps = proc::processes_named(terminal.leader(), "sleep");
    EXPECT_EQ(all.size(), 2U) << proc::listed(all);
    ASSERT_EQ(sleeps.size(), 2U) << proc::listed(all);
    for (const proc::SessionProcess& found : sleeps) {
        EXPECT_EQ(found.group, terminal.leader()) << "a script starts its children in its own group";
        EXPECT_TRUE(found.in_foreground);
        EXPECT_NE(found.state, 'T');
    }
    EXPECT_TRUE(proc::processes_named(terminal.leader(), "sh").empty()) << "the leader has become sleep";
    auto other = script("echo started; exec cat");
    ASSERT_TRUE(other.expect("started"));
    EXPECT_TRUE(proc::processes_named(other.leader(), "sleep").empty()) << "another session's processes were found";
}

TEST(SessionProcesses, AreListedForAFailureMessage)
{
    auto terminal = script("echo started; exec sleep 20");
    ASSERT_TRUE(terminal.expect("started"));
    ASSERT_TRUE(terminal.wait_for([&] { return proc::processes_named(terminal.leader(), "sleep").size() == 1; },
                                  "the leader did not become sleep", 5s));
    const std::string listing = proc::session_listing(terminal.leader());
    EXPECT_THAT(listing, ::testing::HasSubstr(std::to_string(terminal.leader()) + " sleep, state "));
    EXPECT_THAT(listing, ::testing::HasSubstr(" in the foreground, waits in "));
    EXPECT_THAT(listing, ::testing::HasSubstr("SigBlk:"));
}

// The session's processes: a sleep that the session's leader starts, in its
// own process group (a script has no job control), so in the foreground.
TEST(SessionProcesses, AreSeenRunningStoppedAndGone)
{
    auto terminal = script("sleep 10 & echo started; read x; kill -STOP $!; echo stopped; read x; kill -KILL $!; "
                           "echo killed; read x");
    ASSERT_TRUE(terminal.expect("started"));
    EXPECT_TRUE(proc::running_in_foreground(terminal, "sleep")) << "proc::running_in_foreground";
    EXPECT_FALSE(proc::stopped(terminal, "sleep", 200ms)) << "proc::stopped held for a running process";
    EXPECT_FALSE(proc::ended(terminal, "sleep", 200ms)) << "proc::ended held for a running process";
    terminal.type("\n");
    ASSERT_TRUE(terminal.expect("stopped"));
    EXPECT_TRUE(proc::stopped(terminal, "sleep")) << "proc::stopped";
    EXPECT_FALSE(proc::running_in_foreground(terminal, "sleep", 200ms))
        << "proc::running_in_foreground held for a stopped process";
    EXPECT_FALSE(proc::ended(terminal, "sleep", 200ms)) << "proc::ended held for a stopped process";
    terminal.type("\n");
    ASSERT_TRUE(terminal.expect("killed"));
    EXPECT_TRUE(proc::ended(terminal, "sleep")) << "proc::ended";
    EXPECT_FALSE(proc::running_in_foreground(terminal, "sleep", 200ms))
        << "proc::running_in_foreground held for a process that has gone";
}

// A job of a shell with job control runs in a process group of its own.
TEST(SessionProcesses, RunningInTheForegroundIsNotRunningInTheBackground)
{
    auto terminal = script("set -m; sleep 10 & echo started; wait");
    ASSERT_TRUE(terminal.expect("started"));
    EXPECT_FALSE(proc::running_in_foreground(terminal, "sleep", 200ms))
        << "proc::running_in_foreground held for a background job";
    EXPECT_FALSE(proc::stopped(terminal, "sleep", 200ms)) << "proc::stopped held for a background job";
}

TEST(SessionProcesses, StoppedAsksForEveryOneOfThem)
{
    auto terminal = script("sleep 10 & sleep 10 & kill -STOP $!; echo started; exec sleep 10");
    ASSERT_TRUE(terminal.expect("started"));
    EXPECT_FALSE(proc::stopped(terminal, "sleep", 200ms)) << "proc::stopped held with two of three running";
    EXPECT_FALSE(proc::stopped(terminal, "nothing", 200ms)) << "proc::stopped held with no such process";
}

TEST(SessionProcesses, SignalNamedReachesEachOfThem)
{
    // Longer than the wait for "both": only the signal can end them in time.
    auto terminal = script("sleep 30 & sleep 30 & echo started; wait; echo both; exec sleep 10");
    ASSERT_TRUE(terminal.expect("started"));
    // A job forked but not yet started is named sh: both are sleeps first.
    ASSERT_TRUE(terminal.wait_for([&] { return proc::processes_named(terminal.leader(), "sleep").size() == 2; },
                                  "the two sleeps did not start", 5s));
    proc::signal_named(terminal, "sleep", SIGTERM);
    EXPECT_TRUE(terminal.expect("both")) << "proc::signal_named missed one of the sleeps";
}

} // namespace
