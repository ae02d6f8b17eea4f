// run_case, which starts every test program: a program that ended before
// its tests were done fails, whatever status it left; every other ending
// is passed on as it was; and the program does not outlive it.
#include "support/by_name.hpp"
#include "support/detail/child.hpp"
#include "support/matchers.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

proc::Command run_case(const std::string& probe_case, const proc::TempDir& tmp)
{
    proc::Command command;
    command.argv = {TEST_RUN_CASE, TEST_RUN_CASE_PROBE, "--gtest_filter=Probe." + probe_case};
    command.env = {"PATH=/usr/bin:/bin", "TMPDIR=" + tmp.path()};
    command.built_program = false;
    return command;
}

struct Ending {
    const char* probe_case;
    int exit_code; // or, when `signal` is set, none
    int signal;
    bool said_it_ended_early;
};

void PrintTo(const Ending& ending, std::ostream* os)
{
    *os << ending.probe_case;
}

class RunCase : public ::testing::TestWithParam<Ending> {};

TEST_P(RunCase, PassesOnOnlyAProgramThatFinishedItsTests)
{
    const Ending& ending = GetParam();
    const proc::TempDir tmp;
    const proc::Outcome outcome = proc::run(run_case(ending.probe_case, tmp));

    if (ending.signal != 0) {
        EXPECT_THAT(outcome, proc::KilledBy(ending.signal));
    } else {
        EXPECT_THAT(outcome, proc::Exited(ending.exit_code));
    }
    const auto says = HasSubstr(std::string(TEST_RUN_CASE_PROBE) + " ended before its tests were done");
    if (ending.said_it_ended_early) {
        EXPECT_THAT(outcome.err, says);
    } else {
        EXPECT_THAT(outcome.err, Not(says));
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "run_case left its marker behind";
}

INSTANTIATE_TEST_SUITE_P(Endings, RunCase,
                         ::testing::Values(Ending{"Passes", 0, 0, false}, Ending{"Fails", 1, 0, false},
                                           Ending{"EndsHalfway", 1, 0, true}, Ending{"ExitsHalfway", 1, 0, true},
                                           Ending{"BecomesAnotherProgram", 1, 0, true},
                                           Ending{"EndsHalfwayFailing", 3, 0, false},
                                           Ending{"Crashes", 0, SIGSEGV, false},
                                           // No case at all: Google Test runs nothing, to its end.
                                           Ending{"NoSuchCase", 0, 0, false}),
                         [](const auto& tested) { return std::string(tested.param.probe_case); });

// A program's ending that run_case passes on though run_case itself was
// started with the signal ignored and blocked, as under nohup: it ends by
// the same signal.
TEST(RunCase, EndsByTheProgramsSignalThoughItIgnoresAndBlocksIt)
{
    const proc::TempDir tmp;
    proc::Command command = run_case("EndsBySigterm", tmp);
    command.ignored_signals = {SIGTERM};
    command.blocked_signals = {SIGTERM};
    EXPECT_THAT(proc::run(command), proc::KilledBy(SIGTERM));
}

// Any program, not only a test program: what it is given, and what
// run_case says where it cannot start it.
struct Start {
    const char* name;
    std::vector<std::string> argv; // after run_case
    std::vector<std::string> env;  // besides PATH; {tmp} stands for the test's folder
    int exit_code;
    std::string out; // what its output starts with, {tmp} as in env
    std::string err; // what its error output holds
};

void PrintTo(const Start& start, std::ostream* os)
{
    *os << start.name;
}

class RunCaseStarts : public ::testing::TestWithParam<Start> {};

TEST_P(RunCaseStarts, TheProgramAsItIsAsked)
{
    const Start& start = GetParam();
    const proc::TempDir tmp;
    const auto in_tmp = [&](std::string text) {
        const std::string::size_type at = text.find("{tmp}");
        return at == std::string::npos ? text : text.replace(at, 5, tmp.path());
    };
    proc::Command command;
    command.argv = {TEST_RUN_CASE};
    for (const std::string& argument : start.argv) {
        command.argv.push_back(in_tmp(argument));
    }
    command.env = {"PATH=/usr/bin:/bin"};
    for (const std::string& variable : start.env) {
        command.env.push_back(in_tmp(variable));
    }
    command.built_program = false;
    const proc::Outcome outcome = proc::run(command);
    EXPECT_THAT(outcome, proc::Exited(start.exit_code));
    EXPECT_EQ(outcome.out.substr(0, in_tmp(start.out).size()), in_tmp(start.out));
    EXPECT_THAT(outcome.err, HasSubstr(start.err));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RunCaseStarts,
    ::testing::Values(
        Start{"WithoutArguments", {"/bin/true"}, {}, 0, "", ""},
        Start{"WithItsArgumentsAndItsOwnMarkerInTmpdir",
              {"/bin/sh", "-c", "echo \"$0 $TEST_PREMATURE_EXIT_FILE\"", "zero"},
              {"TMPDIR={tmp}", "TEST_PREMATURE_EXIT_FILE=/elsewhere"},
              0,
              "zero {tmp}/run_case.",
              ""},
        Start{"NotThere", {"/nonexistent/program"}, {}, 127, "", "/nonexistent/program"},
        Start{"WithNoFolderForItsMarker", {"/bin/true"}, {"TMPDIR=/nonexistent"}, 2, "", "run_case: mkdtemp"}),
    proc::ByName());

// The discovery lists the cases through it, too.
TEST(RunCase, ListsTheCases)
{
    const proc::TempDir tmp;
    proc::Command command = run_case("*", tmp);
    command.argv.push_back("--gtest_list_tests");
    const proc::Outcome outcome = proc::run(command);
    EXPECT_THAT(outcome, proc::Exited(0));
    EXPECT_THAT(outcome.out, HasSubstr("  EndsHalfway\n"));
}

TEST(RunCase, SaysHowItIsUsed)
{
    const proc::TempDir tmp;
    proc::Command command = run_case("", tmp);
    command.argv.resize(1);
    const proc::Outcome outcome = proc::run(command);
    EXPECT_THAT(outcome, proc::Exited(2));
    EXPECT_THAT(outcome.err, HasSubstr("usage: run_case PROGRAM"));
}

// CTest's time-out kills the process it started, run_case: the test
// program goes with it, rather than hold CTest's pipes open.
TEST(RunCase, TakesTheProgramWithItWhenKilled)
{
    const proc::TempDir tmp;
    const std::string pid_file = tmp.file("probe.pid");
    const std::string filter = "--gtest_filter=Probe.WaitsForItsEnd";
    const std::string env_pid = "PROBE_PID_FILE=" + pid_file;
    const std::string env_tmp = "TMPDIR=" + tmp.path();
    const char* argv[] = {TEST_RUN_CASE, TEST_RUN_CASE_PROBE, filter.c_str(), nullptr};
    const char* env[] = {env_pid.c_str(), env_tmp.c_str(), nullptr};
    pid_t runner = 0;
    ASSERT_EQ(
        ::posix_spawn(&runner, TEST_RUN_CASE, nullptr, nullptr, const_cast<char**>(argv), const_cast<char**>(env)), 0);

    pid_t probe = 0;
    const auto a_moment = [] { std::this_thread::sleep_for(10ms); };
    proc::wait_until([&] { return (std::ifstream(pid_file) >> probe) && probe != 0; }, 5s, a_moment);
    proc::signal_child(runner, SIGKILL);
    int status = 0;
    ::waitpid(runner, &status, 0);
    ASSERT_NE(probe, 0) << "the probe did not start";

    // Gone, or a zombie where nothing reaps the orphans.
    const auto probe_gone = [&] {
        std::ifstream stat("/proc/" + std::to_string(probe) + "/stat");
        std::string pid;
        std::string name;
        std::string state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    const bool gone = proc::wait_until(probe_gone, 5s, a_moment);
    EXPECT_TRUE(gone) << "the probe, " << probe << ", outlived run_case";
    if (!gone) {
        proc::signal_child(probe, SIGKILL);
    }
}

} // namespace
