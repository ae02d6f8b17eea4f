// The test harness itself: the process runner's deadline, the one wait, and
// the matchers, each shown to tell a fault from a pass.
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/wait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <signal.h>

namespace {

using namespace std::chrono_literals;
using proc::Exited;
using proc::KilledBy;
using proc::TimedOut;
using ::testing::Not;

// The runner's deadline ends the child and never blocks, whichever of
// parent and child runs first after the fork.
TEST(Deadline, EndsAChildThatWaitsOnAnOpenPipe)
{
    for (const auto timeout : {0ms, 1ms, 5ms, 50ms}) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            proc::Command command;
            command.argv = {"/bin/cat"};
            command.in = proc::Input::bytes_held_open;
            command.timeout = timeout;
            command.built_program = false;
            const auto started = std::chrono::steady_clock::now();
            const auto outcome = proc::run(command);

            EXPECT_THAT(outcome, TimedOut()) << "deadline " << timeout.count() << " ms, attempt " << attempt;
            EXPECT_LT(std::chrono::steady_clock::now() - started, 5s)
                << "deadline " << timeout.count() << " ms, attempt " << attempt;
        }
    }
}

// Counted from the first output, the deadline leaves a slow start alone
// and still ends a child that then waits.
TEST(Deadline, CountsFromTheFirstOutputWhenAsked)
{
    proc::Command command;
    command.argv = {"/bin/sh", "-c", "sleep 0.5; echo spoke; exec cat"};
    command.in = proc::Input::bytes_held_open;
    command.timeout = 200ms;
    command.timeout_from_first_output = true;
    command.built_program = false;
    const auto outcome = proc::run(command);

    EXPECT_THAT(outcome, TimedOut());
    EXPECT_EQ(outcome.out, "spoke\n");
    EXPECT_GE(outcome.took, 700ms);
    EXPECT_LT(outcome.took, 5s);
}

TEST(WaitUntil, WaitsTheWholeTimeForWhatNeverHappens)
{
    const auto started = std::chrono::steady_clock::now();
    int checks = 0;
    EXPECT_FALSE(proc::wait_until([&] { return ++checks < 0; }, 100ms, [] { std::this_thread::sleep_for(5ms); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, proc::scaled(100ms));
    EXPECT_GT(checks, 2);
}

TEST(WaitUntil, ReturnsAsSoonAsItHolds)
{
    int checks = 0;
    EXPECT_TRUE(proc::wait_until([&] { return ++checks == 3; }, 10s, [] {}));
    EXPECT_EQ(checks, 3);
}

// How each matcher judges the ways a child can end.
TEST(Matchers, TellEachEndingApart)
{
    proc::Outcome exited_0;
    exited_0.exit_code = 0;
    proc::Outcome exited_1;
    exited_1.exit_code = 1;
    proc::Outcome killed;
    killed.signal = SIGTERM;
    proc::Outcome timed_out;
    timed_out.exit_code = 0;
    timed_out.timed_out = true;

    EXPECT_THAT(exited_0, Exited(0));
    EXPECT_THAT(exited_1, Not(Exited(0)));
    EXPECT_THAT(exited_1, Exited(1));
    EXPECT_THAT(killed, Not(Exited(0)));
    EXPECT_THAT(killed, KilledBy(SIGTERM));
    EXPECT_THAT(killed, Not(KilledBy(SIGINT)));
    EXPECT_THAT(exited_0, Not(KilledBy(SIGTERM)));
    EXPECT_THAT(timed_out, Not(Exited(0)));
    EXPECT_THAT(timed_out, TimedOut());
    EXPECT_THAT(exited_0, Not(TimedOut()));
}

TEST(Matchers, ShowTheWholeOutcomeOnAMismatch)
{
    proc::Outcome outcome;
    outcome.exit_code = 3;
    outcome.out = "written";
    outcome.err = "complained";
    const std::string shown = ::testing::PrintToString(outcome);
    EXPECT_THAT(shown, ::testing::HasSubstr("exit 3"));
    EXPECT_THAT(shown, ::testing::HasSubstr("written"));
    EXPECT_THAT(shown, ::testing::HasSubstr("complained"));
}

} // namespace
